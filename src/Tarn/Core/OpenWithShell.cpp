/*
 * Hands a target to the desktop's opener as one argument and collects the child's exit in the
 * background.
 */
#include "Tarn/Core/OpenWithShell.h"

#include "Tarn/Core/Logger.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace Tarn::Studio::IntegrationUI {

bool OpenWithShell(const std::string& target) {
    std::string program = "xdg-open";
    // "--" is not understood by xdg-open; a target starting with "-" would be read as an option.
    if (target.empty() || target.front() == '-') {
        Logger::Instance().Log(LogLevel::Warning, "OpenWithShell() -> refused target");
        return false;
    }
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    // Zero means only that the child was started, not that the target opened.
    if (error != 0) {
        Logger::Instance().Log(LogLevel::Warning, "OpenWithShell() -> cannot start {}", program);
        return false;
    }
    // An unwaited child would stay a zombie; its id is captured by value because this function may
    // return first.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
