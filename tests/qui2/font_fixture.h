#pragma once
// A font library whose texture slots only record what they are asked, so
// font and text tests run without OpenGL. Atlas texture handles count from
// 1; the frame slot of handle h is 3 + h.

#include <gtest/gtest.h>

#include <vector>

#include "qui2/renderer/font.h"

namespace test_fonts {

struct Texture_Calls {
    int created = 0;
    std::vector<qui2::External_Texture_Handle> updated;
    std::vector<std::pair<int32_t, int32_t>> updated_rows; // first row, row count of each update
    std::vector<qui2::External_Texture_Handle> slot_requests;
    std::vector<qui2::External_Texture_Handle> destroyed;
};

inline Texture_Calls* destroyed_log = nullptr; // the destroy slot has no user data

inline qui2::External_Texture_Handle record_create(const qui2::Image&, void* user) {
    return qui2::External_Texture_Handle(++static_cast<Texture_Calls*>(user)->created);
}
inline void record_update(qui2::External_Texture_Handle h, const qui2::Image&, int32_t first_row, int32_t row_count,
                          void* user) {
    static_cast<Texture_Calls*>(user)->updated.push_back(h);
    static_cast<Texture_Calls*>(user)->updated_rows.push_back({first_row, row_count});
}
inline void record_destroy(qui2::External_Texture_Handle h) {
    if (destroyed_log) destroyed_log->destroyed.push_back(h);
}
inline qui2::Texture_Id record_slot(qui2::External_Texture_Handle h, void* user) {
    static_cast<Texture_Calls*>(user)->slot_requests.push_back(h);
    return qui2::Texture_Id(3 + h);
}

struct Font_Test : ::testing::Test {
    Texture_Calls calls;
    qui2::Font_Library library;
    void SetUp() override {
        destroyed_log = &calls;
        qui2::init_font_library(library, {record_create, record_update, record_destroy, record_slot}, &calls);
    }
    void TearDown() override {
        qui2::fini_font_library(library);
        destroyed_log = nullptr;
        base::free_temp();
    }
    qui2::Font* load(qui2::Font_Id id, int64_t size) {
        qui2::Style_Font_File file = qui2::style_font_file(id);
        return qui2::internal_load_font(library, qui2::STYLE_FONT_PATH, file.name, size, file.bytes);
    }
};

} // namespace test_fonts
