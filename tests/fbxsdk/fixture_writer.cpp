/*
 * Turns a scene description held in memory into FBX 7.4 ASCII text or Wavefront OBJ text, and
 * computes the rest matrices that skins and bind poses need. The FBX path appends object records
 * to one stream while the links between them gather in a second, which is written out after the
 * Objects block has closed. Each record takes a fresh id, and the id lists filled by earlier loops
 * let later loops turn scene indices into links. Models therefore come first, skins follow meshes,
 * and animation follows cameras and blend shapes.
 */
#include "fixture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

namespace fixture {

namespace {

using M4 = std::array<double, 16>; // row-major, column vectors

M4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Returns a times b, which applies b first when the product acts on a column vector. The result
// starts zeroed because the inner loop adds into it.
M4 multiply(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

// The local matrix, or its inverse (S^-1 R^T T^-1).
M4 local_matrix(const Fbx_Model& m, bool inverted = false) {
    // Model angles are in degrees, while the trigonometric functions take radians.
    const double k = std::numbers::pi / 180.0;
    const double cx = std::cos(m.rotation[0] * k), sx = std::sin(m.rotation[0] * k);
    const double cy = std::cos(m.rotation[1] * k), sy = std::sin(m.rotation[1] * k);
    const double cz = std::cos(m.rotation[2] * k), sz = std::sin(m.rotation[2] * k);
    const M4 rx{1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0, 0, 0, 0, 1};
    const M4 ry{cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1};
    const M4 rz{cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double sign = inverted ? -1.0 : 1.0;
    M4 t = identity();
    t[3] = sign * m.translation[0];
    t[7] = sign * m.translation[1];
    t[11] = sign * m.translation[2];
    M4 s = identity();
    // The inverse needs non-zero scaling in all three components; a zero would put an infinity
    // into the matrix.
    s[0] = inverted ? 1.0 / m.scaling[0] : m.scaling[0];
    s[5] = inverted ? 1.0 / m.scaling[1] : m.scaling[1];
    s[10] = inverted ? 1.0 / m.scaling[2] : m.scaling[2];
    // The file's default rotation order: X first, then Y, then Z.
    const M4 r = multiply(rz, multiply(ry, rx));
    // A point is scaled, then rotated, then moved. With scaling 2, 90 degrees about Z and
    // translation (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and finally (5, 2,
    // 0).
    if (!inverted) return multiply(t, multiply(r, s));
    // The inverse of a rotation is its transpose, so only the 3x3 part is swapped and the last row
    // and column stay those of the identity.
    M4 rt = identity();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) rt[size_t(i * 4 + j)] = r[size_t(j * 4 + i)];
    // The steps are undone in reverse: (5, 2, 0) goes back to (0, 2, 0), (2, 0, 0) and (1, 0, 0).
    return multiply(s, multiply(rt, t));
}

// Seventeen significant digits let a double be read back exactly, and 40 bytes are enough for
// sign, digits, point and exponent. 0.1 comes out as 0.10000000000000001, while 100 comes out as
// plain 100.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Rounds to the nearest tick instead of cutting off, so 1/30 s gives exactly 1539538600 although
// 1/30 has no exact double.
int64_t ticks(double seconds) { return int64_t(std::llround(seconds * double(fbx_ticks_per_second))); }

// Puts commas between items and none before the first. An empty vector gives an empty string,
// which the array writer combines with a count of 0.
template <typename T, typename F>
std::string joined(const std::vector<T>& items, F&& format) {
    std::string out;
    for (size_t i = 0; i < items.size(); i++) {
        if (i) out += ',';
        out += format(items[i]);
    }
    return out;
}

// Null leaves the switch through break, so it shares the final return with a value outside the
// enum.
const char* kind_name(Model_Kind k) {
    switch (k) {
    case Model_Kind::Mesh: return "Mesh";
    case Model_Kind::Camera: return "Camera";
    case Model_Kind::Light: return "Light";
    case Model_Kind::Limb_Node: return "LimbNode";
    case Model_Kind::Null: break;
    }
    return "Null";
}

// Holds the two halves of the document while it is built: object records in out, connection lines
// in links. Its methods only append, so the order of calls is the order in the file.
struct Writer {
    std::ostringstream out;
    std::ostringstream links;
    // One counter serves all kinds of objects, so ids never repeat within a file. It starts far
    // above 0, the scene root in connection lines, and 1, the id of the Document record.
    int64_t next_id = 100000;

    int64_t id() { return next_id++; }

    // Object-to-object link, child first. A parent of 0 attaches the child to the scene root.
    void connect(int64_t child, int64_t parent) { links << "\tC: \"OO\"," << child << "," << parent << "\n"; }
    // Object-to-property link: the child drives the named property of the parent, as a curve node
    // drives "Lcl Translation" of a model and a curve drives "d|X" of its node.
    void connect_property(int64_t child, int64_t parent, const char* property) {
        links << "\tC: \"OP\"," << child << "," << parent << ", \"" << property << "\"\n";
    }

    // The number after the star counts single values, not points, so four points give *12.
    // Everything passes through double, which keeps whole numbers exact up to 2^53; for key times
    // that is about 195,000 seconds.
    template <typename T>
    void array(const char* name, const std::vector<T>& values) {
        out << "\t\t" << name << ": *" << values.size() << " {\n\t\t\ta: "
            << joined(values, [](const T& v) { return num(double(v)); }) << "\n\t\t}\n";
    }

    // One curve node with the curves of its components ("d|X" ...).
    void curve_node(int64_t layer, int64_t target, const char* property, const char* const* components,
                    const std::vector<const std::vector<Fbx_Key>*>& curves) {
        // curves and components are matched by index, so components needs at least as many names
        // as there are curves: three for a translation, one for a percentage or lens value.
        const int64_t node = id();
        out << "\tAnimationCurveNode: " << node << ", \"AnimCurveNode::" << property << "\", \"\" {\n"
            << "\t\tProperties70:  {\n";
        for (size_t c = 0; c < curves.size(); c++) {
            // The node's own value for a component is that of its first key. A component without
            // keys is still listed, with 0.
            const double first = curves[c]->empty() ? 0.0 : curves[c]->front().value;
            out << "\t\t\tP: \"" << components[c] << "\", \"Number\", \"\", \"A\"," << num(first) << "\n";
        }
        out << "\t\t}\n\t}\n";
        // The node hangs from the layer and separately names the property it animates; it needs
        // both links.
        connect(node, layer);
        connect_property(node, target, property);
        for (size_t c = 0; c < curves.size(); c++) {
            // A component without keys gets neither a curve nor a link, and values.front() below
            // must not run on an empty vector.
            if (curves[c]->empty()) continue;
            const int64_t curve = id();
            std::vector<int64_t> times;
            std::vector<double> values;
            for (const Fbx_Key& k : *curves[c]) {
                times.push_back(ticks(k.seconds));
                values.push_back(k.value);
            }
            out << "\tAnimationCurve: " << curve << ", \"AnimCurve::\", \"\" {\n"
                << "\t\tDefault: " << num(values.front()) << "\n\t\tKeyVer: 4009\n";
            array("KeyTime", times);
            array("KeyValueFloat", values);
            // A shared attribute group can only describe keys that behave alike, so one key of
            // another mode moves the whole curve to the per-key form. Slopes and weights set on
            // the keys of an all-linear curve are not written.
            bool all_linear = true;
            for (const Fbx_Key& k : *curves[c]) all_linear = all_linear && k.mode == Key_Mode::Linear;
            if (all_linear) {
                // Linear interpolation for every key: one attribute group.
                out << "\t\tKeyAttrFlags: *1 {\n\t\t\ta: 260\n\t\t}\n"
                    << "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n"
                    << "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: " << times.size() << "\n\t\t}\n\t}\n";
            } else {
                // One group per key: its flags, its slopes and packed weights.
                std::vector<int64_t> flags, counts;
                // Takes four values per key, so it ends up four times as long as flags and counts.
                std::vector<double> data;
                for (const Fbx_Key& k : *curves[c]) {
                    // Each group covers a single key here, so the counts are all 1 and add up to
                    // the number of keys, as the one count of the shared form does.
                    counts.push_back(1);
                    // Tension, continuity and bias take the places of the two slopes and the
                    // packed weights, so a TCB key must skip the weight flags and packing below.
                    if (k.mode == Key_Mode::Tcb) {
                        flags.push_back(0x8 | 0x200);
                        data.insert(data.end(), {k.tension, k.continuity, k.bias, 0.0});
                        continue;
                    }
                    // Linear is 0x4, cubic 0x8 with 0x400, and both constant modes start from 0x2.
                    // Constant_Next then adds 0x100, so without weights it ends as 0x102.
                    int64_t f = k.mode == Key_Mode::Linear ? 0x4 : k.mode == Key_Mode::Cubic ? 0x8 | 0x400 : 0x2;
                    if (k.mode == Key_Mode::Constant_Next) f |= 0x100;
                    // Each side has its own weight bit. A weight of 0 counts as given, since only
                    // negative values mean not weighted.
                    if (k.right_weight >= 0) f |= 0x01000000;
                    if (k.next_left_weight >= 0) f |= 0x02000000;
                    // Weights are stored in units of 1/9999. A weight that is not given is stored
                    // as one third, 3333 units, even though its flag stays clear; 0.5 rounds up
                    // from 4999.5 to 5000.
                    const auto units = [](double w) { return int64_t(std::llround((w < 0 ? 1.0 / 3.0 : w) * 9999)); };
                    flags.push_back(f);
                    // The right weight fills the low 16 bits and the next key's left weight the
                    // bits above, so a right weight of more than 65535 units would spill into the
                    // other. Two weights that are not given pack to 3333 + 3333 * 65536 =
                    // 218434821.
                    data.insert(data.end(), {k.right_slope, k.next_left_slope,
                                             double(units(k.right_weight) | (units(k.next_left_weight) << 16)), 0.0});
                }
                array("KeyAttrFlags", flags);
                array("KeyAttrDataFloat", data);
                array("KeyAttrRefCount", counts);
                out << "\t}\n";
            }
            connect_property(curve, node, components[c]);
        }
    }
};

} // namespace

// Climbs from the model to the root and puts each ancestor's local matrix on the left, so the
// outermost parent acts last: a knee K under a hip H gives H * K. A negative index gives the
// identity. The parent chain must not form a loop, or the climb never ends.
std::array<double, 16> rest_global_matrix(const Fbx_Scene& scene, int model) {
    M4 m = identity();
    for (int i = model; i >= 0; i = scene.models[size_t(i)].parent) m = multiply(local_matrix(scene.models[size_t(i)]), m);
    return m;
}

// Makes the same climb but adds the inverted local matrices on the right: the inverse of H * K is
// K^-1 * H^-1. No general matrix inversion is needed, but every model on the chain must have
// non-zero scaling.
std::array<double, 16> rest_global_inverse(const Fbx_Scene& scene, int model) {
    M4 m = identity();
    for (int i = model; i >= 0; i = scene.models[size_t(i)].parent)
        m = multiply(m, local_matrix(scene.models[size_t(i)], true));
    return m;
}

// Builds the whole file as one string. Names go between quotes unescaped, so they must not contain
// a quote. Indices in parent and extra_links are used without a range check and have to be valid.
std::string fbx_ascii(const Fbx_Scene& scene) {
    Writer w;
    std::ostringstream& o = w.out;
    o << "; FBX 7.4.0 project file\n"
         "; ----------------------------------------------------\n\n"
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n\tCreator: \"fixture writer\"\n}\n"
         "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n";
    auto int_property = [&](const char* name, int v) {
        o << "\t\tP: \"" << name << "\", \"int\", \"Integer\", \"\"," << v << "\n";
    };
    int_property("UpAxis", scene.up_axis);
    int_property("UpAxisSign", scene.up_sign);
    int_property("FrontAxis", scene.front_axis);
    int_property("FrontAxisSign", scene.front_sign);
    int_property("CoordAxis", scene.coord_axis);
    int_property("CoordAxisSign", scene.coord_sign);
    // The original axes repeat the current ones, as the original unit scale does below, so the two
    // sets agree.
    int_property("OriginalUpAxis", scene.up_axis);
    int_property("OriginalUpAxisSign", scene.up_sign);
    o << "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\"," << num(scene.unit_scale_factor) << "\n"
      << "\t\tP: \"OriginalUnitScaleFactor\", \"double\", \"Number\", \"\"," << num(scene.unit_scale_factor) << "\n"
      << "\t\tP: \"TimeMode\", \"enum\", \"\", \"\"," << scene.time_mode << "\n"
      << "\t\tP: \"CustomFrameRate\", \"double\", \"Number\", \"\"," << num(scene.custom_frame_rate) << "\n";
    // The time span of the file comes from the first stack alone; without stacks both entries are
    // left out.
    if (!scene.stacks.empty()) {
        o << "\t\tP: \"TimeSpanStart\", \"KTime\", \"Time\", \"\"," << ticks(scene.stacks[0].start) << "\n"
          << "\t\tP: \"TimeSpanStop\", \"KTime\", \"Time\", \"\"," << ticks(scene.stacks[0].stop) << "\n";
    }
    o << "\t}\n}\n\nObjects:  {\n";

    // These map scene indices to file ids: entry i belongs to entry i of the matching scene list.
    // The mesh and channel lists are filled further down, before the loops that read them.
    std::vector<int64_t> model_ids, mesh_ids, channel_ids;
    for (const Fbx_Model& m : scene.models) {
        const int64_t id = w.id();
        model_ids.push_back(id);
        o << "\tModel: " << id << ", \"Model::" << m.name << "\", \"" << kind_name(m.kind) << "\" {\n"
          << "\t\tVersion: 232\n\t\tProperties70:  {\n"
          << "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\"," << num(m.translation[0]) << ","
          << num(m.translation[1]) << "," << num(m.translation[2]) << "\n"
          << "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\"," << num(m.rotation[0]) << ","
          << num(m.rotation[1]) << "," << num(m.rotation[2]) << "\n"
          << "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\"," << num(m.scaling[0]) << "," << num(m.scaling[1])
          << "," << num(m.scaling[2]) << "\n";
        // A visibility of 0 is written like any other value; only a negative one is left out.
        if (m.visibility >= 0) o << "\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\"," << num(m.visibility) << "\n";
        o << "\t\t}\n\t\tShading: Y\n\t\tCulling: \"CullingOff\"\n\t}\n";
    }
    // Parents may follow their children in the list: connect once all ids exist.
    for (size_t i = 0; i < scene.models.size(); i++) {
        const int parent = scene.models[i].parent;
        w.connect(model_ids[i], parent < 0 ? 0 : model_ids[size_t(parent)]);
    }
    // Such a link gives a model one more parent in the file, but the rest matrices keep following
    // only the parent field.
    for (const auto& [child, parent] : scene.extra_links) w.connect(model_ids[size_t(child)], model_ids[size_t(parent)]);

    for (size_t i = 0; i < scene.models.size(); i++) {
        const Model_Kind k = scene.models[i].kind;
        // Camera and light attributes are written from their own lists below, and a mesh gets its
        // geometry there. A Camera model without an entry in scene.cameras therefore ends up with
        // no attribute.
        if (k == Model_Kind::Mesh || k == Model_Kind::Camera || k == Model_Kind::Light) continue;
        const int64_t id = w.id();
        const char* type = k == Model_Kind::Limb_Node ? "LimbNode" : "Null";
        o << "\tNodeAttribute: " << id << ", \"NodeAttribute::\", \"" << type << "\" {\n"
          << "\t\tTypeFlags: \"" << (k == Model_Kind::Limb_Node ? "Skeleton" : "Null") << "\"\n\t}\n";
        w.connect(id, model_ids[i]);
    }
    // Ids of the camera attributes, not of their models: lens curves attach to the attribute,
    // where FocalLength and the field-of-view properties are kept.
    std::vector<int64_t> camera_ids;
    for (const Fbx_Camera& c : scene.cameras) {
        const int64_t id = w.id();
        camera_ids.push_back(id);
        o << "\tNodeAttribute: " << id << ", \"NodeAttribute::\", \"Camera\" {\n\t\tProperties70:  {\n";
        // With the defaults of Fbx_Camera this writes the aspect 16 by 9 and a FieldOfView of 40,
        // and leaves out the film size, the focal length and the separate X and Y angles. A value
        // of 0 is written.
        auto number = [&](const char* name, const char* type, const char* label, const char* flags, double v) {
            if (v >= 0)
                o << "\t\t\tP: \"" << name << "\", \"" << type << "\", \"" << label << "\", \"" << flags << "\"," << num(v) << "\n";
        };
        number("AspectWidth", "double", "Number", "", c.aspect_width);
        number("AspectHeight", "double", "Number", "", c.aspect_height);
        number("FilmWidth", "double", "Number", "", c.film_width);
        number("FilmHeight", "double", "Number", "", c.film_height);
        number("FieldOfView", "FieldOfView", "", "A", c.field_of_view);
        number("FieldOfViewX", "FieldOfViewX", "", "A", c.field_of_view_x);
        number("FieldOfViewY", "FieldOfViewY", "", "A", c.field_of_view_y);
        number("FocalLength", "Number", "", "A", c.focal_length);
        o << "\t\t\tP: \"ApertureMode\", \"enum\", \"\", \"\"," << c.aperture_mode << "\n"
          << "\t\t}\n\t\tTypeFlags: \"Camera\"\n\t\tGeometryVersion: 124\n"
          << "\t\tPosition: 0,0,0\n\t\tUp: 0,1,0\n\t\tLookAt: 0,0,-1\n\t}\n";
        w.connect(id, model_ids.at(size_t(c.model)));
    }
    // The list holds model indices and no settings, so all lights get the same attribute.
    for (int l : scene.lights) {
        const int64_t id = w.id();
        o << "\tNodeAttribute: " << id << ", \"NodeAttribute::\", \"Light\" {\n\t\tProperties70:  {\n"
          << "\t\t\tP: \"LightType\", \"enum\", \"\", \"\",0\n\t\t}\n\t\tTypeFlags: \"Light\"\n\t}\n";
        w.connect(id, model_ids.at(size_t(l)));
    }

    for (const Fbx_Mesh& m : scene.meshes) {
        const int64_t id = w.id();
        mesh_ids.push_back(id);
        std::vector<double> coords;
        for (const auto& p : m.points) coords.insert(coords.end(), p.begin(), p.end());
        std::vector<int> polygon_index;
        // The last corner of each polygon is stored as -index - 1 to mark the end. {0, 1, 2, 3}
        // becomes 0, 1, 2, -4, and a polygon that ends at point 0 ends in -1, which a plain minus
        // sign could not express.
        for (const auto& poly : m.polygons)
            for (size_t k = 0; k < poly.size(); k++) polygon_index.push_back(k + 1 == poly.size() ? -poly[k] - 1 : poly[k]);
        o << "\tGeometry: " << id << ", \"Geometry::\", \"Mesh\" {\n";
        w.array("Vertices", coords);
        w.array("PolygonVertexIndex", polygon_index);
        o << "\t\tGeometryVersion: 124\n";
        // Colours are matched to corners by position in PolygonVertexIndex, so each layer needs
        // one RGBA per corner: a single quad takes 4 colours, or 16 numbers.
        for (size_t layer = 0; layer < m.color_layers.size(); layer++) {
            std::vector<double> colors;
            for (const auto& c : m.color_layers[layer]) colors.insert(colors.end(), c.begin(), c.end());
            o << "\t\tLayerElementColor: " << layer << " {\n\t\t\tVersion: 101\n\t\t\tName: \"colors" << layer << "\"\n"
              << "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"Direct\"\n";
            w.array("Colors", colors);
            o << "\t\t}\n";
        }
        o << "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n";
        // Without a list, one entry of 0 serves the whole mesh. Otherwise the list needs one entry
        // per polygon.
        if (m.materials.empty()) {
            o << "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n";
            w.array("Materials", std::vector<int>{0});
        } else {
            o << "\t\t\tMappingInformationType: \"ByPolygon\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n";
            w.array("Materials", m.materials);
        }
        o << "\t\t}\n";
        // At least one layer is written even without colours, because the material element has to
        // be listed in one. Two colour layers give layer 0 with colours and material, and layer 1
        // with colours only.
        for (size_t layer = 0; layer < std::max<size_t>(1, m.color_layers.size()); layer++) {
            o << "\t\tLayer: " << layer << " {\n\t\t\tVersion: 100\n";
            if (layer < m.color_layers.size())
                o << "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementColor\"\n\t\t\t\tTypedIndex: " << layer << "\n\t\t\t}\n";
            if (layer == 0)
                o << "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
            o << "\t\t}\n";
        }
        o << "\t}\n";
        w.connect(id, model_ids.at(size_t(m.model)));
        // The mesh is recognised by its address, so m has to stay a reference into scene.meshes; a
        // copy would match no entry.
        for (const auto& [mesh, model] : scene.shared_geometry)
            if (&scene.meshes.at(size_t(mesh)) == &m) w.connect(id, model_ids.at(size_t(model)));
        // Materials run from 0 to the highest index used, so a list of {0, 2} makes three, the
        // unused one included. They are linked in index order, and only to the mesh's own model.
        int material_count = 1;
        for (int mat : m.materials) material_count = std::max(material_count, mat + 1);
        for (int mat = 0; mat < material_count; mat++) {
            const int64_t material = w.id();
            o << "\tMaterial: " << material << ", \"Material::material" << mat << "\", \"\" {\n"
              << "\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n\t\tMultiLayer: 0\n\t}\n";
            w.connect(material, model_ids.at(size_t(m.model)));
        }
    }

    for (const Fbx_Skin& s : scene.skins) {
        const int64_t skin = w.id();
        o << "\tDeformer: " << skin << ", \"Deformer::\", \"Skin\" {\n\t\tVersion: 101\n\t\tLink_DeformAcuracy: 50\n\t}\n";
        w.connect(skin, mesh_ids.at(size_t(s.mesh)));
        for (const Fbx_Cluster& c : s.clusters) {
            const int64_t cluster = w.id();
            o << "\tDeformer: " << cluster << ", \"SubDeformer::\", \"Cluster\" {\n\t\tVersion: 100\n"
              << "\t\tUserData: \"\", \"\"\n";
            // Indexes and Weights are paired by position, so both lists need the same length.
            w.array("Indexes", c.indexes);
            w.array("Weights", c.weights);
            // The file stores matrices column by column (row vectors).
            auto stored = [](const M4& m) {
                // Reading a row-major matrix by columns moves the translation from places 3, 7 and
                // 11 to places 12, 13 and 14.
                std::vector<double> v;
                for (int col = 0; col < 4; col++)
                    for (int row = 0; row < 4; row++) v.push_back(m[row * 4 + col]);
                return v;
            };
            // As files keep them: the link's bind matrix inverted times the
            // mesh's, and the link's bind matrix.
            const int mesh_model = scene.meshes.at(size_t(s.mesh)).model;
            // Takes a point from the mesh's space to the link's at rest: the mesh's matrix acts
            // first, then the link's inverse. With unrotated, unscaled models, a mesh at (1, 2, 3)
            // and a link at (0, 0, 1) give the translation (1, 2, 2).
            w.array("Transform", stored(multiply(rest_global_inverse(scene, c.link), rest_global_matrix(scene, mesh_model))));
            w.array("TransformLink", stored(rest_global_matrix(scene, c.link)));
            o << "\t}\n";
            // The chain runs from limb model to cluster to skin to geometry, so the model that
            // moves the points is a child of the cluster.
            w.connect(cluster, skin);
            w.connect(model_ids.at(size_t(c.link)), cluster);
        }
    }

    for (const Fbx_Blend_Shape& b : scene.blend_shapes) {
        const Fbx_Mesh& mesh = scene.meshes.at(size_t(b.mesh));
        // Three records make up one blend shape, linked shape to channel to deformer to mesh
        // geometry.
        const int64_t deformer = w.id(), channel = w.id(), shape = w.id();
        channel_ids.push_back(channel);
        o << "\tDeformer: " << deformer << ", \"Deformer::\", \"BlendShape\" {\n\t\tVersion: 100\n\t}\n"
          << "\tDeformer: " << channel << ", \"SubDeformer::" << b.channel_name << "\", \"BlendShapeChannel\" {\n"
          << "\t\tVersion: 100\n\t\tDeformPercent: 0\n";
        w.array("FullWeights", std::vector<double>{100});
        o << "\t}\n";
        std::vector<double> offsets, normals;
        for (size_t k = 0; k < b.indexes.size(); k++) {
            const auto& base = mesh.points.at(size_t(b.indexes[k]));
            // The offset is target minus base: base (1, 0, 0) with target (1, 0.5, 0) is stored as
            // (0, 0.5, 0). target_points needs an entry for each index.
            for (int c = 0; c < 3; c++) offsets.push_back(b.target_points[k][size_t(c)] - base[size_t(c)]);
            // Normals get zero offsets, one triple per listed point, to keep the array as long as
            // Vertices.
            normals.insert(normals.end(), {0.0, 0.0, 0.0});
        }
        o << "\tGeometry: " << shape << ", \"Geometry::" << b.channel_name << "\", \"Shape\" {\n\t\tVersion: 100\n";
        w.array("Indexes", b.indexes);
        w.array("Vertices", offsets);
        w.array("Normals", normals);
        o << "\t}\n";
        w.connect(deformer, mesh_ids.at(size_t(b.mesh)));
        w.connect(channel, deformer);
        w.connect(shape, channel);
    }

    for (const Fbx_Stack& s : scene.stacks) {
        // Each stack has a single layer, and all its curve nodes hang from that.
        const int64_t stack = w.id(), layer = w.id();
        o << "\tAnimationStack: " << stack << ", \"AnimStack::" << s.name << "\", \"\" {\n\t\tProperties70:  {\n"
          << "\t\t\tP: \"LocalStart\", \"KTime\", \"Time\", \"\"," << ticks(s.start) << "\n"
          << "\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\"," << ticks(s.stop) << "\n"
          << "\t\t\tP: \"ReferenceStart\", \"KTime\", \"Time\", \"\"," << ticks(s.start) << "\n"
          << "\t\t\tP: \"ReferenceStop\", \"KTime\", \"Time\", \"\"," << ticks(s.stop) << "\n"
          << "\t\t}\n\t}\n"
          << "\tAnimationLayer: " << layer << ", \"AnimLayer::BaseLayer\", \"\" {\n\t}\n";
        w.connect(layer, stack);
        static const char* const xyz[] = {"d|X", "d|Y", "d|Z"};
        static const char* const percent[] = {"d|DeformPercent"};
        for (const Fbx_Translation_Track& t : s.translations) {
            w.curve_node(layer, model_ids.at(size_t(t.model)), "Lcl Translation", xyz,
                         {&t.keys[0], &t.keys[1], &t.keys[2]});
        }
        for (const Fbx_Channel_Track& c : s.channels)
            w.curve_node(layer, channel_ids.at(size_t(c.blend_shape)), "DeformPercent", percent, {&c.keys});
        for (const Fbx_Lens_Track& t : s.lens) {
            // The component name is put together here, so the string has to outlive the curve_node
            // call that reads it through a pointer.
            const std::string channel = "d|" + t.property;
            const char* const component[] = {channel.c_str()};
            w.curve_node(layer, camera_ids.at(size_t(t.camera)), t.property.c_str(), component, {&t.keys});
        }
    }

    if (scene.bind_pose) {
        const int64_t pose = w.id();
        // Collected first because the count is written ahead of the entries. Limb_Node and Mesh
        // models are listed whether or not a skin uses them.
        std::vector<size_t> listed;
        for (size_t i = 0; i < scene.models.size(); i++)
            if (scene.models[i].kind == Model_Kind::Limb_Node || scene.models[i].kind == Model_Kind::Mesh) listed.push_back(i);
        o << "\tPose: " << pose << ", \"Pose::BIND_POSES\", \"BindPose\" {\n\t\tType: \"BindPose\"\n\t\tVersion: 100\n"
          << "\t\tNbPoseNodes: " << listed.size() << "\n";
        for (size_t i : listed) {
            const M4 g = rest_global_matrix(scene, int(i));
            o << "\t\tPoseNode:  {\n\t\t\tNode: " << model_ids[i] << "\n\t\t\tMatrix: *16 {\n\t\t\t\ta: ";
            for (int col = 0; col < 4; col++)
                for (int row = 0; row < 4; row++) o << (col || row ? "," : "") << num(g[size_t(row * 4 + col)]);
            o << "\n\t\t\t}\n\t\t}\n";
        }
        o << "\t}\n";
    }

    o << "}\n\nConnections:  {\n" << w.links.str() << "}\n";
    // The name is written as given; it is not compared with the names of the stacks.
    if (!scene.current_stack.empty())
        o << "\nDocuments:  {\n\tCount: 1\n\tDocument: 1, \"\", \"Scene\" {\n\t\tProperties70:  {\n"
          << "\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"" << scene.current_stack << "\"\n"
          << "\t\t}\n\t\tRootNode: 0\n\t}\n}\n";
    return o.str();
}

std::string obj_text(const std::vector<Obj_Object>& objects) {
    std::ostringstream o;
    o << "# fixture\n";
    // OBJ numbers vertices from 1 through the whole file, while faces here count from 0 within
    // their object. After a first object of 4 points base is 5, so the next object's face {0, 1,
    // 2} is written as 5 6 7.
    int base = 1;
    for (const Obj_Object& obj : objects) {
        o << "o " << obj.name << "\n";
        for (size_t i = 0; i < obj.points.size(); i++) {
            o << "v " << num(obj.points[i][0]) << " " << num(obj.points[i][1]) << " " << num(obj.points[i][2]);
            // A colour list shorter than the points leaves the remaining vertices without colour.
            if (i < obj.colors.size())
                o << " " << num(obj.colors[i][0]) << " " << num(obj.colors[i][1]) << " " << num(obj.colors[i][2]);
            o << "\n";
        }
        for (const auto& f : obj.faces) {
            o << "f";
            for (int v : f) o << " " << base + v;
            o << "\n";
        }
        // Moves on only after the faces are written, since they still refer to this object's
        // points.
        base += int(obj.points.size());
    }
    return o.str();
}

bool write_text_file(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends as they are in the text on every platform. An existing file is
    // emptied at this point, even if the write then fails.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that it also runs after a short write; the other way round, && would
    // skip it and leave the file open. Its result counts because buffered data may only fail to
    // reach the disk here.
    return std::fclose(f) == 0 && written;
}

} // namespace fixture
