#pragma once
// Project image reader: the header test, and checked access to the tables,
// strings, arrays and metadata of an image that passed it. The reader never
// owns the bytes; the caller keeps them alive while the reader is used.
//
// Every reference inside the image (table slot, string, array, record index,
// key array) is tested against the image before it is used or anything is
// allocated by it; an image that fails such a test is refused with
// `Invalid_Data`, never read out of bounds.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "serialize/bytes.h"
#include "serialize/entry.h"
#include "serialize/format.h"

namespace serialize {

struct Reader {
    std::span<const uint8_t> bytes; // cut to the header's `size` once that test passed
    const uint8_t* start = nullptr;
    // A copy of the header; empty until reader_init_from_bytes returned None.
    std::optional<Project_File_Header> header;
    Table_View tables[TABLE_COUNT];
    // While a graph is read: what the read may still spend on references
    // (see READ_BUDGET_PER_BYTE); null otherwise. Key arrays that node types
    // read through the metadata handler draw on it too.
    mutable uint64_t* budget = nullptr;

    Image_View image() const { return {bytes.data(), bytes.size()}; }
    const Table_View& table(Table t) const { return tables[size_t(t)]; }
};

// The header test, in order: fewer than 28 bytes → Short_Read; wrong magic →
// Invalid_Header; `size` beyond the input → Short_Read (bytes past `size` are
// ignored); a non-zero checksum that differs → Hash_Corruption; another
// version → Old_Format; a data offset other than 112, an image shorter than
// its header, or a table or project-metadata slot outside the image →
// Invalid_Data. On None the reader is usable.
Reader_Error reader_init_from_bytes(Reader& r, std::span<const uint8_t> bytes);

// FNV-1a 32 over image[data_offset, size); an empty or reversed range hashes
// nothing.
uint32_t image_checksum(std::span<const uint8_t> image, uint32_t data_offset, uint32_t size);

// One stored entry as views into the image. False when its key or value
// refers outside the image. Tags above 14 give an empty value.
bool decode_parameter_value(const Reader& r, const Metadata_Entry& stored, Raw_Entry& out);
// The entries of a stored metadata array, appended to `out`.
bool decode_entries(const Reader& r, Array entries, std::vector<Raw_Entry>& out);
// The project-level entries of the header.
bool decode_project_metadata(const Reader& r, std::vector<Raw_Entry>& out);

// A key array; it must lie inside the Key table on record boundaries.
bool read_key_array(const Reader& r, Array keys, std::vector<Key>& out);

} // namespace serialize
