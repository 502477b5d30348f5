// Process start to the first full frame of the demo map: the program with
// its main window beside the bare map window (the reference), each started
// as a new process for a new user (no saved settings) on the offscreen
// platform. The programs mark the first full frame in their start-up trace;
// the time is taken when that line arrives, then the program is ended.
// Goal: the main window within 1.3 times the bare window, and under a second.
#include <benchmark/benchmark.h>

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

// Starts the program with its trace on and waits for the "first frame"
// line; the seconds it took, negative when the program ended before.
double StartToFirstFrame(const char* program, const std::string& home) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    int out[2];
    if (pipe(out) != 0) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("HOME=", 0) == 0 || s.rfind("QT_", 0) == 0 || s.rfind("XDG_", 0) == 0) continue;
        env.push_back(s);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + home);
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

void Run(benchmark::State& state, const char* program) {
    const std::string home = (std::filesystem::temp_directory_path() /
                              ("brakon-bench-startup-" + std::to_string(getpid())))
                                 .string();
    for (auto _ : state) {
        const double seconds = StartToFirstFrame(program, home);
        if (seconds < 0) {
            state.SkipWithError("the program ended before its first frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(home);
}

void BM_StartToFirstFrame_MainWindow(benchmark::State& state) { Run(state, BRAKON_PROGRAM); }
void BM_StartToFirstFrame_BareMapWindow(benchmark::State& state) { Run(state, BRAKON_BARE_PROGRAM); }

} // namespace

BENCHMARK(BM_StartToFirstFrame_BareMapWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstFrame_MainWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
