// Process start to the first full frame of the demo map: the program with
// its main window beside the bare map window (the reference), each started
// as a new process for a new user (no saved settings) on the offscreen
// platform, one after the other in each iteration. The programs mark the
// first full frame in their start-up trace; the time is taken when that
// line arrives, then the program is ended.
// Goal: the main window within 1.3 times the bare window, and under a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A new empty folder of mode 0700: Qt takes a runtime folder only with
// that mode, and falls back to a shared one otherwise, where the program
// finds an instance running elsewhere on the machine and hands over to it.
void MakePrivateFolder(const std::string& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

// Starts the program with its trace on and waits for the "first frame"
// line; the seconds it took, negative when the program ended before. The
// home and the runtime folder are new for each start.
double StartToFirstFrame(const char* program, const std::string& base) {
    const std::string home = base + "/home", runtime = base + "/runtime";
    MakePrivateFolder(home);
    MakePrivateFolder(runtime);
    int out[2];
    if (pipe(out) != 0) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("HOME=", 0) == 0 || s.rfind("QT_", 0) == 0 || s.rfind("XDG_", 0) == 0) continue;
        env.push_back(s);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QT_LOGGING_RULES=brakon.startup.debug=true");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    double seconds = -1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.find("first frame") != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    // Drain what the closing program still writes, then reap it.
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

// Each iteration starts the main window, then the bare map window; the
// iteration time is the main window's.
void BM_StartToFirstFrame_MainWindow(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brakon-bench-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string base = pattern;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        const double main = StartToFirstFrame(BRAKON_PROGRAM, base);
        const double reference = main < 0 ? -1 : StartToFirstFrame(BRAKON_BARE_PROGRAM, base);
        if (main < 0 || reference < 0) {
            state.SkipWithError("the program ended before its first frame");
            break;
        }
        ours += main;
        bare += reference;
        state.SetIterationTime(main);
    }
    std::filesystem::remove_all(base);
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["bare_window_ms"] = 1000 * bare / n;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}

} // namespace

BENCHMARK(BM_StartToFirstFrame_MainWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
