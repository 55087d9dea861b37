#pragma once
// Undo and redo over whole project images.
//
// The history is a linear list of snapshots of the document (the node graph),
// each a complete project image. Snapshots are committed once the user's input
// has paused, so no editing operation records its own undo step; two
// snapshots are the same state when their header checksums are equal.
//
// Every entry carries a serial that no other entry of the history ever had.
// The project remembers the serial of the entry it was saved at, so "unsaved
// changes" is a comparison of serials: undoing back to the saved entry makes
// the project clean again, and a new change after an undo (a new entry, a new
// serial) is never mistaken for the saved state.
//
// Frame rule of `handle_undo_redo` (times are the UI clock, seconds):
//   input at t, nothing since, now >= t + 0.05, t > last commit -> one commit
//   input still arriving (a slider drag)                          -> no commit
//   "undo" or "redo" posted with input since the last commit       -> that commit first
//   "undo" posted                                                  -> step -1
//   "redo" posted (and no "undo" this frame)                       -> step +1

#include <cstdint>
#include <span>
#include <vector>

namespace app {

// Input has to rest this long before a snapshot is taken.
constexpr double UNDO_IDLE_SECONDS = 0.05;
// What the history's snapshots may take together unless configured: a big
// project's image is a few MiB, so this keeps hundreds of steps of it.
constexpr int64_t DEFAULT_MAX_UNDO_BYTES = int64_t(1) << 30;

struct Undo_Entry {
    std::vector<uint8_t> image; // the project image, owned by the history
    uint32_t checksum = 0;      // the image header's checksum: identifies the state
    int64_t serial = 0;         // unique within the history, never 0
};

struct Undo_Context {
    std::vector<Undo_Entry> entries; // oldest first
    int64_t current = -1;            // the entry matching the document; -1 while empty
    int64_t commit_count = 0;        // +1 per added snapshot and per redo, -1 per undo
    double last_commit_time = 0;     // UI clock of the last commit attempt or step
    int64_t total_bytes = 0;         // sum of the image lengths held
    int64_t max_history = 0;         // older snapshots kept when a new one is added
    int64_t max_bytes = 0;           // `total_bytes` allowed; the oldest entries go first. 0: no limit
    int64_t next_serial = 1;
};

// The document the history works on: how to snapshot it and how to put a
// snapshot back. `restore` must leave the document untouched when it fails.
struct Undo_Document {
    std::vector<uint8_t> (*snapshot)(void* data) = nullptr; // empty on failure
    bool (*restore)(void* data, std::span<const uint8_t> image) = nullptr;
    void* data = nullptr;
};

// What the frame's input says, taken from the UI toolkit by the caller.
struct Undo_Frame_Input {
    double current_time = 0;    // the UI clock now
    double last_input_time = 0; // the UI clock of the last user input
    bool undo_posted = false;   // the "undo" command was posted this frame
    bool redo_posted = false;   // the "redo" command was posted this frame
};

void undo_context_init(Undo_Context& history, int64_t limit, int64_t max_bytes = DEFAULT_MAX_UNDO_BYTES);
void undo_context_destroy(Undo_Context& history);
// Releases one snapshot and subtracts its length from `total_bytes`.
void undo_entry_delete(Undo_Context& history, Undo_Entry& entry);

// Adds `image` as the newest snapshot unless its checksum equals the current
// entry's. Discards the redo branch, the oldest entries beyond
// `max_history`, then the oldest while the entries hold more than
// `max_bytes` (never the new one). True when a snapshot was added.
bool undo_commit_image(Undo_Context& history, std::vector<uint8_t> image);
// Snapshots the document and commits it.
bool undo_commit(Undo_Context& history, const Undo_Document& document);
// Moves `offset` entries (-1 undo, +1 redo) and restores the document from
// that entry. False (and nothing changed) at either end of the history, for
// an empty entry, or when the document refuses the snapshot. On success
// `commit_count` moves by `offset`.
bool _undo(Undo_Context& history, const Undo_Document& document, int64_t offset);
// The per-frame driver: the idle commit, then undo or redo. True when the
// document's state changed.
bool handle_undo_redo(Undo_Context& history, const Undo_Document& document, const Undo_Frame_Input& input);

// The serial of the current entry; 0 while the history is empty.
int64_t undo_current_serial(const Undo_Context& history);

} // namespace app
