// The out-of-line parts of the scripted-program fixture: the launch, and
// reading back its dumps and screenshots (the PNG reader is compiled here
// once, not in every test file of the binary).
#include "scripted_program.h"

#include <csignal>

#include "logging/logging.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace scripted_program {

// Launches the program as a child process steered by a JSON script and brings back what it left
// behind. The launch writes the script into the test's folder and names it in the child's
// environment; finishing reaps the child and reads its stderr from that folder. The remaining
// methods wait for or decode files the child writes. A child can be reaped only once, so a pid
// from start goes to finish a single time.
Scripted_Program::Run Scripted_Program::run(json script, std::vector<std::string> args) {
    return finish(start(std::move(script), std::move(args)));
}

pid_t Scripted_Program::start(json script, std::vector<std::string> args) {
    script["app_folder"] = folder;
    // The viewport's simulation is not what these runs look at, and its
    // frames are slow under a software renderer.
    if (!script.contains("simulate")) script["simulate"] = false;
    std::string script_path = path("script.json");
    std::string text = script.dump(1);
    EXPECT_TRUE(platform::write_file_atomic(script_path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
    std::string exe = MV_MIREVALE_EXE;
    args.insert(args.begin(), exe);
    std::vector<std::string> env_text;
    // A script variable inherited from the test's own environment is dropped, so the child finds
    // only the one added below.
    for (char** e = environ; *e; e++)
        if (!std::string_view(*e).starts_with(app::TEST_SCRIPT_VARIABLE)) env_text.emplace_back(*e);
    env_text.push_back(std::string(app::TEST_SCRIPT_VARIABLE) + "=" + script_path);
    std::vector<char*> envp, argv;
    // The pointers refer into the strings, so they are taken only once the vector is complete; a
    // later insertion could move the strings and leave them dangling.
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string err_path = path("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns its error number directly, so zero is success and the pid counts only
    // then.
    int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    return spawned == 0 ? pid : -1;
}

Scripted_Program::Run Scripted_Program::finish(pid_t pid, int64_t limit_ms) {
    Run result;
    // A failed start hands over -1, which waitpid would take as any child; the result keeps exit
    // code -1 and no text.
    if (pid <= 0) return result;
    int status = 0;
    if (limit_ms < 0) {
        // No time limit here: a run that hangs is ended by CTest's timeout.
        ::waitpid(pid, &status, 0);
    } else {
        // Milliseconds become nanoseconds: a limit of 60'000 ends 60,000,000,000 ns from now. A
        // limit of 0 still polls at least once, then kills a child that is still running.
        const int64_t end = platform::monotonic_ns() + limit_ms * 1'000'000;
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (platform::monotonic_ns() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "still running after " << limit_ms << " ms";
                break;
            }
            platform::sleep_ms(20);
        }
    }
    // A child ended by a signal has no exit status and reports -1, which differs from every normal
    // exit code (0 to 255).
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    platform::read_entire_file(path("stderr.txt"), result.stderr_text);
    return result;
}

bool Scripted_Program::wait_for_file(const std::string& file, int64_t limit_ms) {
    const int64_t end = platform::monotonic_ns() + limit_ms * 1'000'000;
    while (!platform::file_exists(file)) {
        if (platform::monotonic_ns() > end) return false;
        platform::sleep_ms(20);
    }
    return true;
}

std::vector<std::string> Scripted_Program::log_lines() {
    std::vector<std::string> lines;
    std::error_code error;
    // With the error code passed, a missing log folder yields no entries instead of an exception.
    // Files come in no set order, so lines are in sequence only within one file.
    for (const fs::directory_entry& e : fs::directory_iterator(path("log"), error)) {
        std::string bytes;
        if (!platform::read_entire_file(e.path().string(), bytes)) continue;
        logging::decode_log_file({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, lines);
    }
    return lines;
}

json Scripted_Program::dump(std::string_view name) {
    std::string text;
    if (!platform::read_entire_file(path(name), text)) {
        ADD_FAILURE() << "no dump " << name;
        return json::object();
    }
    // Malformed text gives a discarded value instead of throwing.
    return json::parse(text, nullptr, false);
}
Picture Scripted_Program::picture(std::string_view name) {
    Picture p;
    int channels = 0;
    // Asking for four channels makes every pixel four bytes whatever the file holds, the stride
    // Picture::at relies on.
    unsigned char* pixels = stbi_load(path(name).c_str(), &p.w, &p.h, &channels, 4);
    if (!pixels) {
        ADD_FAILURE() << "no screenshot " << name;
        return p;
    }
    p.rgba.assign(pixels, pixels + size_t(p.w) * size_t(p.h) * 4);
    stbi_image_free(pixels);
    return p;
}

} // namespace scripted_program
