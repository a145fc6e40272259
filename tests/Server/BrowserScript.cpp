/*
 * Runs a Python script that drives a browser and hands its exit status and printed text back to a
 * test. The programs and the selenium module are checked first, so a machine not set up fails with
 * a hint instead of a script error. Both child runs go through one fork-and-poll helper, whose
 * output lands in files in a temporary folder that is read back and then removed.
 */
#include "BrowserScript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Tarn::Server::Testing {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kScript = TESSARY_SOURCE_DIR "/tests/Server/AccountsPageBrowser.py";

/// Runs a program with its standard output and errors into files; answers its exit status, or
/// -1 when it was ended after the time given.
int runWithOutput(const std::vector<std::string>& command, const std::string& out,
                  const std::string& err, int seconds) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        // Its own process group: the browser and its driver end with it on a time-out.
        ::setpgid(0, 0);
        // execv wants writable, null-ended char pointers: argv points into this copy, which must
        // stay unchanged until the call.
        std::vector<std::string> args = command;
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Ten polls a second: 240 seconds make 2400 rounds. WNOHANG answers 0 while the child still
    // runs; a child ended by a signal also gives -1.
    for (int i = 0; i < seconds * 10; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// A file that cannot be opened reads as empty.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

void RunAccountsPageBrowser(const std::vector<std::string>& args, BrowserRun& run) {
    for (const char* program : {"/usr/bin/chromium", "/usr/bin/chromedriver", kPython}) {
        if (::access(program, X_OK) != 0) {
            FAIL() << program << " is missing: run scripts/setup, which installs Debian's "
                   << "chromium, chromium-driver and python3-selenium";
        }
    }
    // mkdtemp writes the folder's name over the X's, so this must be an array, not a pointer to a
    // literal.
    char folder[] = "/tmp/tessary-browser-run-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string out = std::string(folder) + "/out";
    const std::string err = std::string(folder) + "/err";
    if (runWithOutput({kPython, "-c", "import selenium"}, out, err, 60) != 0) {
        // FAIL returns from the function, so the folder has to go first.
        std::filesystem::remove_all(folder);
        FAIL() << "Python's selenium is missing: run scripts/setup, which installs Debian's "
                  "python3-selenium";
    }
    std::vector<std::string> command = {kPython, kScript};
    command.insert(command.end(), args.begin(), args.end());
    // Truncates the files the import check wrote. A non-zero status fails nothing here; the caller
    // judges it.
    run.status = runWithOutput(command, out, err, 240);
    run.output = readAll(out);
    run.errors = readAll(err);
    std::filesystem::remove_all(folder);
}

} // namespace Tarn::Server::Testing
