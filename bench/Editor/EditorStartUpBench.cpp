// The editor from its start to the first drawn frame, and its resident memory once idle with the
// default project, each start a new process against one local content server. The editor reports
// both itself (TESSARY_EXIT_AFTER_FRAMES); goals: first frame under 1.5 s with a warm build (the
// second and later starts), resident memory under 300 MB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

/// Runs a program to its end with extra environment entries; its standard output and error.
std::string Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const fs::path& output, int* status, bool wait = true, pid_t* child = nullptr) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> args, envs;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        *status = -1;
        return {};
    }
    if (child != nullptr) *child = pid;
    if (!wait) return {};
    waitpid(pid, status, 0);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LocalServer {
    LocalServer(const fs::path& folder) {
        int status = 0;
        fs::create_directories(folder);
        const fs::path data = folder / "server";
        {
            std::ofstream password(folder / "password");
            password << "bench-pass\n";
        }
        Run({"/bin/sh", "-c",
             std::string("'") + TESSARY_SERVER_PROGRAM + "' add-user bench@localhost --data '" +
                     data.string() + "' < '" + (folder / "password").string() + "'"},
            {}, folder / "add-user.log", &status);
        log = folder / "server.log";
        Run({TESSARY_SERVER_PROGRAM, "--data", data.string(), "--listen", "127.0.0.1:0"}, {}, log,
            &status, false, &pid);
        const std::regex line("listening on (http://[^/]+)/tessary-server");
        for (int i = 0; i < 100 && address.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            std::smatch match;
            const std::string s = text.str();
            if (std::regex_search(s, match, line)) address = match[1];
        }
    }
    ~LocalServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = 0;
    fs::path log;
    std::string address;
};

void BM_EditorStartUp(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X server (run under xvfb-run)");
        return;
    }
    const fs::path folder =
            fs::temp_directory_path() / ("tessary-startup-bench-" + std::to_string(getpid()));
    LocalServer server(folder);
    if (server.address.empty()) {
        state.SkipWithError("the local content server did not start");
        return;
    }
    const std::vector<std::string> env = {"HOME=" + folder.string(),
                                          "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                          "XDG_DATA_HOME=" + (folder / "data").string(),
                                          "TESSARY_SERVER=" + server.address,
                                          "TESSARY_HEADLESS=1",
                                          "TESSARY_EXIT_AFTER_FRAMES=120"};
    const std::regex first("first frame after ([0-9.]+) ms");
    const std::regex memory("resident memory ([0-9.]+) MB");
    double firstSum = 0, firstBest = 1e30, memoryMax = 0;
    int runs = 0;
    for (auto _ : state) {
        int status = 0;
        const std::string out = Run({TESSARY_EDITOR_PROGRAM}, env, folder / "editor.log", &status);
        std::smatch a, b;
        if (status != 0 || !std::regex_search(out, a, first) ||
            !std::regex_search(out, b, memory)) {
            state.SkipWithError("the editor did not report its start-up");
            break;
        }
        const double ms = std::stod(a[1]);
        const double mb = std::stod(b[1]);
        state.SetIterationTime(ms / 1000.0);
        firstSum += ms;
        firstBest = std::min(firstBest, ms);
        memoryMax = std::max(memoryMax, mb);
        ++runs;
    }
    if (runs > 0) {
        state.counters["first_frame_ms_best"] = firstBest;
        state.counters["first_frame_ms_mean"] = firstSum / runs;
        state.counters["resident_MB_max"] = memoryMax;
        std::printf("RESULT editor_first_frame_ms=%.1f (best of %d starts; goal < 1500)\n",
                    firstBest, runs);
        std::printf("RESULT editor_idle_resident_MB=%.1f (after 120 frames; goal < 300)\n",
                    memoryMax);
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_EditorStartUp)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
