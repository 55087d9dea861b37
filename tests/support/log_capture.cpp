/*
 * Swaps the context's logger for one that appends to the capture's entries, then restores the
 * previous one, so nested captures must end in reverse order.
 */
#include "support/log_capture.h"

namespace test_support {

namespace {
void capture_proc(void* data, base::Logger_Level level, std::string_view text, base::Logger_Options,
                  const base::Source_Location&) {
    // Copies the text, since a view may not outlive the call.
    static_cast<Log_Capture*>(data)->entries.push_back({level, std::string(text)});
}
} // namespace

Log_Capture::Log_Capture() : previous(base::context().logger) {
    base::context().logger = {capture_proc, this, base::Logger_Level::Debug, {}};
}

Log_Capture::~Log_Capture() { base::context().logger = previous; }

// Matches whole messages: "dump" does not find "dump vdb".
bool Log_Capture::contains(std::string_view message) const {
    for (const Log_Entry& e : entries)
        if (e.message == message) return true;
    return false;
}

std::vector<std::string> Log_Capture::messages() const {
    std::vector<std::string> out;
    for (const Log_Entry& e : entries) out.push_back(e.message);
    return out;
}

} // namespace test_support
