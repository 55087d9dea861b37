// [SECTION] Settings records
// [SECTION] Settings field tables
// [SECTION] Project
// [SECTION] Time
// [SECTION] Project metadata

#include "app/project.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "app/app.h"
#include "base/context.h"

namespace app {

// [SECTION] Settings records

const Render_Quality_Settings& render_quality_preset(Render_Quality_Preset_Type preset) {
    // The comparison against 0 goes through int64_t, so a negative value cast to the enumeration
    // fails here instead of becoming a huge size_t index. Count fails too, since the preset array
    // has exactly Count elements.
    MV_ASSERT(int64_t(preset) >= 0 && preset < Render_Quality_Preset_Type::Count);
    return RENDER_QUALITY_PRESETS[size_t(preset)];
}

const Project_Settings& default_project_settings() {
    // Built on the first call from the member initialisers and kept until the program ends, so
    // callers may hold on to the reference. It is const because callers share this one object.
    static const Project_Settings defaults{};
    return defaults;
}

// [SECTION] Settings field tables

namespace {

// The position of a name is its enumeration value, and the name itself is what goes into project
// files. Reordering a list without its enumeration swaps meanings, and renaming an entry makes
// files with the old name fall back to the field's current value.
constexpr const char* VIEW_AXIS_NAMES[] = {"X", "Y", "Z"};
constexpr const char* VIEW_PALETTE_NAMES[] = {"Greyscale", "Rainbow", "Fire"};
constexpr const char* SDF_AA_MODE_NAMES[] = {"None", "FXAA"};
constexpr const char* SOIT_QUALITY_NAMES[] = {"Low", "High"};
// These checks catch a missing or surplus name when an enumeration changes, but not names in the
// wrong order.
static_assert(std::size(VIEW_AXIS_NAMES) == size_t(View_Axis::Count));
static_assert(std::size(VIEW_PALETTE_NAMES) == size_t(View_Palette::Count));
static_assert(std::size(SDF_AA_MODE_NAMES) == size_t(SDF_Aa_Mode::Count));
static_assert(std::size(SOIT_QUALITY_NAMES) == size_t(SOIT_Quality::Count));

// Picks the name list for an enumeration at compile time. The last branch tests sizeof(E) rather
// than plain false so that it depends on E and fires only when an unlisted enumeration is really
// used.
template <class E> constexpr std::span<const char* const> enum_names() {
    if constexpr (std::is_same_v<E, View_Axis>) return VIEW_AXIS_NAMES;
    else if constexpr (std::is_same_v<E, View_Palette>) return VIEW_PALETTE_NAMES;
    else if constexpr (std::is_same_v<E, SDF_Aa_Mode>) return SDF_AA_MODE_NAMES;
    else if constexpr (std::is_same_v<E, SOIT_Quality>) return SOIT_QUALITY_NAMES;
    else static_assert(!sizeof(E), "an enumeration field needs its value names");
}

// Splits a pointer to member into its class and field type. The primary template has no body, so
// an argument that is not a pointer to member does not compile. Array types survive intact, which
// lets field() recognise double[2].
template <auto Member> struct Member_Traits;
template <class C, class T, T C::*M> struct Member_Traits<M> {
    using Class = C;
    using Type = T;
};

// Each member gets its own instantiation with the same plain signature, so a table can hold them
// as ordinary function pointers. The cast is unchecked: the record passed in must really be of the
// class that owns the member.
template <auto Member> void* member_of(void* record) {
    using C = typename Member_Traits<Member>::Class;
    return &(static_cast<C*>(record)->*Member);
}

// One table row; the type comes from the field's C++ type.
template <auto Member> constexpr Settings_Field_Info field(const char* name) {
    using T = typename Member_Traits<Member>::Type;
    Settings_Field_Info f{name, Settings_Field_Type::Bool, &member_of<Member>, {}, 0, nullptr};
    // The matches are exact, so a float or a 32-bit integer field stops the build instead of being
    // converted. A field declared int64_t, such as show_field, is stored as a number even when its
    // values come from an enumeration.
    if constexpr (std::is_same_v<T, bool>) f.type = Settings_Field_Type::Bool;
    else if constexpr (std::is_same_v<T, int64_t>) f.type = Settings_Field_Type::I64;
    else if constexpr (std::is_same_v<T, double>) f.type = Settings_Field_Type::F64;
    else if constexpr (std::is_same_v<T, double[2]>) f.type = Settings_Field_Type::F64_2;
    else if constexpr (std::is_same_v<T, std::string>) f.type = Settings_Field_Type::String;
    else if constexpr (std::is_enum_v<T>) {
        // settings_enum_get and settings_enum_set copy either 1 or 8 bytes and treat everything
        // that is not 1 as 8, so another width would touch memory beyond the field.
        static_assert(sizeof(T) == 1 || sizeof(T) == 8);
        f.type = Settings_Field_Type::Enum;
        f.enum_names = enum_names<T>();
        f.enum_size = sizeof(T);
    } else if constexpr (std::is_same_v<T, Render_Quality_Settings>) {
        f.type = Settings_Field_Type::Record;
        // Only the address is taken, so the nested record's table may be defined further down.
        f.record = &RENDER_QUALITY_SETTINGS_INFO;
    } else {
        static_assert(!sizeof(T), "invalid project serialization type");
    }
    return f;
}

using RQS = Render_Quality_Settings;
// Each string becomes the last part of a metadata key. Row order sets the order of written
// entries, while reading looks fields up by name, so rows can move without breaking existing files
// but strings cannot change.
const Settings_Field_Info RENDER_QUALITY_FIELDS[] = {
    field<&RQS::lighting_quality>("lighting_quality"),
    field<&RQS::checkerboard_rendering>("checkerboard_rendering"),
    field<&RQS::disable_checkerboard_part>("disable_checkerboard_part"),
    field<&RQS::raymarch_tricubic>("raymarch_tricubic"),
    field<&RQS::raymarch_tricubic_smoke>("raymarch_tricubic_smoke"),
    field<&RQS::raymarch_tricubic_shadows>("raymarch_tricubic_shadows"),
    field<&RQS::raymarch_tricubic_intensity>("raymarch_tricubic_intensity"),
    field<&RQS::raymarch_tricubic_ambient>("raymarch_tricubic_ambient"),
    field<&RQS::raymarch_HQgradients>("raymarch_HQgradients"),
    field<&RQS::raymarch_step_len>("raymarch_step_len"),
    field<&RQS::raymarch_dithering>("raymarch_dithering"),
    field<&RQS::raymarch_dithering_intensity>("raymarch_dithering_intensity"),
    field<&RQS::SDF_aa>("SDF_aa"),
    field<&RQS::SOIT_quality>("SOIT_quality"),
};

using PS = Project_Settings;
// A member of Project_Settings without a row here is neither saved nor loaded, and no compile-time
// check notices the gap. The export_quality row leads into the table above.
const Settings_Field_Info PROJECT_SETTINGS_FIELDS[] = {
    field<&PS::loop_region>("loop_region"),
    field<&PS::loop>("loop"),
    field<&PS::frames_per_second>("frames_per_second"),
    field<&PS::notes_text>("notes_text"),
    field<&PS::show_notes_on_open>("show_notes_on_open"),
    field<&PS::read_only>("read_only"),
    field<&PS::export_quality>("export_quality"),
    field<&PS::view_upscale>("view_upscale"),
    field<&PS::multigrid_iterations>("multigrid_iterations"),
    field<&PS::solver_iterations>("solver_iterations"),
    field<&PS::max_depth>("max_depth"),
    field<&PS::pre_smooth_iterations>("pre_smooth_iterations"),
    field<&PS::post_smooth_iterations>("post_smooth_iterations"),
    field<&PS::view_scale_min>("view_scale_min"),
    field<&PS::view_scale>("view_scale"),
    field<&PS::view_temperature_scale>("view_temperature_scale"),
    field<&PS::view_axis>("view_axis"),
    field<&PS::view_palette>("view_palette"),
    field<&PS::view_slice_position>("view_slice_position"),
    field<&PS::show_bbox>("show_bbox"),
    field<&PS::show_field>("show_field"),
    field<&PS::show_shapes>("show_shapes"),
    field<&PS::show_backplates>("show_backplates"),
    field<&PS::show_simulation>("show_simulation"),
    field<&PS::show_masking>("show_masking"),
    field<&PS::show_vertex_color>("show_vertex_color"),
    field<&PS::accelerator>("accelerator"),
    field<&PS::mip_accelerator>("mip_accelerator"),
    field<&PS::display_r>("display_r"),
    field<&PS::display_g>("display_g"),
    field<&PS::display_b>("display_b"),
    field<&PS::display_a>("display_a"),
};

} // namespace

// These two stand outside the unnamed namespace because the header declares them extern. Their
// spans refer to the arrays above, which live as long as the program.
const Settings_Record_Info RENDER_QUALITY_SETTINGS_INFO{"Render_Quality_Settings", RENDER_QUALITY_FIELDS};
const Settings_Record_Info PROJECT_SETTINGS_INFO{"Project_Settings", PROJECT_SETTINGS_FIELDS};

// Copies the bytes with memcpy, as the real enumeration type is unknown here and reading through a
// mismatched pointer would break the aliasing rules. One-byte values come back as 0 to 255;
// eight-byte values can be negative.
int64_t settings_enum_get(const Settings_Field_Info& f, const void* record) {
    MV_ASSERT(f.type == Settings_Field_Type::Enum);
    const void* p = f.field(const_cast<void*>(record));
    if (f.enum_size == 1) {
        uint8_t v;
        std::memcpy(&v, p, 1);
        return v;
    }
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Writes just the field's own width, since eight bytes put into a one-byte View_Axis would
// overwrite its neighbours. The value is not range checked, and a one-byte field keeps the low
// byte, so 256 would become 0. assign_value passes only indices from the name table.
void settings_enum_set(const Settings_Field_Info& f, void* record, int64_t value) {
    MV_ASSERT(f.type == Settings_Field_Type::Enum);
    void* p = f.field(record);
    if (f.enum_size == 1) {
        uint8_t v = uint8_t(value);
        std::memcpy(p, &v, 1);
    } else {
        std::memcpy(p, &value, 8);
    }
}

// [SECTION] Project

bool project_has_unsaved_changes(const Project& project) {
    // Tests for inequality rather than for a later serial, so undoing to a point before the save
    // also counts as a change, while returning to the saved entry clears it.
    return undo_current_serial(project.undo) != project.saved_serial;
}

void project_mark_saved(Project& project) { project.saved_serial = undo_current_serial(project.undo); }

std::string get_project_short_name(const Project& project) {
    if (project.path.empty()) return "Untitled";
    std::string_view p = project.path;
    // Accepts both separator styles. The directory part is removed before the first dot is looked
    // for, so dots in folder names do not matter: "/work.d/fire.v2.ext" gives "fire". A name
    // without a dot is kept whole, and one that starts with a dot gives an empty result.
    size_t slash = p.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    return std::string(name.substr(0, name.find('.')));
}

// [SECTION] Time

double frame_time_for_rate(double timestep) {
    // A NaN fails the comparison and so takes the 1.0 branch, which std::max would not guarantee
    // for either argument order. A rate of 50 gives 0.02 seconds, and 0, 0.5 or a negative rate
    // gives 1 second.
    double rate = timestep >= 1.0 ? timestep : 1.0;
    return 1.0 / rate;
}

double loop_time(double time, const double loop_region[2]) {
    double start = loop_region[0], end = loop_region[1];
    // Written as !(end > start) so that an empty region is refused along with a reversed one; a
    // length of 0 would make fmod return NaN.
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start)) return time;
    // Times before the start are left alone, so playback can run into the region from outside. The
    // negated form also returns a NaN time unchanged.
    if (!(time >= end)) return time;
    // With a region of 1 to 3 and a time of 7.5, fmod(6.5, 2) is 0.5 and the result is 1.5. A time
    // of exactly 3 gives 1, so the end itself is not part of the loop.
    return std::fmod(time - start, end - start) + start;
}

void advance_project_time(Project& project, double simulator_time, bool sync, double frame_time) {
    if (!project.playing) return;
    if (sync) {
        project.time = simulator_time;
    } else if (simulator_time != project.last_step_time) {
        // One call adds one frame_time however far the simulator moved, and a jump backwards
        // counts as a change as well. Repeated calls at the same simulator time add nothing, so
        // calling more often than the simulator steps does not speed up playback.
        project.time += frame_time;
        project.last_step_time = simulator_time;
    }
    // Runs in both modes and even when the time did not advance, so a region shortened during
    // playback takes effect on the next call.
    if (project.settings.loop) project.time = loop_time(project.time, project.settings.loop_region);
}

// [SECTION] Project metadata

namespace {

// Keys and values are parallel vectors: index i in both belongs to one entry, and
// write_project_metadata relies on equal lengths. Add entries through this function to keep them
// in step.
void add_entry(Project_Metadata_List& entries, std::string key, const serialize::Parameter_Value& value) {
    entries.keys.push_back(std::move(key));
    entries.values.push_back(value);
}

// Turns one field into its file value, choosing the C++ type to read from the row's type. The
// const_cast is needed because the accessor takes a mutable pointer; the record is only read.
serialize::Parameter_Value field_value(serialize::Writer& w, const Settings_Field_Info& f, const void* record) {
    const void* p = f.field(const_cast<void*>(record));
    switch (f.type) {
    case Settings_Field_Type::Bool: return serialize::write_value(w, serialize::raw_bool(*static_cast<const bool*>(p)));
    case Settings_Field_Type::I64: return serialize::write_value(w, serialize::raw_i64(*static_cast<const int64_t*>(p)));
    case Settings_Field_Type::F64: return serialize::write_value(w, serialize::raw_f64(*static_cast<const double*>(p)));
    case Settings_Field_Type::F64_2:
        return serialize::write_value(w, serialize::raw_f64s({static_cast<const double*>(p), 2}));
    case Settings_Field_Type::String:
        return serialize::write_value(w, serialize::raw_string(*static_cast<const std::string*>(p)));
    case Settings_Field_Type::Enum: {
        int64_t v = settings_enum_get(f, record);
        // The stored number may lie outside the name list, for example Count or a negative value,
        // so both bounds are tested before indexing. For View_Axis, 0 to 2 select a name and 3
        // does not.
        std::string_view name = v >= 0 && uint64_t(v) < f.enum_names.size() ? f.enum_names[size_t(v)] : "";
        return serialize::write_value(w, serialize::raw_string(name));
    }
    // A nested record has no value of its own; serialize_project_struct_value adds its fields
    // after this marker.
    case Settings_Field_Type::Record: return {};
    }
    MV_PANIC("invalid project serialization type: %s: %d", f.name, int(f.type));
}

} // namespace

void serialize_project_struct_value(serialize::Writer& w, Project_Metadata_List& entries, const void* value,
                                    const Settings_Record_Info& info, std::string_view prefix) {
    for (const Settings_Field_Info& f : info.fields) {
        // The prefix is a view and need not end in a null character, so its length is passed
        // explicitly. It already carries its trailing dot: "project." and "loop" give
        // "project.loop".
        std::string key = base::format("%.*s%s", int(prefix.size()), prefix.data(), f.name);
        add_entry(entries, key, field_value(w, f, value));
        if (f.type == Settings_Field_Type::Record)
            serialize_project_struct_value(w, entries, f.field(const_cast<void*>(value)), *f.record, key + ".");
    }
}

void assign_value(std::span<const serialize::Raw_Entry> entries, void* target, const Settings_Record_Info& info,
                  std::string_view prefix) {
    using serialize::Value_Tag;
    // Entries drive the outer loop, so if a key occurs twice, the later entry that fits the field
    // wins.
    for (const serialize::Raw_Entry& e : entries) {
        if (!e.key.starts_with(prefix)) continue;
        std::string_view rest = e.key.substr(prefix.size());
        for (const Settings_Field_Info& f : info.fields) {
            // The whole remainder must match. At the top level "project.export_quality.SDF_aa"
            // leaves "export_quality.SDF_aa", which names no field, so nested entries are skipped
            // here and handled by the recursive call.
            if (rest != f.name) continue;
            void* p = f.field(target);
            switch (f.type) {
            case Settings_Field_Type::Bool: serialize::raw_get_bools(e.value, uint64_t(Value_Tag::Bool), static_cast<bool*>(p), 1); break;
            case Settings_Field_Type::I64: serialize::raw_get_i64s(e.value, uint64_t(Value_Tag::I64), static_cast<int64_t*>(p), 1); break;
            case Settings_Field_Type::F64: serialize::raw_get_f64s(e.value, uint64_t(Value_Tag::F64), static_cast<double*>(p), 1); break;
            case Settings_Field_Type::F64_2: serialize::raw_get_f64s(e.value, uint64_t(Value_Tag::F64_2), static_cast<double*>(p), 2); break;
            case Settings_Field_Type::String:
                // The text is copied into the field's own string, so the setting does not depend
                // on the entries' storage afterwards.
                if (e.value.tag == uint64_t(Value_Tag::String)) *static_cast<std::string*>(p) = std::string(e.value.text);
                break;
            case Settings_Field_Type::Enum:
                if (e.value.tag != uint64_t(Value_Tag::String)) break;
                // Maps the stored name back to its index, so "Fire" sets View_Palette to 2. A name
                // not in the list leaves the field as it was.
                for (size_t i = 0; i < f.enum_names.size(); i++)
                    if (e.value.text == f.enum_names[i]) {
                        settings_enum_set(f, target, int64_t(i));
                        break;
                    }
                break;
            case Settings_Field_Type::Record: {
                // The marker's value is not looked at; its key alone starts a new scan of all
                // entries with the longer prefix. Nested entries may therefore stand before or
                // after their marker, but without the marker they are ignored.
                std::string nested = base::format("%.*s%s.", int(prefix.size()), prefix.data(), f.name);
                assign_value(entries, p, *f.record, nested);
                break;
            }
            }
        }
    }
}

namespace {

// The writer also spells this prefix out in its literal keys for the position and the ids, so a
// change here must be made there too.
constexpr std::string_view CAMERA_PREFIX = "default-camera.";
// Indexed by Camera_Value, and used for both writing and reading, so the order must follow that
// enumeration.
constexpr const char* CAMERA_VALUE_NAMES[] = {"position", "yaw", "pitch", "roll", "field_of_view",
                                              "orthographic_width", "distance"};
static_assert(std::size(CAMERA_VALUE_NAMES) == size_t(Camera_Value::Count));

// Gives writer and reader the same mapping from value to member. Position has three components and
// yields null, so callers must treat it separately. A new scalar enumerator needs a case here, or
// the writer's loop would dereference null.
double* camera_scalar(Default_Camera_Values& c, Camera_Value v) {
    switch (v) {
    case Camera_Value::Yaw: return &c.yaw;
    case Camera_Value::Pitch: return &c.pitch;
    case Camera_Value::Roll: return &c.roll;
    case Camera_Value::Field_Of_View: return &c.field_of_view;
    case Camera_Value::Orthographic_Width: return &c.orthographic_width;
    case Camera_Value::Distance: return &c.distance;
    default: return nullptr;
    }
}

} // namespace

void write_project_metadata(serialize::Writer& w, const Project_Settings& settings,
                            const Default_Camera_Values* camera, uint64_t current_camera_id) {
    LOG_INFO("write metadata");
    // Entries are collected first because the metadata array needs its final count before any slot
    // can be filled.
    Project_Metadata_List entries;
    add_entry(entries, "mirevale_version",
              serialize::write_value(w, serialize::raw_string(base::format("%d.%d.%d.%d", VERSION[0], VERSION[1],
                                                                           VERSION[2], VERSION[3]))));
    LOG_INFO("write project settings");
    serialize_project_struct_value(w, entries, &settings, PROJECT_SETTINGS_INFO, "project.");
    if (camera) {
        // camera_scalar needs a mutable record, so the const input is copied.
        Default_Camera_Values c = *camera;
        add_entry(entries, "default-camera.position", serialize::write_value(w, serialize::raw_f64s(c.position)));
        for (size_t v = size_t(Camera_Value::Yaw); v < size_t(Camera_Value::Count); v++)
            add_entry(entries, std::string(CAMERA_PREFIX) + CAMERA_VALUE_NAMES[v],
                      serialize::write_value(w, serialize::raw_f64(*camera_scalar(c, Camera_Value(v)))));
        // Ids are unsigned but stored as i64. The reader casts back, so even ids above the signed
        // range survive the round trip.
        add_entry(entries, "default-camera.id", serialize::write_value(w, serialize::raw_i64(int64_t(c.id))));
    }
    // Written even without a default camera, since the choice of camera is separate from the
    // default camera's values.
    add_entry(entries, "default-camera.current_camera_id",
              serialize::write_value(w, serialize::raw_i64(int64_t(current_camera_id))));

    serialize::Metadata_Slots slots = serialize::write_metadata_array(w, int64_t(entries.keys.size()));
    for (size_t i = 0; i < entries.keys.size(); i++) {
        serialize::Metadata_Entry e;
        e.key = serialize::write_string(w, entries.keys[i]);
        e.value = entries.values[i];
        serialize::store_metadata_slot(w, slots, int64_t(i), e);
    }
    // The array is attached to the project once its slots are filled.
    serialize::writer_set_project_metadata(w, slots.array);
}

void read_project_metadata(std::span<const serialize::Raw_Entry> entries, Project_Metadata& out) {
    using serialize::Value_Tag;
    assign_value(entries, &out.settings, PROJECT_SETTINGS_INFO, "project.");
    for (const serialize::Raw_Entry& e : entries) {
        if (e.key == "mirevale_version") {
            if (e.value.tag == uint64_t(Value_Tag::String)) out.version = std::string(e.value.text);
            continue;
        }
        if (!e.key.starts_with(CAMERA_PREFIX)) continue;
        std::string_view rest = e.key.substr(CAMERA_PREFIX.size());
        // A temporary keeps the output untouched when the entry has the wrong type; the unsigned
        // id is assigned only after a successful read.
        int64_t id;
        if (rest == "id") {
            if (serialize::raw_get_i64s(e.value, uint64_t(Value_Tag::I64), &id, 1)) out.camera_id = uint64_t(id);
            continue;
        }
        if (rest == "current_camera_id") {
            if (serialize::raw_get_i64s(e.value, uint64_t(Value_Tag::I64), &id, 1)) out.current_camera_id = uint64_t(id);
            continue;
        }
        for (size_t v = 0; v < size_t(Camera_Value::Count); v++) {
            if (rest != CAMERA_VALUE_NAMES[v]) continue;
            // Position needs three doubles and has no camera_scalar, so it is split off first; the
            // conditional evaluates just the chosen side, and the null pointer is not used.
            bool ok = Camera_Value(v) == Camera_Value::Position
                          ? serialize::raw_get_f64s(e.value, uint64_t(Value_Tag::F64_3), out.camera.position, 3)
                          : serialize::raw_get_f64s(e.value, uint64_t(Value_Tag::F64), camera_scalar(out.camera, Camera_Value(v)), 1);
            // Set only after a successful read and not cleared here, so flags already set in `out`
            // stay set. A caller can tell a stored 0 from a missing value this way.
            if (ok) out.camera_has[v] = true;
        }
    }
}

} // namespace app
