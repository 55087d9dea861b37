#pragma once
// Node graphs in and out of project images.
//
// Writing: `write_nodes` then `write_groups` (then, for project files, the
// project metadata), the same calls in the sizing and the writing pass of one
// `Writer`. `write_graph_image` runs both passes for the common cases.
//
// Reading: `reader_to_graph_context` builds a whole new graph from an image
// that passed `reader_init_from_bytes`; `reader_append_nodes_to_graph_context`
// is the paste path. A read either returns a complete graph or nothing: on
// any error every node built so far is deleted and the caller's graph is left
// as it was. Every offset, count and index of the image is tested before it
// is used or anything is allocated by it (`Invalid_Data` otherwise). Problems
// with single items (a parameter the type does not have, an unknown
// enumeration name, a link the pins refuse) are logged as lines beginning
// "serialization:" and the item is left out.
//
// [SECTION] Writer
// [SECTION] Reader

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/registry.h"
#include "serialize/reader.h"
#include "serialize/writer.h"

namespace serialize {

// Key arrays inside node metadata go through this table (`write_keys` with
// a Writer as the handler's user data, `read_keys` with a Reader).
extern const graph::Metadata_Vtable METADATA_VTABLE;

// [SECTION] Writer

// The nodes with their parameters, automation and keys, then the links
// leaving them. Positions are stored relative to `origin`.
void write_nodes(Writer& w, std::span<graph::Node* const> nodes, graph::Vec2 origin,
                 const graph::Registry& registry = graph::global_registry());
void write_groups(Writer& w, std::span<graph::Group* const> groups, graph::Vec2 origin);
// The stored form of one parameter's current value.
Parameter_Value write_parameter(Writer& w, graph::Node* node, int64_t index);

graph::Metadata_Entry_Value serialize_write_keys(graph::Metadata_Handler* handler, std::span<graph::Key* const> keys);

// Both passes over the given nodes and groups, without project metadata.
// Empty when the image could not be made (over 4 GiB, out of memory).
std::vector<uint8_t> write_graph_image(std::span<graph::Node* const> nodes, std::span<graph::Group* const> groups,
                                       graph::Vec2 origin, bool share_strings,
                                       const graph::Registry& registry = graph::global_registry());

// [SECTION] Reader

// A new in-memory key with the stored key's tangents, handle, value and time.
graph::Key* convert_key(const Key& stored);
std::vector<graph::Key*> serialize_read_keys(graph::Metadata_Handler* handler, const graph::Metadata_Entry_Value& value);

// What a read left out of the graph it built, by kind. The first 8 items of
// each kind are logged with their details; the rest are only counted, so a
// damaged image cannot flood the log. The next save drops what was left out, so the
// project commands and the command line tell the user.
enum class Left_Out : uint8_t {
    Unmatched_Parameter, // a Parameter record listed by another node
    Unknown_Parameter,   // a parameter name the node type does not have
    Unfit_Value,         // a stored value of another type than its parameter's
    Unknown_Enum_Name,
    Refused_Pin,         // a pin on a parameter that takes none, or a second one
    Refused_Automation,  // keys on a parameter that takes none, has a pin, or whose node is missing
    Refused_Link,
    Bad_Number,          // a position or bounds override that is no finite number (reset)
    Label_Override,      // a label override for a parameter the type does not have
    Reset_Value,         // a parameter value that is no finite number (reset to its default; always logged)
    Count
};
struct Read_Report {
    uint64_t counts[size_t(Left_Out::Count)] = {};
    uint64_t total() const;
    // "2 unknown parameters, 1 refused link"; empty when nothing was left out.
    std::string summary() const;
};

struct Graph_Read {
    graph::Graph_Context* graph = nullptr; // null on any error
    Reader_Error error = Reader_Error::None;
    Read_Report left_out;
};

// A read may spend at most this much memory and work, in bytes, on what the
// image's records refer to (entries, lists, keys, strings), counted once per
// reference: `READ_BUDGET_PER_BYTE` times the image size plus
// `READ_BUDGET_BASE`. An image whose records refer to the same data over and
// over (which the writer never makes) is refused with `Invalid_Data` before
// it can take gigabytes or hours.
constexpr uint64_t READ_BUDGET_PER_BYTE = 64;
constexpr uint64_t READ_BUDGET_BASE = uint64_t(64) << 20;

// Every node and group position is shifted by `offset`.
Graph_Read reader_to_graph_context(const Reader& r, graph::Vec2 offset,
                                   const graph::Registry& registry = graph::global_registry());

struct Graph_Append {
    std::vector<graph::Node*> nodes; // the added nodes, now owned by the target graph
    std::vector<graph::Group*> groups;
    Reader_Error error = Reader_Error::None;
    Read_Report left_out;
};

// Reads the image at `offset` and moves its nodes (with fresh random ids)
// and groups into `target`. On an error `target` is untouched.
Graph_Append reader_append_nodes_to_graph_context(graph::Graph_Context* target, const Reader& r, graph::Vec2 offset,
                                                  const graph::Registry& registry = graph::global_registry());

} // namespace serialize
