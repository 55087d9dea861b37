/*
 * Keeps the undo history as a line of whole-document images with a cursor on the entry that
 * matches the document. The frame driver turns rested input into a commit and then applies a
 * posted step; a commit cuts off everything after the cursor, appends and trims the oldest, while
 * a step restores an image and moves only the cursor. The byte total has to follow every image
 * that enters or leaves, because trimming relies on it.
 */
#include "app/core/undo.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/context.h"
#include "serialize/format.h"

namespace app {

void undo_context_init(Undo_Context& history, int64_t limit, int64_t max_bytes) {
    history = Undo_Context{};
    history.max_history = std::max<int64_t>(limit, 0);
    history.max_bytes = std::max<int64_t>(max_bytes, 0);
    // One more than the limit, since the new entry comes on top of the older ones kept.
    history.entries.reserve(size_t(history.max_history) + 1);
}

// Swapping with a temporary frees the memory, which clear() would not. The emptied entry stays in
// the list, so the caller must erase it.
void undo_entry_delete(Undo_Context& history, Undo_Entry& entry) {
    history.total_bytes -= int64_t(entry.image.size());
    std::vector<uint8_t>().swap(entry.image);
}

void undo_context_destroy(Undo_Context& history) {
    for (Undo_Entry& e : history.entries) undo_entry_delete(history, e);
    history.entries.clear();
    std::vector<Undo_Entry>().swap(history.entries);
    history.current = -1;
}

int64_t undo_current_serial(const Undo_Context& history) {
    if (history.current < 0 || history.current >= int64_t(history.entries.size())) return 0;
    return history.entries[size_t(history.current)].serial;
}

bool undo_commit_image(Undo_Context& history, std::vector<uint8_t> image) {
    if (image.size() < serialize::HEADER_SIZE) {
        LOG_DEBUG("undo_commit: failed");
        return false;
    }
    uint32_t checksum;
    std::memcpy(&checksum, image.data() + serialize::HEADER_CHECKSUM_OFFSET, sizeof(checksum));
    int64_t count = int64_t(history.entries.size());
    if (history.current >= 0 && history.current < count &&
        history.entries[size_t(history.current)].checksum == checksum)
        return false;

    // Counted before the image is moved into its entry below, after which its size is lost.
    history.total_bytes += int64_t(image.size());
    // The redo branch goes first, newest last.
    for (int64_t i = history.current + 1; i < count; i++) undo_entry_delete(history, history.entries[size_t(i)]);
    history.entries.resize(size_t(history.current + 1));
    // Then the oldest entries beyond the limit.
    int64_t keep = std::min(history.current + 1, history.max_history);
    // With a limit of 3 and the cursor on index 3, 4 entries remain, keep is 3 and drop is 1; the
    // push then makes 4 again.
    int64_t drop = history.current + 1 - keep;
    for (int64_t i = 0; i < drop; i++) undo_entry_delete(history, history.entries[size_t(i)]);
    history.entries.erase(history.entries.begin(), history.entries.begin() + drop);

    history.entries.push_back(Undo_Entry{std::move(image), checksum, history.next_serial++});
    // And the oldest entries while the history holds more bytes than allowed;
    // the new entry always stays.
    size_t over = 0;
    // Stops short of the last entry, so an image larger than the whole budget is still kept.
    while (history.max_bytes > 0 && history.total_bytes > history.max_bytes && over + 1 < history.entries.size())
        undo_entry_delete(history, history.entries[over++]);
    history.entries.erase(history.entries.begin(), history.entries.begin() + int64_t(over));
    history.current = int64_t(history.entries.size()) - 1;
    history.commit_count += 1;
    return true;
}

bool undo_commit(Undo_Context& history, const Undo_Document& document) {
    MV_ASSERT(document.snapshot != nullptr);
    return undo_commit_image(history, document.snapshot(document.data));
}

bool _undo(Undo_Context& history, const Undo_Document& document, int64_t offset) {
    MV_ASSERT(document.restore != nullptr);
    int64_t index = history.current + offset;
    if (index < 0 || index >= int64_t(history.entries.size())) return false;
    const Undo_Entry& entry = history.entries[size_t(index)];
    if (entry.image.empty()) {
        LOG_ERROR("empty undo entry");
        return false;
    }
    // The cursor moves only after the restore succeeds, so it still matches the document on
    // failure.
    if (!document.restore(document.data, entry.image)) return false;
    history.current = index;
    history.commit_count += offset;
    return true;
}

bool handle_undo_redo(Undo_Context& history, const Undo_Document& document, const Undo_Frame_Input& input) {
    bool changed = false;
    // Input at 10.00 after a commit at 9.00 is pending: at 10.03 it waits, at 10.06 it is
    // committed.
    const bool pending = input.last_input_time > history.last_commit_time;
    // A step is taken from the document as it is: an edit still inside the
    // idle window is committed first, so undo goes back to the state before
    // it and redo can bring it back.
    if (pending && (input.current_time - input.last_input_time >= UNDO_IDLE_SECONDS || input.undo_posted ||
                    input.redo_posted)) {
        changed = undo_commit(history, document);
        // Set even when the checksum was unchanged and nothing was added; otherwise the same input
        // would cause a new snapshot every frame.
        history.last_commit_time = input.current_time;
    }
    if (input.undo_posted)
        changed = _undo(history, document, -1);
    else if (input.redo_posted)
        changed = _undo(history, document, +1);
    if (changed) history.last_commit_time = input.current_time;
    return changed;
}

} // namespace app
