#pragma once
// The recovery file: while the program runs, the current project is saved at
// a fixed interval to "recovery.mrv-recover" in the state folder. A
// clean exit deletes it, so a file found at start-up means the previous run
// ended abnormally, and start-up offers to load it.

#include <span>
#include <string>
#include <string_view>

#include "app/core/config.h"

namespace app {

inline constexpr const char* RECOVERY_FILE_NAME = "recovery.mrv-recover";
// A recovery file that failed to load is moved aside under this name (with
// "-2", "-3" ... appended when that is taken), so autosave cannot replace it.
inline constexpr const char* FAILED_RECOVERY_FILE_NAME = "recovery.mrv-recover.failed";

// The start-up question.
inline constexpr const char* RECOVERY_QUESTION_TITLE = "Recovery File";
inline constexpr const char* RECOVERY_QUESTION_MESSAGE = "Load recovery file?";
inline constexpr const char* RECOVERY_QUESTION_DETAIL =
    "A recovery file from a previous session exists; would you like to load it?";
inline constexpr const char* RECOVERY_QUESTION_ICON = "popup_warning";
inline constexpr const char* RECOVERY_QUESTION_BUTTONS[] = {"Load", "Discard"};
enum class Recovery_Answer : int { Load = 0, Discard = 1 };

// What the recovery file needs of the project commands and of the clock.
struct Recovery_Ops {
    // Writes the current project as a complete project file to `path`
    // (atomically: a failed write leaves the previous file); true on success.
    bool (*dump_project)(void* data, const std::string& path) = nullptr;
    // Opens the project file at `path` as the current project; true when it loaded.
    bool (*open_project)(void* data, const std::string& path) = nullptr;
    // Gives the current project the path of the file its work was recovered
    // from (the one the recovery file names; none when it names none, so
    // that the next save asks for one) and marks it unsaved: the recovery
    // file is the only copy of that work.
    void (*mark_recovered)(void* data) = nullptr;
    // Wall-clock seconds since 1970; null: the system clock.
    double (*now)(void* data) = nullptr;
    void* data = nullptr;
};

// The absolute path of the recovery file, or empty when it cannot be formed.
std::string recovery_filepath(const Config& config);

// True when an argument after the program path begins with "--export": the
// command-line export runs, no recovery question is asked and no autosave
// happens, so a crashed session's recovery file is left as it was.
bool has_export_argument(std::span<const std::string> args);

// Start-up: whether to ask the recovery question (a recovery file exists and
// no command-line export runs).
bool should_offer_recovery(const Config& config);

// Start-up, once, after config.ini is read: decides who owns the recovery
// file. The session owns it (autosave writes it, a clean exit removes it)
// only when no file is there, or once the user has answered the question
// about the one that is. Returns true when a file from an earlier session
// must be offered: the caller then calls `begin_recovery_question` and queues
// the question with `open_recovery_file` as its callback. A command-line
// export never owns it.
bool start_recovery(Config& config);

// The autosave step of the frame: when the interval has passed since the
// last autosave, writes the current project to the recovery file. Nothing
// while the interval is 0 or less, while the question is open, during a
// command-line export, or while the session does not own the file.
void check_recovery(Config& config, const Recovery_Ops& ops);

// Opening the question pauses autosave until it is answered.
void begin_recovery_question(Config& config);
// The question's button callback: "Load" opens the recovery file as a
// project with unsaved changes under the path of the project it was written
// from (never the recovery file's own), and keeps the file
// at exit until the project is saved (`recovered_project_saved`); a missing
// file only clears the path; a file
// that fails to load is moved aside (FAILED_RECOVERY_FILE_NAME, logged) so
// that the next autosave cannot replace it. Every answer resumes autosave and
// makes the session the file's owner (unless a failed file could not be
// moved: it is then left alone, never written or removed).
void open_recovery_file(Config& config, const Recovery_Ops& ops, int button);

// The project loaded from the recovery file was saved to a project file:
// the recovery file is no longer its only copy.
void recovered_project_saved(Config& config);

// A quit signal (SIGTERM, SIGINT, SIGHUP) has nobody to answer the
// unsaved-changes question: the current project is written to the recovery
// file at once, and the file stays at exit, so the next start offers it.
// Nothing when the session does not own the file (it belongs to an earlier
// session and is still to be offered) or during a command-line export.
// False when the work could not be kept.
bool keep_unsaved_work_for_recovery(Config& config, const Recovery_Ops& ops);

// Clean exit: deletes the recovery file (logs "Removing <path>") when the
// session owns it; a file it never offered stays for the next start, and so
// does one whose recovered project was never saved, or that holds the
// unsaved work of a session ended by a signal (logged).
void remove_recovery_file(const Config& config);

} // namespace app
