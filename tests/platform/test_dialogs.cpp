/*
 * Drives the platform's file dialogs and message boxes with no user present. File dialogs run
 * against a scripted backend that records requests and hands out prepared answers, against a shell
 * script that takes zenity's place on PATH, or with no backend. Message boxes are checked through
 * their return values and log lines. The backend, PATH, message box mode and program arguments
 * belong to the whole process, so what a test installs affects the tests after it; the fixtures
 * therefore undo their changes in TearDown, and the last test puts the arguments back.
 */
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

// Labels and patterns alternate, so these two strings are one filter, with index 0.
const std::vector<std::string> PROJECT_FILTERS = {"Project Files (*.mrv)", "*.mrv"};

// The backend works on the fixture's script, so TearDown replaces it before that member is
// destroyed. A test queues its answers before calling file_dialog and reads the recorded requests
// afterwards.
struct Scripted_Dialog_Test : testing::Test {
    platform::Scripted_File_Dialog script;
    void SetUp() override { platform::set_file_dialog_backend(platform::scripted_file_dialog_backend(script)); }
    void TearDown() override { platform::set_file_dialog_backend({}); }
};

TEST_F(Scripted_Dialog_Test, SaveDialogPassesItsRequestAndAddsTheExtension) {
    script.answers.push_back({"/home/u/scene", true, -1});
    // No filter has index -5, so the 0 expected below shows that file_dialog wrote the value.
    int filter = -5;
    platform::File_Dialog_Result r = platform::file_dialog("Save Project File", "/home/u", "untitled.mrv", ".mrv",
                                                           PROJECT_FILTERS, &filter, platform::File_Dialog_Mode::Save);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, "/home/u/scene.mrv");
    EXPECT_EQ(filter, 0);
    // Stops the test if nothing was recorded, because requests[0] is read next.
    ASSERT_EQ(script.requests.size(), 1u);
    const platform::File_Dialog_Request& q = script.requests[0];
    EXPECT_EQ(q.title, "Save Project File");
    EXPECT_EQ(q.initial_directory, "/home/u");
    EXPECT_EQ(q.initial_file_name, "untitled.mrv");
    EXPECT_EQ(q.default_extension, ".mrv");
    EXPECT_EQ(q.filters, PROJECT_FILTERS);
    EXPECT_EQ(q.mode, platform::File_Dialog_Mode::Save);
}

TEST_F(Scripted_Dialog_Test, AnExistingFileUnderTheFinalNameIsAskedAbout) {
    char pattern[] = "/tmp/mv_dialog_XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string existing = dir + "/scene.mrv";
    std::vector<uint8_t> data = {'k', 'e', 'e', 'p'};
    // The dialog only picks a path, even after a "yes". These bytes are read back at the end to
    // show that no step touched the file.
    ASSERT_TRUE(platform::write_file_atomic(existing, data));
    auto save = [&] {
        return platform::file_dialog("Save Project File", dir, "untitled.mrv", ".mrv", PROJECT_FILTERS, nullptr,
                                     platform::File_Dialog_Mode::Save);
    };

    // "scene" becomes scene.mrv, which exists: asked, and "yes" replaces it.
    script.answers.push_back({dir + "/scene", true, -1});
    script.overwrite_answers.push_back(true);
    platform::File_Dialog_Result r = save();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, existing);
    EXPECT_EQ(script.overwrite_questions, std::vector<std::string>{existing});

    // "No" shows the dialog again at the refused name; the second choice is new.
    script.overwrite_questions.clear();
    // The script's records pile up over calls; without clearing them, the count of 2 and
    // requests[1] below would include the first save.
    script.requests.clear();
    script.answers.push_back({dir + "/scene", true, -1});
    script.answers.push_back({dir + "/other", true, -1});
    script.overwrite_answers.push_back(false);
    r = save();
    EXPECT_EQ(r.path, dir + "/other.mrv");
    EXPECT_EQ(script.overwrite_questions, std::vector<std::string>{existing});
    ASSERT_EQ(script.requests.size(), 2u);
    // The second request opens at the refused path, split into folder and name with the extension
    // already added, and no longer at "untitled.mrv".
    EXPECT_EQ(script.requests[1].initial_directory, dir);
    EXPECT_EQ(script.requests[1].initial_file_name, "scene.mrv");

    // "No", then cancel: nothing is chosen.
    script.overwrite_questions.clear();
    // Only one answer is queued, so the dialog shown again after the "no" finds none left, which
    // counts as a cancel.
    script.answers.push_back({dir + "/scene", true, -1});
    script.overwrite_answers.push_back(false);
    EXPECT_FALSE(save().ok);

    // A name typed with its extension was confirmed by the dialog itself; a
    // new name needs no question.
    script.overwrite_questions.clear();
    script.answers.push_back({existing, true, -1});
    script.answers.push_back({dir + "/fresh", true, -1});
    EXPECT_EQ(save().path, existing);
    EXPECT_EQ(save().path, dir + "/fresh.mrv");
    EXPECT_TRUE(script.overwrite_questions.empty());

    // A backend that cannot ask cancels rather than overwrite unasked.
    platform::File_Dialog_Backend mute = platform::scripted_file_dialog_backend(script);
    // Only the question is taken away. The dialog still answers "scene", so the cancel comes from
    // being unable to ask about scene.mrv.
    mute.confirm_overwrite = nullptr;
    platform::set_file_dialog_backend(mute);
    script.answers.push_back({dir + "/scene", true, -1});
    EXPECT_FALSE(save().ok);
    std::string content;
    ASSERT_TRUE(platform::read_entire_file(existing, content));
    EXPECT_EQ(content, "keep");
    std::filesystem::remove_all(dir);
}

// A stand-in for zenity on PATH. Each call appends its arguments to
// <dir>/calls (one per line, then "."); the first file selection answers
// "<dir>/scene", later ones cancel; the question answers with the exit code
// in <dir>/answer.
struct Fake_Zenity : testing::Test {
    std::string dir;
    std::string saved_path;
    void SetUp() override {
        char pattern[] = "/tmp/mv_zenity_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The temporary stream closes at the end of the statement, so the script is complete
        // before it is run. The script finds its folder from $0, and leaves the file "chosen"
        // there to know that a selection was already answered. Any other kind of call ends with
        // code 5.
        std::ofstream(dir + "/zenity") << "#!/bin/sh\n"
                                          "dir=$(dirname \"$0\")\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$dir/calls\"; done\n"
                                          "echo . >> \"$dir/calls\"\n"
                                          "case \"$1\" in\n"
                                          "--file-selection) [ -e \"$dir/chosen\" ] && exit 1\n"
                                          "  touch \"$dir/chosen\"; printf '%s\\n' \"$dir/scene\"; exit 0 ;;\n"
                                          "--question) exit $(cat \"$dir/answer\") ;;\n"
                                          "esac\n"
                                          "exit 5\n";
        // Without the execute bit the search through PATH would pass over the file.
        chmod((dir + "/zenity").c_str(), 0755);
        // Copied into a string, since setenv may invalidate what getenv returned. An unset PATH
        // becomes an empty string, because a std::string must not be built from null.
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        // The folder goes first so that this script wins over an installed zenity. The old PATH
        // stays behind it because the script itself needs dirname, touch and cat.
        setenv("PATH", (dir + ":" + saved_path).c_str(), 1);
        platform::set_file_dialog_backend(platform::zenity_file_dialog_backend());
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        platform::set_file_dialog_backend({});
        std::filesystem::remove_all(dir);
    }
    // The calls' first arguments and the question's text, in order.
    std::vector<std::string> calls() const {
        std::string text;
        EXPECT_TRUE(platform::read_entire_file(dir + "/calls", text));
        std::vector<std::string> out;
        // True while the next line is a call's first argument; the "." that closes a call sets it
        // again.
        bool first = true;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line == ".") {
                first = true;
                continue;
            }
            // A call with --file-selection, some other option and --filename=/d/x leaves two
            // entries, so the expected lists don't depend on the remaining options.
            if (first || line.starts_with("--text=") || line.starts_with("--filename=")) out.push_back(line);
            first = false;
        }
        return out;
    }
};

TEST_F(Fake_Zenity, TheSecondQuestionNamesTheFinalFile) {
    std::vector<uint8_t> data = {'o', 'l', 'd'};
    // The script answers "scene" without the extension, so the clash with this file appears only
    // once ".mrv" has been added.
    ASSERT_TRUE(platform::write_file_atomic(dir + "/scene.mrv", data));
    const std::string question = "--text=A file named \"scene.mrv\" already exists. Do you want to replace it?";
    struct Case {
        int answer; // the question's exit code: 0 replace, 1 cancel
        bool ok;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, true, {"--file-selection", "--filename=" + dir + "/untitled.mrv", "--question", question}},
        // "No" shows the file selection again at the refused name.
        {1, false,
         {"--file-selection", "--filename=" + dir + "/untitled.mrv", "--question", question, "--file-selection",
          "--filename=" + dir + "/scene.mrv"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        // The script appends to "calls" and keeps "chosen" between runs. Left in place, they would
        // mix the first case's calls into the second and cancel its first selection.
        std::filesystem::remove(dir + "/calls");
        std::filesystem::remove(dir + "/chosen");
        std::ofstream(dir + "/answer") << k.answer;
        platform::File_Dialog_Result r = platform::file_dialog("Save Project File", dir, "untitled.mrv", ".mrv",
                                                               PROJECT_FILTERS, nullptr, platform::File_Dialog_Mode::Save);
        EXPECT_EQ(r.ok, k.ok);
        // With answer 1 the path goes from "scene" to scene.mrv, is refused, and the second
        // selection cancels because "chosen" exists, so the result is empty.
        EXPECT_EQ(r.path, k.ok ? dir + "/scene.mrv" : "");
        EXPECT_EQ(calls(), k.calls);
    }
}

// A dialog nobody answers (its process never ends, and shrugs SIGTERM off)
// holds the main thread, but not against a quit signal: the wait runs the
// tick meanwhile, and SIGTERM ends the dialog's process and its helpers
// within moments, as a cancel; no dialog opens after it.
TEST_F(Fake_Zenity, AQuitSignalEndsADialogThatNeverAnswers) {
    // In this style the child process runs the test binary afresh, up to the statement below,
    // instead of continuing from a fork. That suits a body which starts a thread and installs
    // signal handlers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Overwriting keeps the file's execute bit. The background sleep inherits the ignored SIGTERM,
    // so neither process ends by that signal. The ids are written under another name and then
    // moved, so whoever sees "pids" finds both numbers in it.
    std::ofstream(dir + "/zenity") << "#!/bin/sh\n"
                                      "trap '' TERM\n"
                                      "sleep 1000 &\n"
                                      "echo \"$$ $!\" > \"$(dirname \"$0\")/pids.tmp\"\n"
                                      "mv \"$(dirname \"$0\")/pids.tmp\" \"$(dirname \"$0\")/pids\"\n"
                                      "while :; do sleep 0.05; done\n";
    // The handlers, the tick and the SIGTERM stay within the child, which reports through its exit
    // code: 0 only if every condition in the _exit line holds. The figures printed to stderr tell
    // which one failed.
    EXPECT_EXIT(
        {
            platform::install_quit_signal_handlers();
            static std::atomic<int> ticks{0};
            platform::set_dialog_wait_tick([](void*) { ticks++; }, nullptr);
            std::thread signaller([this] {
                while (!std::filesystem::exists(dir + "/pids")) platform::sleep_ms(10);
                // The ids exist by now, so the script already ignores SIGTERM and the dialog is
                // open. The delay leaves time for the two ticks required below.
                platform::sleep_ms(300); // a few ticks first
                ::kill(::getpid(), SIGTERM);
            });
            const int64_t start = platform::monotonic_ns();
            const platform::File_Dialog_Result r = platform::file_dialog(
                "Save Project File", dir, "untitled.mrv", ".mrv", PROJECT_FILTERS, nullptr, platform::File_Dialog_Mode::Save);
            const double seconds = double(platform::monotonic_ns() - start) * 1e-9;
            signaller.join();
            std::string text;
            platform::read_entire_file(dir + "/pids", text);
            const pid_t shell = pid_t(std::atoi(text.c_str()));
            const pid_t helper = pid_t(std::atoi(text.c_str() + text.find(' ')));
            // Ended: no such process, or one that only waits to be reaped
            // (the helper's new parent may be slow to do it).
            auto ended = [](pid_t pid) {
                // atoi gives 0 for unreadable text, and kill treats 0 and negative ids as process
                // groups. Counting them as not ended makes the test fail instead of passing
                // without a process to look at.
                if (pid <= 0) return false;
                // Signal 0 delivers nothing and only checks that the process can be signalled.
                if (::kill(pid, 0) != 0) return true;
                std::string stat;
                platform::read_entire_file("/proc/" + std::to_string(pid) + "/stat", stat);
                // The command name stands in parentheses and may itself contain spaces or a ')',
                // so the search runs from the end. In "123 (sh) Z 1" the last ')' is at 7 and the
                // state letter at 9.
                const size_t close = stat.rfind(')');
                return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
            };
            platform::sleep_ms(100);
            const bool gone = ended(shell) && ended(helper);
            const bool again = platform::file_dialog("Open", dir, "", "", {}, nullptr, platform::File_Dialog_Mode::Open).ok;
            std::fprintf(stderr, "ok %d, %.2f s, %d ticks, gone %d, again %d\n", int(r.ok), seconds, ticks.load(),
                         int(gone), int(again));
            _exit(!r.ok && r.path.empty() && seconds < 20 && ticks.load() >= 2 && gone && !again ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The index counts label and pattern pairs, not strings: "*.exr" is string 3 of the list, in the
// second pair, hence 1. The queued answer carries -1, so the index comes from the path's
// extension.
TEST_F(Scripted_Dialog_Test, SelectedFilterFollowsTheChosenFile) {
    std::vector<std::string> filters = {"Images", "*.png;*.jpg", "EXR", "*.exr"};
    script.answers.push_back({"/x/a.exr", true, -1});
    int filter = -1;
    platform::File_Dialog_Result r =
        platform::file_dialog("Open", "", "", "", filters, &filter, platform::File_Dialog_Mode::Open);
    EXPECT_EQ(r.path, "/x/a.exr");
    EXPECT_EQ(filter, 1);
    // Opening never adds an extension.
    script.answers.push_back({"/x/noext", true, -1});
    EXPECT_EQ(platform::file_dialog("Open", "", "", ".png", filters, nullptr, platform::File_Dialog_Mode::Open).path,
              "/x/noext");
}

TEST_F(Scripted_Dialog_Test, CancelGivesAnEmptyPath) {
    int filter = -5;
    // No answer is queued, which the scripted backend treats as the user cancelling.
    platform::File_Dialog_Result r = platform::file_dialog("Open Project File", "", "", ".mrv", PROJECT_FILTERS, &filter,
                                                           platform::File_Dialog_Mode::Open);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.path, "");
    EXPECT_EQ(filter, 0); // set even when the dialog is cancelled
    int none = 5;
    platform::file_dialog("Open", "", "", "", {}, &none, platform::File_Dialog_Mode::Open);
    // Without filters there is no index to give, so the 5 is overwritten with -1.
    EXPECT_EQ(none, -1);
    EXPECT_FALSE(platform::file_dialog("Bad", "", "", "", {}, nullptr, platform::File_Dialog_Mode(7)).ok);
    EXPECT_EQ(script.requests.size(), 2u); // the bad mode never reached the backend
}

TEST(File_Dialog, NoBackendCancelsWithALogLine) {
    // Set here as well, so the result doesn't depend on which tests ran before.
    platform::set_file_dialog_backend({});
    test_support::Log_Capture capture;
    EXPECT_FALSE(platform::file_dialog("Open", "", "", "", {}, nullptr, platform::File_Dialog_Mode::Open).ok);
    EXPECT_TRUE(capture.contains("no file dialog available: 'Open' cancelled"));
}

TEST(File_Dialog, ZenityFilterForm) {
    // Zenity expects the name, a bar, then patterns separated by spaces, so the semicolon in
    // "*.png;*.jpg" has to become a space.
    EXPECT_EQ(platform::zenity_filter_argument("Project Files (*.mrv)", "*.mrv"), "Project Files (*.mrv) | *.mrv");
    EXPECT_EQ(platform::zenity_filter_argument("Images", "*.png;*.jpg"), "Images | *.png *.jpg");
}

TEST(Message_Box, NonInteractiveAnswersWithoutBlocking) {
    // Set before the first box, since an interactive one would wait for somebody to answer.
    platform::set_message_box_mode(platform::Message_Box_Mode::Non_Interactive);
    test_support::Log_Capture capture;
    EXPECT_EQ(platform::message_box("Warning", "Integrated graphics detected", platform::Message_Box_Type::Yes_No),
              platform::Message_Box_Result::Yes);
    // The escapes are the two UTF-8 bytes of one accented letter, which must reach the log
    // unchanged.
    EXPECT_EQ(platform::message_box("T\xc3\xa9", "caf\xc3\xa9", platform::Message_Box_Type::Ok),
              platform::Message_Box_Result::Ok);
    // A type outside the enum's range gives None, but the box is still logged, as the third
    // message shows.
    EXPECT_EQ(platform::message_box("T", "m", platform::Message_Box_Type(5)), platform::Message_Box_Result::None);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"[MESSAGE BOX] Warning - Integrated graphics detected",
                                                            "[MESSAGE BOX] T\xc3\xa9 - caf\xc3\xa9",
                                                            "[MESSAGE BOX] T - m"}));
}

TEST(Message_Box, AutoModeIsBatchForExportArguments) {
    // set_args replaces the arguments for the whole process, so they are copied here and put back
    // at the end.
    std::vector<std::string> saved = platform::get_args();
    // argv needs pointers to writable characters, which named strings provide and literals don't.
    std::string a0 = "mirevale", a1 = "--export-image", a2 = "/out";
    char* argv[] = {a0.data(), a1.data(), a2.data()};
    platform::set_args(3, argv);
    platform::set_message_box_mode(platform::Message_Box_Mode::Auto);
    EXPECT_FALSE(platform::message_box_is_interactive());
    // An explicit mode outweighs the arguments: --export-image is still set here, yet the box
    // counts as interactive.
    platform::set_message_box_mode(platform::Message_Box_Mode::Interactive);
    EXPECT_TRUE(platform::message_box_is_interactive());
    // Leaves the process in the mode that doesn't block, for tests that run later.
    platform::set_message_box_mode(platform::Message_Box_Mode::Non_Interactive);
    // These pointers refer into saved, which must stay alive and unchanged until set_args has
    // returned.
    std::vector<char*> back;
    for (std::string& s : saved) back.push_back(s.data());
    platform::set_args(int(back.size()), back.data());
}

} // namespace
