// libFuzzer entry point for the project image reader: any byte string is
// read as an image; an image that passes the header test is rebuilt into a
// node graph of the real node types (so their `read_metadata` and `update`
// see hostile data too), written again, and deleted.
// Seeds: the serializer tests write zero-checksum images of every node type
// into <build>/fuzz-corpus/reader (a zero checksum is not tested, so
// mutations reach the records instead of stopping at Hash_Corruption).
// Run: build-fuzz/fuzz_reader -max_total_time=600 <build>/fuzz-corpus/reader

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/context.h"
#include "graph/registry.h"
#include "serialize/graph_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace serialize;
    static const graph::Registry& registry = []() -> const graph::Registry& {
        // The reader's "serialization:" lines would only slow the run down.
        base::context().logger.lowest_level = base::Logger_Level::Fatal;
        graph::init_registry();
        return graph::global_registry();
    }();
    Reader r;
    if (reader_init_from_bytes(r, std::span<const uint8_t>(data, size)) != Reader_Error::None) return 0;
    std::vector<Raw_Entry> entries;
    decode_project_metadata(r, entries);
    Graph_Read read = reader_to_graph_context(r, {0, 0}, registry);
    if (!read.graph) return 0;
    // What was read must also write again.
    write_graph_image(read.graph->nodes, read.graph->groups, {0, 0}, true, registry);
    graph::delete_context(read.graph);
    return 0;
}
