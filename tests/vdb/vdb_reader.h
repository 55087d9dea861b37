#pragma once
// Reads a VDB file back into plain records with OpenVDB, so the tests need
// none of its heavy headers. Every grid must be a float grid.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vdb_test {

using Coord = std::array<int, 3>;

struct Read_Grid {
    std::string name;
    int grid_class = -1;
    float background = -1;
    bool saved_as_half = false;
    // The five entries the exporter writes, with the library's type names.
    std::map<std::string, std::string> meta_types; // key -> "vec3i", "int32", "float", "string"
    std::array<int, 3> original_texture_resolution{};
    int32_t timestep = 0;
    float simulation_time = 0;
    std::string version, grid_type;
    std::string unit; // the "unit" metadata, empty without it
    std::array<double, 3> voxel_size{};
    std::array<double, 16> index_to_world{}; // row-major, row-vector form
    std::map<Coord, float> active;           // active voxels and their values

    float value(int x, int y, int z) const; // the background where inactive
    std::array<double, 3> world(double i, double j, double k) const;
};

struct Read_File {
    bool ok = false;
    std::string error;
    size_t file_metadata_count = 0;
    std::vector<Read_Grid> grids;
};

Read_File read_vdb(const std::string& path);

std::string temp_dir();
void identity(double m[16]);
float half_round(float v);

} // namespace vdb_test
