// libFuzzer entry point for the project image reader: any byte string is
// read as an image; an image that passes the header test is rebuilt into a
// node graph (of the test node types) and the graph is deleted again.
// Run: build-fuzz/fuzz_reader -max_total_time=600 [corpus folder]

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/context.h"
#include "serialize/graph_io.h"
#include "serialize/test_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace serialize;
    static const graph::Registry& registry = [] () -> const graph::Registry& {
        // The reader's "serialization:" lines would only slow the run down.
        base::context().logger.lowest_level = base::Logger_Level::Fatal;
        return test_nodes::registry();
    }();
    Reader r;
    if (reader_init_from_bytes(r, std::span<const uint8_t>(data, size)) != Reader_Error::None) return 0;
    std::vector<Raw_Entry> entries;
    decode_project_metadata(r, entries);
    Graph_Read read = reader_to_graph_context(r, {0, 0}, registry);
    if (read.graph) graph::delete_context(read.graph);
    return 0;
}
