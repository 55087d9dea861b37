// The undo history over whole images: checksum dedupe, the idle commit rule,
// the history limit with its byte accounting, and unsaved-changes tracking.
// The document here is a single number carried in an image's metadata, so the
// history is exercised on real images without a node graph.

#include <gtest/gtest.h>

#include <vector>

#include "app/core/project.h"
#include "app/core/undo.h"
#include "serialize/reader.h"
#include "serialize/writer.h"
#include "support/log_capture.h"

namespace {

using namespace app;

struct Number_Document {
    int64_t value = 0;
    bool refuse = false; // restore fails, as an unreadable snapshot would
    int restores = 0;
};

std::vector<uint8_t> number_image(int64_t value) {
    serialize::Writer w;
    w.disable_string_cache = true;
    serialize::writer_init(w);
    serialize::Raw_Entry e{"value", serialize::raw_i64(value)};
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            EXPECT_TRUE(serialize::writer_start_writing(w));
        }
        serialize::Array a = serialize::write_metadata_entries(w, std::span(&e, 1));
        serialize::writer_set_project_metadata(w, a);
    }
    serialize::array_assign(w);
    return std::move(w.image);
}

Undo_Document document_of(Number_Document& doc) {
    Undo_Document d;
    d.data = &doc;
    d.snapshot = [](void* data) { return number_image(static_cast<Number_Document*>(data)->value); };
    d.restore = [](void* data, std::span<const uint8_t> image) {
        auto* doc = static_cast<Number_Document*>(data);
        if (doc->refuse) return false;
        serialize::Reader r;
        if (serialize::reader_init_from_bytes(r, image) != serialize::Reader_Error::None) return false;
        std::vector<serialize::Raw_Entry> entries;
        if (!serialize::decode_project_metadata(r, entries) || entries.size() != 1) return false;
        if (!serialize::raw_get_i64s(entries[0].value, uint64_t(serialize::Value_Tag::I64), &doc->value, 1)) return false;
        doc->restores++;
        return true;
    };
    return d;
}

// A frame `dt` seconds after the input at `input_time`.
Undo_Frame_Input idle_frame(double input_time, double dt) { return {input_time + dt, input_time, false, false}; }

struct Undo_Test : ::testing::Test {
    Number_Document doc;
    Undo_Document d = document_of(doc);
    Undo_Context h;
    void SetUp() override {
        undo_context_init(h, 1024);
        ASSERT_TRUE(undo_commit(h, d)); // the loader's first snapshot
    }
    void TearDown() override { undo_context_destroy(h); }
    // One edit at `t`, then a pause long enough for the commit.
    bool edit(int64_t value, double t) {
        doc.value = value;
        return handle_undo_redo(h, d, idle_frame(t, 0.1));
    }
};

TEST_F(Undo_Test, IdleRuleCommitsOncePerPauseAndOnlyForNewStates) {
    EXPECT_EQ(h.current, 0);
    EXPECT_EQ(h.commit_count, 1);
    doc.value = 1;
    // Input is still arriving: no commit.
    EXPECT_FALSE(handle_undo_redo(h, d, idle_frame(1.0, 0.049)));
    EXPECT_EQ(h.entries.size(), 1u);
    // 0.05 s after the last input: one commit.
    EXPECT_TRUE(handle_undo_redo(h, d, idle_frame(1.0, 0.05)));
    EXPECT_EQ(h.entries.size(), 2u);
    EXPECT_DOUBLE_EQ(h.last_commit_time, 1.05);
    // Later frames without new input do nothing.
    EXPECT_FALSE(handle_undo_redo(h, d, idle_frame(1.0, 0.5)));
    // New input that leaves the state as it was: the same checksum, no entry.
    EXPECT_FALSE(handle_undo_redo(h, d, idle_frame(2.0, 0.06)));
    EXPECT_EQ(h.entries.size(), 2u);
    EXPECT_EQ(h.commit_count, 2);
}

TEST_F(Undo_Test, UndoRedoAndTheRedoBranch) {
    ASSERT_TRUE(edit(1, 1.0));
    ASSERT_TRUE(edit(2, 2.0));
    // Undo at the oldest and redo at the newest do nothing.
    EXPECT_FALSE(_undo(h, d, +1));
    EXPECT_EQ(doc.value, 2);

    Undo_Frame_Input undo{3.0, 2.0, true, false};
    EXPECT_TRUE(handle_undo_redo(h, d, undo));
    EXPECT_EQ(doc.value, 1);
    EXPECT_EQ(h.current, 1);
    EXPECT_EQ(h.commit_count, 2);
    // Input after the undo that changes nothing (a mouse move): the idle
    // commit finds the restored state equal to the current entry.
    EXPECT_FALSE(handle_undo_redo(h, d, idle_frame(3.2, 0.1)));
    EXPECT_EQ(h.entries.size(), 3u);

    Undo_Frame_Input redo{4.0, h.last_commit_time, false, true};
    EXPECT_TRUE(handle_undo_redo(h, d, redo));
    EXPECT_EQ(doc.value, 2);
    EXPECT_EQ(h.commit_count, 3);

    ASSERT_TRUE(_undo(h, d, -1));
    ASSERT_TRUE(_undo(h, d, -1));
    EXPECT_EQ(doc.value, 0);
    EXPECT_FALSE(_undo(h, d, -1));
    EXPECT_EQ(h.current, 0);

    // A new change discards the redo branch.
    ASSERT_TRUE(edit(7, 5.0));
    EXPECT_EQ(h.entries.size(), 2u);
    EXPECT_FALSE(_undo(h, d, +1));
    EXPECT_EQ(doc.value, 7);
}

TEST_F(Undo_Test, AStepInsideTheIdleWindowKeepsTheNewestEdit) {
    ASSERT_TRUE(edit(1, 1.0));
    // Edit at 2.00 s, undo at 2.03 s (before the idle commit): the edit is
    // committed first, so undo goes back to 1 and redo brings 2 back.
    doc.value = 2;
    EXPECT_TRUE(handle_undo_redo(h, d, {2.03, 2.0, true, false}));
    EXPECT_EQ(doc.value, 1);
    EXPECT_EQ(h.entries.size(), 3u);
    EXPECT_TRUE(handle_undo_redo(h, d, {2.5, 2.0, false, true}));
    EXPECT_EQ(doc.value, 2);
    EXPECT_EQ(h.current, 2);
    // The same for redo: an edit made after an undo, inside the window, is a
    // new state; the redo branch goes and nothing is lost.
    ASSERT_TRUE(_undo(h, d, -1));
    doc.value = 5;
    EXPECT_FALSE(handle_undo_redo(h, d, {3.01, 3.0, false, true}));
    EXPECT_EQ(doc.value, 5);
    EXPECT_EQ(h.entries.size(), 3u);
    EXPECT_EQ(h.current, 2);
    EXPECT_TRUE(handle_undo_redo(h, d, {3.5, 3.0, true, false}));
    EXPECT_EQ(doc.value, 1);
}

TEST(Undo, ByteLimitDropsTheOldestButNeverTheNewest) {
    Number_Document doc;
    Undo_Document d = document_of(doc);
    const int64_t one = int64_t(number_image(0).size());
    Undo_Context h;
    undo_context_init(h, 1024, 3 * one); // room for three snapshots
    ASSERT_TRUE(undo_commit(h, d));
    for (int i = 1; i <= 10; i++) {
        doc.value = i;
        ASSERT_TRUE(undo_commit(h, d));
        ASSERT_LE(h.total_bytes, 3 * one);
    }
    ASSERT_EQ(h.entries.size(), 3u);
    EXPECT_EQ(h.current, 2);
    ASSERT_TRUE(_undo(h, d, -1));
    ASSERT_TRUE(_undo(h, d, -1));
    EXPECT_EQ(doc.value, 8);
    EXPECT_FALSE(_undo(h, d, -1));
    undo_context_destroy(h);
    // A limit below one snapshot still keeps the newest.
    undo_context_init(h, 1024, one / 2);
    ASSERT_TRUE(undo_commit(h, d));
    doc.value = 11;
    ASSERT_TRUE(undo_commit(h, d));
    EXPECT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.total_bytes, one);
    undo_context_destroy(h);
    EXPECT_EQ(Undo_Context{}.max_bytes, 0);
    undo_context_init(h, 1024);
    EXPECT_EQ(h.max_bytes, DEFAULT_MAX_UNDO_BYTES);
    undo_context_destroy(h);
}

TEST_F(Undo_Test, RefusedSnapshotsChangeNothing) {
    ASSERT_TRUE(edit(1, 1.0));
    doc.refuse = true;
    EXPECT_FALSE(_undo(h, d, -1));
    EXPECT_EQ(h.current, 1);
    EXPECT_EQ(doc.value, 1);
    EXPECT_EQ(h.commit_count, 2);

    // An entry without bytes is refused with a log line.
    doc.refuse = false;
    int64_t bytes = h.total_bytes;
    undo_entry_delete(h, h.entries[0]);
    EXPECT_EQ(h.total_bytes, bytes - int64_t(number_image(0).size()));
    test_support::Log_Capture log;
    EXPECT_FALSE(_undo(h, d, -1));
    EXPECT_TRUE(log.contains("empty undo entry"));
    EXPECT_EQ(doc.value, 1);

    // A snapshot that could not be written adds nothing.
    EXPECT_FALSE(undo_commit_image(h, {}));
    EXPECT_TRUE(log.contains("undo_commit: failed"));
}

TEST(Undo, HistoryLimitDropsOneOldestPerCommitAndCountsBytes) {
    Number_Document doc;
    Undo_Document d = document_of(doc);
    Undo_Context h;
    undo_context_init(h, 128);
    ASSERT_TRUE(undo_commit(h, d));
    for (int i = 1; i <= 200; i++) {
        doc.value = i * 1000003; // images of different lengths would do too
        ASSERT_TRUE(handle_undo_redo(h, d, idle_frame(double(i), 0.1)));
    }
    ASSERT_EQ(h.entries.size(), 129u);
    EXPECT_EQ(h.current, 128);
    int64_t sum = 0;
    for (const Undo_Entry& e : h.entries) sum += int64_t(e.image.size());
    EXPECT_EQ(h.total_bytes, sum);
    // The oldest kept snapshot is change 72: the first 72 states were dropped.
    for (int i = 0; i < 128; i++) ASSERT_TRUE(_undo(h, d, -1));
    EXPECT_EQ(doc.value, 72 * 1000003);
    EXPECT_FALSE(_undo(h, d, -1));
    undo_context_destroy(h);
    EXPECT_EQ(h.total_bytes, 0);
    EXPECT_TRUE(h.entries.empty());
}

TEST(Undo, UnsavedChangesFollowTheSavedEntry) {
    Number_Document doc;
    Undo_Document d = document_of(doc);
    Project p;
    undo_context_init(p.undo, 1024);
    ASSERT_TRUE(undo_commit(p.undo, d));
    project_mark_saved(p); // as after loading
    EXPECT_FALSE(project_has_unsaved_changes(p));

    doc.value = 1;
    ASSERT_TRUE(handle_undo_redo(p.undo, d, idle_frame(1.0, 0.1)));
    EXPECT_TRUE(project_has_unsaved_changes(p));
    project_mark_saved(p); // saved at value 1
    EXPECT_FALSE(project_has_unsaved_changes(p));

    ASSERT_TRUE(_undo(p.undo, d, -1));
    EXPECT_TRUE(project_has_unsaved_changes(p));
    ASSERT_TRUE(_undo(p.undo, d, +1));
    EXPECT_FALSE(project_has_unsaved_changes(p)); // back at the saved entry

    // Save, undo, then a new change: the commit counter is back at its saved
    // value, but the state is not the saved one.
    ASSERT_TRUE(_undo(p.undo, d, -1));
    doc.value = 2;
    ASSERT_TRUE(handle_undo_redo(p.undo, d, idle_frame(2.0, 0.1)));
    EXPECT_EQ(p.undo.commit_count, 2);
    EXPECT_TRUE(project_has_unsaved_changes(p));
    undo_context_destroy(p.undo);
}

} // namespace
