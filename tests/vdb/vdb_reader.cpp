/*
 * Loads a VDB file through OpenVDB and flattens it into plain records that need no library types.
 * read_vdb fills one record per grid, with metadata, transform and active voxels, and value and
 * world then answer queries from that record alone. The small helpers at the end supply a scratch
 * directory, an identity matrix and a float passed through half precision.
 */
#include "vdb_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>

#include <openvdb/openvdb.h>

#include "base/half.h"

namespace vdb_test {

float Read_Grid::value(int x, int y, int z) const {
    auto it = active.find({x, y, z});
    return it == active.end() ? background : it->second;
}

// Row-vector product (i, j, k, 1) * M: the rows hold the images of the axes and elements 12 to 14
// the translation. So world(1, 0, 0) is m[0..2] plus m[12..14].
std::array<double, 3> Read_Grid::world(double i, double j, double k) const {
    const auto& m = index_to_world;
    std::array<double, 3> w{};
    for (int c = 0; c < 3; c++) w[size_t(c)] = i * m[size_t(c)] + j * m[size_t(4 + c)] + k * m[size_t(8 + c)] + m[size_t(12 + c)];
    return w;
}

// On failure ok stays false and error holds the reason, while grids finished before it remain in
// the result, so check ok first.
Read_File read_vdb(const std::string& path) {
    openvdb::initialize();
    Read_File out;
    try {
        openvdb::io::File file(path);
        file.open();
        out.file_metadata_count = file.getMetadata()->metaCount();
        openvdb::GridPtrVecPtr grids = file.getGrids();
        file.close();
        // The library hands grids back sorted by name; put them in the order
        // of their descriptors in the file: the order they were written.
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Searches for the name and the tree type, each preceded by its 4-byte length, so a name
        // that is part of a longer one does not match. "density" becomes 07 00 00 00 and its 7
        // letters; 0x1a is 26, the length of the type string.
        auto descriptor_at = [&](const std::string& name) {
            std::string key(4, '\0');
            uint32_t n = uint32_t(name.size());
            std::memcpy(&key[0], &n, 4);
            key += name;
            size_t at = bytes.find(key + std::string("\x1a\0\0\0", 4) + "Tree_float_5_4_3_HalfFloat");
            return at;
        };
        // Names that are not found all give npos, which sorts last, and stability keeps those in
        // the library's order.
        std::stable_sort(grids->begin(), grids->end(), [&](const auto& a, const auto& b) {
            return descriptor_at(a->getName()) < descriptor_at(b->getName());
        });
        for (const openvdb::GridBase::Ptr& base : *grids) {
            auto grid = openvdb::gridPtrCast<openvdb::FloatGrid>(base);
            if (!grid) {
                out.error = "not a float grid: " + base->getName();
                return out;
            }
            Read_Grid g;
            g.name = grid->getName();
            g.grid_class = int(grid->getGridClass());
            g.background = grid->background();
            if (grid->metaValue<bool>("is_saved_as_half_float")) g.saved_as_half = true;
            for (const char* key : {"original_texture_resolution", "timestep", "simulation_time", "mirevale_version",
                                    "grid_type"})
                if (openvdb::Metadata::Ptr m = (*grid)[key]) g.meta_types[key] = m->typeName();
            // Values are read only when all five keys exist; otherwise the fields keep their
            // defaults and meta_types shows which keys were present.
            if (g.meta_types.size() == 5) {
                openvdb::Vec3i r = grid->metaValue<openvdb::Vec3i>("original_texture_resolution");
                g.original_texture_resolution = {r[0], r[1], r[2]};
                g.timestep = grid->metaValue<int32_t>("timestep");
                g.simulation_time = grid->metaValue<float>("simulation_time");
                g.version = grid->metaValue<std::string>("mirevale_version");
                g.grid_type = grid->metaValue<std::string>("grid_type");
            }
            if ((*grid)["unit"]) g.unit = grid->metaValue<std::string>("unit");
            openvdb::Vec3d vs = grid->voxelSize();
            g.voxel_size = {vs[0], vs[1], vs[2]};
            openvdb::Mat4d m = grid->transform().baseMap()->getAffineMap()->getMat4();
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++) g.index_to_world[size_t(r * 4 + c)] = m(r, c);
            for (auto it = grid->cbeginValueOn(); it; ++it) {
                // A tile is one value covering a whole block, so storing it under one coordinate
                // would lose the rest.
                if (it.isVoxelValue()) {
                    openvdb::Coord c = it.getCoord();
                    g.active[{c.x(), c.y(), c.z()}] = *it;
                } else {
                    out.error = "an active tile in " + g.name;
                    return out;
                }
            }
            out.grids.push_back(std::move(g));
        }
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

std::string temp_dir() {
    char tmpl[] = "/tmp/mv_vdb_XXXXXX";
    const char* d = mkdtemp(tmpl);
    // The result is copied out of the local buffer; an empty string means that no directory was
    // made.
    return d ? d : "";
}

void identity(double m[16]) {
    // Multiples of 5 (0, 5, 10, 15) are the diagonal of a 4x4 matrix.
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

float half_round(float v) { return base::f16_to_f32(base::f32_to_f16(v)); }

} // namespace vdb_test
