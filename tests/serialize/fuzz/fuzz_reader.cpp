// libFuzzer entry point for the project image reader: any byte string is
// read as an image, and everything reachable from a valid header is decoded.
// Run: build-fuzz/fuzz_reader -max_total_time=600 [corpus folder]

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "serialize/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace serialize;
    Reader r;
    if (reader_init_from_bytes(r, std::span<const uint8_t>(data, size)) != Reader_Error::None) return 0;
    std::vector<Raw_Entry> entries;
    decode_project_metadata(r, entries);
    const Table_View& automations = r.table(Table::Automation);
    for (uint32_t i = 1; i < automations.slot.count; i++) {
        Automation a;
        if (!read_record(r.image(), automations, i, a)) break;
        std::vector<Key> keys;
        for (const Lane& lane : a.lanes) read_key_array(r, lane.keys, keys);
        entries.clear();
        decode_entries(r, a.metadata, entries);
    }
    return 0;
}
