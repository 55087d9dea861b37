#pragma once
// Captures what this thread logs while in scope, so tests assert log lines
// instead of printing them.

#include <string>
#include <vector>

#include "base/context.h"

namespace test_support {

struct Log_Entry {
    base::Logger_Level level;
    std::string message;
};

struct Log_Capture {
    std::vector<Log_Entry> entries;
    Log_Capture();
    ~Log_Capture();
    Log_Capture(const Log_Capture&) = delete;
    Log_Capture& operator=(const Log_Capture&) = delete;

    bool contains(std::string_view message) const;
    std::vector<std::string> messages() const;

private:
    base::Logger previous;
};

} // namespace test_support
