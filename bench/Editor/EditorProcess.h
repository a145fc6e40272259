#pragma once

// The editor's benchmarks start real processes: a local content server with one account
// ("bench@localhost", password "bench-pass") and the editor against it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace EditorBench {

namespace fs = std::filesystem;

/// The first place in `text`, from `from` on, where `pattern` matches: its characters stand for
/// themselves, except '#', one or more digits or dots, and '@', one or more characters other
/// than a slash. Returns what each '#' and '@' took (and sets `end` past the match), or nothing.
inline std::optional<std::vector<std::string>> Find(const std::string& text,
                                                    const std::string& pattern,
                                                    std::size_t from = 0,
                                                    std::size_t* end = nullptr) {
    const auto takes = [](char field, char c) {
        return field == '#' ? (c >= '0' && c <= '9') || c == '.' : c != '/';
    };
    for (std::size_t start = from; start < text.size(); ++start) {
        std::vector<std::string> fields;
        std::size_t at = start;
        bool matched = true;
        for (const char p : pattern) {
            if (p == '#' || p == '@') {
                const std::size_t first = at;
                while (at < text.size() && takes(p, text[at])) ++at;
                if (at == first) {
                    matched = false;
                    break;
                }
                fields.push_back(text.substr(first, at - first));
            } else if (at < text.size() && text[at] == p) {
                ++at;
            } else {
                matched = false;
                break;
            }
        }
        if (matched) {
            if (end != nullptr) *end = at;
            return fields;
        }
    }
    return std::nullopt;
}


/// Runs a program with extra environment entries, its standard output and error into a file;
/// with wait, to its end, and returns what it wrote.
inline std::string Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const fs::path& output, int* status, bool wait = true,
                       pid_t* child = nullptr) {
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
        for (int i = 0; i < 100 && address.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            const auto found = Find(text.str(), "listening on http://@/tessary-server");
            if (found) address = "http://" + (*found)[0];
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

/// Types the benchmark account into the sign-in form as a person does (xdotool; a screen of
/// 1280 x 1024, where the form's fields are where this clicks) and presses Enter.
inline void TypeSignIn(const fs::path& folder) {
    const auto xdotool = [&folder](std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        int status = 0;
        Run(args, {}, folder / "xdotool.log", &status);
    };
    xdotool({"mousemove", "640", "483", "click", "1", "sleep", "0.3", "type", "--delay", "30",
             "bench@localhost"});
    xdotool({"mousemove", "640", "551", "click", "1", "sleep", "0.3", "type", "--delay", "30",
             "bench-pass"});
    xdotool({"key", "Return"});
}

// The environment of an editor started against the given server, with its home, settings and data
// in the folder, on a virtual display, plus the given variables.
inline std::vector<std::string> EditorEnvironment(const fs::path& folder, const LocalServer& server,
                                                  const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"HOME=" + folder.string(),
                                    "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                    "XDG_DATA_HOME=" + (folder / "data").string(),
                                    "TESSARY_SERVER=" + server.address, "TESSARY_HEADLESS=1"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

} // namespace EditorBench
