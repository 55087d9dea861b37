// The FBX record reader: the same records from ASCII and from binary files
// (32- and 64-bit record headers, arrays plain and compressed), what each
// lookup finds, and the files whose records are broken or claim more than
// they hold.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "fbxsdk/fbx_records.h"

namespace {

using namespace fixture;
using namespace fbxsdk;

// Holds one read's outcome. The lookups return pointers into records, so a test keeps the whole
// Read alive until its last check.
struct Read {
    bool ok = false;
    std::string error;
    Fbx_Records records;
};

// Passes the bytes through a real file, because the reader takes a descriptor and not a buffer.
// The descriptor is closed and the path removed before the return, so arrays that a test reads
// afterwards cannot depend on either. A failed read is not reported here: the callers check ok
// themselves, since some of them expect it to be false.
std::unique_ptr<Read> read_bytes(const std::string& bytes, int64_t max_nesting = 1000) {
    const std::string path = temp_path("records.fbx");
    EXPECT_TRUE(write_text_file(path, bytes));
    auto r = std::make_unique<Read>();
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    r->ok = read_fbx_records(fd, r->records, r->error, max_nesting);
    ::close(fd);
    std::remove(path.c_str()); // the records keep their own descriptor
    return r;
}

// The values of an array value, read from the file.
template <typename T>
std::vector<T> array_values(const Fbx_Records& r, const Fbx_Value& v) {
    std::vector<T> out;
    std::string error;
    // A null is reported but does not end the helper, so the calls below test a first. The caller
    // then gets an empty vector beside the failed expectation.
    const Fbx_Array* a = fbx_array(r, v);
    EXPECT_NE(a, nullptr);
    bool read = false;
    // The reader is picked at compile time: double goes to read_fbx_reals, any other T to
    // read_fbx_integers. That one fills out directly, so T has to be the integer type it stores,
    // int64_t as used below.
    if constexpr (std::is_same_v<T, double>) read = a && read_fbx_reals(r, *a, out, error);
    else read = a && read_fbx_integers(r, *a, out, error);
    EXPECT_TRUE(read) << error;
    return out;
}
// Plain names for the two instantiations, so that a check reads reals(r, v) without template
// arguments.
const auto reals = array_values<double>;
const auto integers = array_values<int64_t>;

// Gives the first Model whose name matches. Without a match it records a failure and returns a
// static empty object, which keeps the reference valid after the return and lets the calling test
// run on.
const Fbx_Object& model(const Fbx_Records& r, std::string_view name) {
    for (const Fbx_Object* o : find_fbx_objects(r, "Model"))
        if (fbx_text(r, o->name) == name) return *o;
    ADD_FAILURE() << "no model " << name;
    static const Fbx_Object none{};
    return none;
}

// [SECTION] One scene, every encoding

TEST(Fbx_Records, EveryEncodingGivesTheSameRecords) {
    const Fbx_Scene scene = rich_scene();
    struct Case {
        std::string what, bytes;
        bool binary;
    };
    // The binary options are the version, whether arrays are compressed, and a hook for altering
    // arrays, left empty here. Version 7400 covers the 32-bit record headers and 7500 the 64-bit
    // ones, so the same checks run over both layouts.
    const std::vector<Case> cases = {
        {"ASCII", fbx_ascii(scene), false},
        {"binary 7400", fbx_binary(scene), true},
        {"binary 7500", fbx_binary(scene, {7500, false, {}}), true},
        {"binary 7500, compressed arrays", fbx_binary(scene, {7500, true, {}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = read_bytes(c.bytes);
        ASSERT_TRUE(read->ok) << read->error;
        const Fbx_Records& r = read->records;
        EXPECT_EQ(r.binary, c.binary);
        // The expected version comes from the case's label: one that contains "7500" expects 7500,
        // the others, ASCII included, expect 7400. Rewording a label can therefore change what is
        // checked.
        EXPECT_EQ(r.version, c.what.find("7500") != std::string::npos ? 7500 : 7400);

        // Objects by type and sub-type, names without their class.
        const auto models = find_fbx_objects(r, "Model");
        // The counts must agree before the loop, which pairs models[i] with scene.models[i]. That
        // pairing also checks that the lookup keeps the order in which the scene lists its models.
        ASSERT_EQ(models.size(), scene.models.size());
        for (size_t i = 0; i < models.size(); i++) EXPECT_EQ(fbx_text(r, models[i]->name), scene.models[i].name) << i;
        EXPECT_EQ(find_fbx_objects(r, "Model", "Camera").size(), 2u);
        EXPECT_EQ(find_fbx_objects(r, "NodeAttribute", "Camera").size(), 2u);
        EXPECT_EQ(find_fbx_objects(r, "Deformer", "BlendShapeChannel").size(), 1u);
        EXPECT_EQ(fbx_text(r, find_fbx_objects(r, "Deformer", "BlendShapeChannel")[0]->name), "Smile");
        EXPECT_EQ(find_fbx_objects(r, "AnimationStack").size(), 2u);
        EXPECT_EQ(fbx_text(r, find_fbx_objects(r, "AnimationStack")[1]->name), "Run");
        const Fbx_Object& group = model(r, "Group");
        // Compares addresses, not contents: the lookup by id has to lead to the very object that
        // the lookup by type found.
        EXPECT_EQ(find_fbx_object(r, group.id), &group);
        // Id 0 is the parent of top-level objects in the connections, as the group's link shows
        // further down, but no object record carries it.
        EXPECT_EQ(find_fbx_object(r, 0), nullptr);

        // Properties by name, with every value.
        const Fbx_Property* t = find_fbx_property(r, group, "Lcl Translation");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(fbx_text(r, t->type), "Lcl Translation");
        EXPECT_EQ(fbx_text(r, t->flags), "A");
        const auto v = fbx_values(r, *t);
        ASSERT_EQ(v.size(), 3u);
        double d[3] = {};
        // fbx_number says whether the value is a number at all. The array d starts at zero, so a
        // value that was not converted would also miss the 1, 2, 3 expected next.
        for (int k = 0; k < 3; k++) EXPECT_TRUE(fbx_number(v[size_t(k)], d[k]));
        EXPECT_EQ(d[0], 1);
        EXPECT_EQ(d[1], 2);
        EXPECT_EQ(d[2], 3);
        EXPECT_EQ(find_fbx_property(r, group, "Visibility"), nullptr);
        // The last argument, -1, differs from each expected number in these checks, so a lookup
        // that merely handed it back would fail.
        EXPECT_EQ(fbx_property_number(r, r.global_settings, "UnitScaleFactor", -1), 1.0);
        EXPECT_EQ(fbx_property_number(r, r.global_settings, "TimeMode", -1), 6.0);
        const Fbx_Object& camera = *find_fbx_objects(r, "NodeAttribute", "Camera")[1];
        EXPECT_EQ(fbx_property_number(r, camera, "FieldOfView", -1), 60.0);
        EXPECT_EQ(fbx_property_text(r, *find_fbx_objects(r, "Model")[0], "Lcl Rotation"), ""); // not a text

        // Records inside objects, arrays read on demand.
        const Fbx_Object& geometry = *find_fbx_objects(r, "Geometry", "Mesh")[0];
        const Fbx_Field* vertices = find_fbx_field(r, geometry, "Vertices");
        ASSERT_NE(vertices, nullptr);
        ASSERT_EQ(fbx_values(r, *vertices).size(), 1u);
        std::vector<double> expected;
        // Flattens the points to x, y, z, x, y, z and so on, the layout of the Vertices array: 5
        // points give 15 doubles.
        for (const auto& p : scene.meshes[0].points) expected.insert(expected.end(), p.begin(), p.end());
        EXPECT_EQ(reals(r, fbx_values(r, *vertices)[0]), expected);
        // FBX marks the last corner of a polygon by storing it as -(index + 1). Here -4 stands for
        // 3 and -5 for 4, so the seven entries are the quad 0, 1, 2, 3 and the triangle 3, 2, 4.
        EXPECT_EQ(integers(r, fbx_values(r, *find_fbx_field(r, geometry, "PolygonVertexIndex"))[0]),
                  (std::vector<int64_t>{0, 1, 2, -4, 3, 2, -5}));
        const Fbx_Field* version = find_fbx_field(r, geometry, "GeometryVersion");
        ASSERT_NE(version, nullptr);
        // A single number is held in the value itself with its kind, unlike the arrays above,
        // which have to be fetched through fbx_array.
        EXPECT_EQ(fbx_values(r, *version)[0].kind, Fbx_Value_Kind::Integer);
        EXPECT_EQ(fbx_values(r, *version)[0].integer, 124);
        const Fbx_Object& channel = *find_fbx_objects(r, "Deformer", "BlendShapeChannel")[0];
        EXPECT_EQ(reals(r, fbx_values(r, *find_fbx_field(r, channel, "FullWeights"))[0]), std::vector<double>{100});

        // Connections both ways, with the property of an "OP" link.
        // Under the group: the box, the group's null attribute and the curve
        // node of its translation in "Run".
        const auto under_group = fbx_connections_to(r, group.id);
        // The checks below index this list, so the count is asserted first. They also rely on the
        // links coming back in a fixed order: box, null attribute, curve node.
        ASSERT_EQ(under_group.size(), 3u);
        EXPECT_EQ(under_group[0]->kind, Fbx_Connection_Kind::Object_Object);
        EXPECT_EQ(under_group[0]->child, model(r, "Box").id);
        EXPECT_EQ(fbx_text(r, find_fbx_object(r, under_group[1]->child)->sub_type), "Null");
        EXPECT_EQ(under_group[2]->kind, Fbx_Connection_Kind::Object_Property);
        EXPECT_EQ(fbx_text(r, under_group[2]->property), "Lcl Translation");
        // The opposite direction: links in which the group is the child. Its one parent is 0, the
        // scene root, so the group is a top-level model.
        const auto group_links = fbx_connections_from(r, group.id);
        ASSERT_EQ(group_links.size(), 1u);
        EXPECT_EQ(group_links[0]->parent, 0);
        // The curve is recognised by the property its link drives and not by its place in the
        // list. Each curve must have exactly one link upwards, of the object-to-property kind,
        // before up[0] is used.
        const Fbx_Object* curve = nullptr;
        for (const Fbx_Object* o : find_fbx_objects(r, "AnimationCurve")) {
            const auto up = fbx_connections_from(r, o->id);
            ASSERT_EQ(up.size(), 1u);
            EXPECT_EQ(up[0]->kind, Fbx_Connection_Kind::Object_Property);
            if (fbx_text(r, up[0]->property) == "d|DeformPercent") curve = o;
        }
        ASSERT_NE(curve, nullptr);
        // Key times are stored in ticks, so the keys lie at 0, 1 and 2 seconds. With the values 0,
        // 100, 0 the channel rises to full weight in the first second and falls back in the
        // second.
        const std::vector<int64_t> times = integers(r, fbx_values(r, *find_fbx_field(r, *curve, "KeyTime"))[0]);
        EXPECT_EQ(times, (std::vector<int64_t>{0, fbxsdk::fbx_ticks_per_second, 2 * fbxsdk::fbx_ticks_per_second}));
        EXPECT_EQ(reals(r, fbx_values(r, *find_fbx_field(r, *curve, "KeyValueFloat"))[0]),
                  (std::vector<double>{0, 100, 0}));
    }
}

// A long text stays in the file; names, types and other texts are kept.
TEST(Fbx_Records, LongTextsAndSixPointOnePropertiesAndTemplates) {
    // Far above the 200 characters allowed for r.text at the end, so holding this text in memory
    // would fail that check.
    const std::string path_text(5000, 'p');
    // Joins two property layouts: a Properties70 entry has four texts before its values, a
    // Properties60 entry only three. The flags therefore sit in a different place, and
    // "Visibility" below checks that its "A" is taken as the flags and its 0 as the value. The
    // Lamp model has no id, while Box has id 7.
    const std::string text = "; FBX 6.1.0 project file\n"
                             "FBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\n"
                             "Definitions:  {\n\tObjectType: \"NodeAttribute\" {\n\t\tCount: 1\n"
                             "\t\tPropertyTemplate: \"FbxCamera\" {\n\t\t\tProperties70:  {\n"
                             "\t\t\t\tP: \"FilmWidth\", \"double\", \"Number\", \"\",0.816\n\t\t\t}\n\t\t}\n\t}\n}\n"
                             "Objects:  {\n\tModel: \"Model::Lamp\", \"Light\" {\n\t}\n"
                             "\tModel: 7, \"Model::Box\", \"Mesh\" {\n\t\tProperties60:  {\n"
                             "\t\t\tProperty: \"Visibility\", \"Visibility\", \"A\",0\n"
                             "\t\t\tProperty: \"Path\", \"KString\", \"\", \"" + path_text + "\"\n\t\t}\n\t}\n}\n"
                             "Takes:  {\n\tCurrent: \"Walk\"\n}\n";
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        auto read = read_bytes(binary ? fbx_binary_from_text(text) : text);
        ASSERT_TRUE(read->ok) << read->error;
        const Fbx_Records& r = read->records;
        EXPECT_EQ(fbx_text(r, r.current_take), "Walk");
        // A template is found by two names: the object type of the enclosing ObjectType record and
        // the template's own name. Its properties are then read like those of an object.
        const Fbx_Object* camera = find_fbx_template(r, "NodeAttribute", "FbxCamera");
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(fbx_property_number(r, *camera, "FilmWidth", 0), 0.816);
        const Fbx_Object& box = *find_fbx_object(r, 7);
        EXPECT_EQ(fbx_text(r, box.sub_type), "Mesh");
        // Without an id its values begin with the name.
        const auto lamps = find_fbx_objects(r, "Model", "Light");
        ASSERT_EQ(lamps.size(), 1u);
        EXPECT_EQ(fbx_text(r, lamps[0]->name), "Lamp");
        // An object without an id must not turn up under id 0 either.
        EXPECT_EQ(find_fbx_object(r, 0), nullptr);
        const Fbx_Property* visibility = find_fbx_property(r, box, "Visibility");
        ASSERT_NE(visibility, nullptr);
        EXPECT_EQ(fbx_text(r, visibility->flags), "A");
        // The last argument is 1 and the stored value 0, so the two cannot be confused.
        EXPECT_EQ(fbx_property_number(r, box, "Visibility", 1), 0.0);
        const Fbx_Property* long_path = find_fbx_property(r, box, "Path");
        ASSERT_NE(long_path, nullptr);
        // A long text is kept as an array of type Bytes that marks a place in the file. Its
        // characters come from read_fbx_bytes on demand, not from fbx_text.
        const Fbx_Array* kept = fbx_array(r, fbx_values(r, *long_path)[0]);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->type, Fbx_Array_Type::Bytes);
        std::string bytes, error;
        ASSERT_TRUE(read_fbx_bytes(r, *kept, bytes, error)) << error;
        EXPECT_EQ(bytes, path_text);
        EXPECT_LT(r.text.size(), 200u); // the long text is not held
    }
}

// A large geometry costs the records its place in the file, not
// its values.
TEST(Fbx_Records, ArraysStayInTheFile) {
    Fbx_Scene s;
    s.models = {{"Cloud", Model_Kind::Mesh, -1}};
    Fbx_Mesh m;
    // Each coordinate tells which point it belongs to: point i is (i, 0.5, -i). A wrong offset or
    // stride in the large array would therefore show in a single element.
    for (int i = 0; i < 60'000; i++) m.points.push_back({double(i), 0.5, -double(i)});
    for (int i = 0; i + 2 < 60'000; i += 3) m.polygons.push_back({i, i + 1, i + 2});
    s.meshes = {m};
    for (const bool binary : {false, true}) {
        auto read = read_bytes(binary ? fbx_binary(s, {7500, true, {}}) : fbx_ascii(s));
        ASSERT_TRUE(read->ok) << read->error;
        const Fbx_Records& r = read->records;
        // The geometry has 180,000 coordinates and 60,000 polygon indices, so a limit of 100
        // values leaves no room for keeping either array in the records.
        EXPECT_LT(r.values.size(), 100u);
        EXPECT_LT(r.text.size(), 2'000u);
        const Fbx_Object& geometry = *find_fbx_objects(r, "Geometry")[0];
        const std::vector<double> v = reals(r, fbx_values(r, *find_fbx_field(r, geometry, "Vertices"))[0]);
        ASSERT_EQ(v.size(), 180'000u);
        // Point 12,345 starts at element 3 * 12,345 = 37,035. That element is its x, and the one
        // two further on is its z.
        EXPECT_EQ(v[3 * 12'345], 12'345);
        EXPECT_EQ(v[3 * 12'345 + 2], -12'345);
    }
}

// [SECTION] Files that claim more than they hold

std::string zlib_of(const std::string& bytes) {
    // compressBound gives the largest size the output can need, so out is made that long first.
    // compress2 then sets size to the length really written, and the resize cuts off the rest.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              uLong(bytes.size()), 9);
    out.resize(size);
    return out;
}

// Builds options that make the writer misstate one array. The hook gets each array with its key
// and changes those whose key matches; the others are written as they are. Key and lie are
// captured by value, so the options can outlive this call's arguments.
Fbx_Binary_Options lying(const std::string& key, std::function<void(Fbx_Binary_Array&)> lie, int version = 7400) {
    Fbx_Binary_Options o;
    o.version = version;
    o.adjust_array = [key, lie](const std::string& k, Fbx_Binary_Array& a) {
        if (k == key) lie(a);
    };
    return o;
}

TEST(Fbx_Records, BrokenRecordsAndClaimsBeyondTheBytesAreRefused) {
    const Fbx_Scene scene = rich_scene();
    std::string ascii_lie = fbx_ascii(scene);
    {
        // The search text is 22 characters long, and replace takes out exactly those, so the
        // claimed count changes while the seven listed indices stay.
        const size_t at = ascii_lie.find("PolygonVertexIndex: *7");
        ascii_lie.replace(at, 22, "PolygonVertexIndex: *2147483647");
    }
    std::string overrun = fbx_binary(scene);
    {
        // The first top-level record's end offset past the file.
        const uint32_t past = uint32_t(overrun.size() + 10);
        // A binary FBX file starts with a 27-byte header, so the first record begins at byte 27
        // with its end offset. That field has four bytes in version 7400, the writer's default;
        // from version 7500 on it has eight, and this patch would not fit.
        std::memcpy(&overrun[27], &past, 4);
    }
    struct Case {
        std::string what, bytes, error; // a part of the message
    };
    const std::vector<Case> cases = {
        {"a plain array holding fewer bytes than it claims",
         fbx_binary(scene, lying("Vertices", [](Fbx_Binary_Array& a) { a.count = 2'147'483'646; })),
         "the FBX file's array \"Vertices\" at byte"},
        {"... and its figures", fbx_binary(scene, lying("Vertices", [](Fbx_Binary_Array& a) { a.count = 1000; })),
         "claims 1000 doubles (8000 bytes) but holds 120 bytes"},
        {"a compressed array claiming more than zlib makes of its bytes",
         fbx_binary(scene, lying("Vertices",
                                 [](Fbx_Binary_Array& a) {
                                     // The claim is 2,147,483,646 * 8 = 17,179,869,168 bytes.
                                     // Deflate shrinks data by roughly 1,000 to 1 at best, so 64
                                     // bytes can never yield that much. The refusal comes while
                                     // the records are read and quotes only sizes, so the data
                                     // need not be a valid zlib stream.
                                     a.count = 2'147'483'646;
                                     a.encoding = 1;
                                     a.data = std::string(64, 'x');
                                 },
                                 7500)),
         "claims 2147483646 doubles (17179869168 bytes) from 64 compressed bytes"},
        {"an unknown encoding", fbx_binary(scene, lying("KeyTime", [](Fbx_Binary_Array& a) { a.encoding = 7; })),
         "unknown encoding 7"},
        {"an ASCII list shorter than its claim", ascii_lie,
         "array \"PolygonVertexIndex\" at line"},
        {"... and its figures", ascii_lie, "claims 2147483647 values but lists 7"},
        {"a record ending past the file", overrun, "ends outside its file"},
    };
    for (const Case& c : cases) {
        auto read = read_bytes(c.bytes);
        EXPECT_FALSE(read->ok) << c.what;
        // Only a part of the message is compared, which leaves the byte and line positions free to
        // move when the scene changes.
        EXPECT_NE(read->error.find(c.error), std::string::npos) << c.what << ": " << read->error;
    }

    // A compressed array whose stream is not what it claims is refused when
    // it is read.
    auto short_stream = read_bytes(fbx_binary(scene, lying("Vertices", [](Fbx_Binary_Array& a) {
        // The count stays at 15 doubles, 120 bytes, which 64 unpacked bytes cannot fill. The claim
        // is still plausible for the compressed size, so reading the records succeeds and the
        // mismatch appears only in read_fbx_reals.
        a.encoding = 1;
        a.data = zlib_of(std::string(64, '\0')); // 64 bytes where 120 are claimed
    })));
    ASSERT_TRUE(short_stream->ok) << short_stream->error;
    const Fbx_Records& r = short_stream->records;
    const Fbx_Object& geometry = *find_fbx_objects(r, "Geometry")[0];
    std::vector<double> out;
    std::string error;
    EXPECT_FALSE(read_fbx_reals(r, *fbx_array(r, fbx_values(r, *find_fbx_field(r, geometry, "Vertices"))[0]), out, error));
    EXPECT_NE(error.find("does not unpack to the 120 bytes it claims"), std::string::npos) << error;
}

} // namespace
