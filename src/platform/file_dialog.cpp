/*
 * Shows one open or save dialog at a time through a replaceable backend: two procedures and a data
 * pointer. file_dialog picks the default backend on first use if none was set, passes it a
 * request, completes the returned path and works out which filter it belongs to. The zenity
 * backend runs an external program and reads its output and exit code, while the scripted one
 * replays prepared answers and records the questions. The backend, the open flag and the wait tick
 * are plain globals that nothing here locks.
 */
#include "platform/platform.h"

#include "base/context.h"

namespace platform {

namespace {

File_Dialog_Backend g_backend;
// Kept apart from g_backend because a backend without a procedure is a valid state: it means that
// no dialog is available, and the default is not looked up again.
bool g_backend_set = false;
// Set while the backend works. The wait tick runs within that time, so a tick that calls
// file_dialog again is refused instead of opening a second dialog.
bool g_dialog_open = false;
void (*g_wait_tick)(void*) = nullptr;
void* g_wait_tick_data = nullptr;

// How long the dialog's process may take to go after SIGTERM.
constexpr int64_t DIALOG_END_GRACE_MS = 500;

// Runs a dialog's process to its end, or until a quit signal ends it (it
// then counts as cancelled: Failed). It leads a session of its own, so
// ending it ends the helpers it started too.
Wait_Result run_dialog_process(std::span<const std::string> argv, int* code, std::string* out) {
    Process p;
    Spawn_Options options;
    // The replace question needs no output, as its answer is the exit code alone.
    options.capture_stdout = out != nullptr;
    options.new_session = true;
    if (!process_spawn(argv, options, p)) return Wait_Result::Failed;
    // Each wait is bounded, so the quit signal and the tick get their turn while the dialog stays
    // open. Any result but Timed_Out is final.
    for (;;) {
        const Wait_Result w = process_wait(p, DIALOG_WAIT_TICK_MS, code, out);
        if (w != Wait_Result::Timed_Out) return w;
        if (quit_signal_received() != 0) {
            LOG_INFO("A quit signal closed the file dialog");
            process_end_group(p, DIALOG_END_GRACE_MS);
            return Wait_Result::Failed;
        }
        if (g_wait_tick) g_wait_tick(g_wait_tick_data);
    }
}

// "*.png;*.jpg" -> "*.png *.jpg"
std::string patterns_for_zenity(std::string_view pattern) {
    std::string out;
    for (char c : pattern) out += c == ';' ? ' ' : c;
    return out;
}

// Looks at the last path component only, so "/a.b/shot" has no extension. A leading dot does not
// count either: ".profile" has none, while "shot." has one.
bool has_extension(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0;
}

// Whether `path` matches one of the patterns of a filter ("*.mrv;*.x").
bool matches_filter(std::string_view path, std::string_view patterns) {
    while (!patterns.empty()) {
        size_t semi = patterns.find(';');
        std::string_view p = patterns.substr(0, semi);
        patterns = semi == std::string_view::npos ? std::string_view() : patterns.substr(semi + 1);
        if (p == "*" || p == "*.*") return true;
        // Only a leading star is a wildcard; the rest is compared as a literal, case-sensitive
        // ending. "*.png" matches "a.png" but not "a.PNG", and a pattern without a star matches
        // nothing.
        if (p.starts_with("*") && path.ends_with(p.substr(1))) return true;
    }
    return false;
}

File_Dialog_Result zenity_proc(const File_Dialog_Request& r, void*) {
    File_Dialog_Result result;
    std::string zenity = find_program("zenity");
    if (zenity.empty()) {
        LOG_WARN("no file dialog available (zenity not found): '%s' cancelled", r.title.c_str());
        return result;
    }
    std::vector<std::string> argv = {zenity, "--file-selection", "--title=" + r.title};
    if (r.mode == File_Dialog_Mode::Save) {
        argv.push_back("--save");
        argv.push_back("--confirm-overwrite");
    }
    // zenity takes folder and name as one argument: "/tmp" and "a.png" give "/tmp/a.png". With no
    // name the result is "/tmp/", where the final slash marks a folder to start in rather than a
    // file to preselect.
    std::string start = r.initial_directory;
    if (!start.empty() && !start.ends_with("/")) start += "/";
    start += r.initial_file_name;
    if (!start.empty()) argv.push_back("--filename=" + start);
    // Filters come in pairs of description and pattern. The bound i + 1 drops an unpaired last
    // entry: with 5 strings, only i = 0 and i = 2 are used.
    for (size_t i = 0; i + 1 < r.filters.size(); i += 2)
        argv.push_back("--file-filter=" + zenity_filter_argument(r.filters[i], r.filters[i + 1]));

    std::string out;
    int code = -1;
    Wait_Result w = run_dialog_process(argv, &code, &out);
    // zenity exits with 0 only when the user accepts, so whatever a cancelled or failed run
    // printed is ignored.
    if (w != Wait_Result::Exited || code != 0) return result;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '\0')) out.pop_back();
    if (out.empty()) return result;
    result.path = out;
    result.ok = true;
    return result;
}

// A missing zenity, a failed start, a quit signal and any exit code but 0 all count as "No", so a
// file is replaced only after an explicit yes.
bool zenity_overwrite_proc(std::string_view title, const std::string& path, void*) {
    std::string zenity = find_program("zenity");
    if (zenity.empty()) return false;
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // --no-markup: the name is shown as it is, whatever characters it holds.
    std::vector<std::string> argv = {zenity,
                                     "--question",
                                     "--no-markup",
                                     "--title=" + std::string(title),
                                     "--text=A file named \"" + name +
                                         "\" already exists. Do you want to replace it?",
                                     "--ok-label=Replace",
                                     "--cancel-label=Cancel"};
    int code = -1;
    return run_dialog_process(argv, &code, nullptr) == Wait_Result::Exited && code == 0;
}

// Takes answers from the front, in order. The request is recorded before the check for answers, so
// it is kept even when the script has run out and the dialog counts as cancelled.
File_Dialog_Result scripted_proc(const File_Dialog_Request& r, void* data) {
    auto& s = *static_cast<Scripted_File_Dialog*>(data);
    s.requests.push_back(r);
    if (s.answers.empty()) return {};
    File_Dialog_Result a = s.answers.front();
    s.answers.erase(s.answers.begin());
    return a;
}

bool scripted_overwrite_proc(std::string_view, const std::string& path, void* data) {
    auto& s = *static_cast<Scripted_File_Dialog*>(data);
    s.overwrite_questions.push_back(path);
    if (s.overwrite_answers.empty()) return false;
    bool yes = s.overwrite_answers.front();
    s.overwrite_answers.erase(s.overwrite_answers.begin());
    return yes;
}

} // namespace

// "Images" and "*.png;*.jpg" give "Images | *.png *.jpg", the form zenity expects after
// --file-filter=.
std::string zenity_filter_argument(std::string_view description, std::string_view pattern) {
    return std::string(description) + " | " + patterns_for_zenity(pattern);
}

File_Dialog_Backend zenity_file_dialog_backend() { return {zenity_proc, zenity_overwrite_proc, nullptr}; }

File_Dialog_Backend default_file_dialog_backend() {
    if (!find_program("zenity").empty()) return zenity_file_dialog_backend();
    return {};
}

void set_dialog_wait_tick(void (*tick)(void* data), void* data) {
    g_wait_tick = tick;
    g_wait_tick_data = data;
}

void set_file_dialog_backend(File_Dialog_Backend backend) {
    g_backend = backend;
    g_backend_set = true;
}

// The backend holds a pointer to the script, not a copy, so the script must outlive its use as the
// backend.
File_Dialog_Backend scripted_file_dialog_backend(Scripted_File_Dialog& script) {
    return {scripted_proc, scripted_overwrite_proc, &script};
}

File_Dialog_Result file_dialog(std::string_view title, std::string_view initial_directory,
                               std::string_view initial_file_name, std::string_view default_extension,
                               std::span<const std::string> filters, int* selected_filter, File_Dialog_Mode mode) {
    bool has_filters = filters.size() >= 2;
    // Written before the early returns, so the caller's index is set even when no dialog opens: 0
    // for the first filter, -1 when there is not one full pair.
    if (selected_filter) *selected_filter = has_filters ? 0 : -1;
    if (mode != File_Dialog_Mode::Open && mode != File_Dialog_Mode::Save) return {};
    if (g_dialog_open) {
        LOG_WARN("a file dialog is already open: '%.*s' refused", int(title.size()), title.data());
        return {};
    }
    // The program is ending as a signal asked: nobody is there to answer.
    if (quit_signal_received() != 0) {
        LOG_INFO("the program is quitting: '%.*s' cancelled", int(title.size()), title.data());
        return {{}, false, has_filters ? 0 : -1};
    }
    if (!g_backend_set) set_file_dialog_backend(default_file_dialog_backend());
    if (!g_backend.procedure) {
        LOG_INFO("no file dialog available: '%.*s' cancelled", int(title.size()), title.data());
        return {};
    }

    File_Dialog_Request request;
    request.title = title;
    request.initial_directory = initial_directory;
    request.initial_file_name = initial_file_name;
    request.default_extension = default_extension;
    request.filters.assign(filters.begin(), filters.end());
    request.mode = mode;

    g_dialog_open = true;
    File_Dialog_Result r;
    // Goes round again only after a "No" to replacing a file; the other outcomes leave the loop.
    for (;;) {
        r = g_backend.procedure(request, g_backend.data);
        if (!r.ok || r.path.empty()) break;
        if (mode != File_Dialog_Mode::Save || default_extension.empty() || has_extension(r.path)) break;
        // Like the desktop dialogs: a saved name without extension gets the
        // default one. The dialog asked about the name as typed, so a file
        // that the final name would replace is asked about here.
        if (!default_extension.starts_with(".")) r.path += '.';
        // "png" and ".png" both turn "/tmp/shot" into "/tmp/shot.png".
        r.path += default_extension;
        if (!file_exists(r.path)) break;
        if (!g_backend.confirm_overwrite) {
            LOG_WARN("'%s' exists and cannot be confirmed here: '%.*s' cancelled", r.path.c_str(), int(title.size()),
                     title.data());
            r = {};
            break;
        }
        if (g_backend.confirm_overwrite(title, r.path, g_backend.data)) break;
        // A quit signal that ends the question also comes back as "No". Without this check the
        // dialog would be opened again while the program is quitting.
        if (quit_signal_received() != 0) {
            r = {};
            break;
        }
        // "No": choose again, starting at the name that was refused.
        size_t slash = r.path.rfind('/');
        // A refused "/tmp/shot.png" makes the next dialog start in "/tmp" with the name
        // "shot.png".
        request.initial_directory = slash == std::string::npos ? std::string() : r.path.substr(0, slash);
        request.initial_file_name = slash == std::string::npos ? r.path : r.path.substr(slash + 1);
    }
    g_dialog_open = false;

    if (!r.ok || r.path.empty()) {
        return {{}, false, has_filters ? (r.selected_filter >= 0 ? r.selected_filter : 0) : -1};
    }
    // A negative index means that the backend did not say which filter was chosen. The first pair
    // whose patterns fit the path wins, and the first pair also stands in when none fits. The loop
    // steps over strings, so i = 2 is filter 1.
    if (has_filters && r.selected_filter < 0) {
        r.selected_filter = 0;
        for (size_t i = 0; i + 1 < filters.size(); i += 2)
            if (matches_filter(r.path, filters[i + 1])) {
                r.selected_filter = int(i / 2);
                break;
            }
    }
    if (!has_filters) r.selected_filter = -1;
    if (selected_filter) *selected_filter = r.selected_filter;
    return r;
}

} // namespace platform
