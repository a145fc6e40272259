/*
 * Runs the external glTF validator as a child process and hands out temporary paths for the GLB
 * files under test. A run ends as skipped, passed or failed, with the child's text kept as the
 * message.
 */
#include "GltfValidator.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace g2g::test {

namespace {
// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}
} // namespace

GltfValidation RunGltfValidator(const std::filesystem::path& file) {
    GltfValidation validation;
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        validation.skipped = true;
        validation.output = "glTF validation skipped: node is not installed";
        return validation;
    }
    const std::string command = "node " + ShellQuote(TESSARY_GLTF_VALIDATE_SCRIPT) + " " +
                                ShellQuote(TESSARY_GLTF_VALIDATOR_DIR) + " " +
                                ShellQuote(file.string()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        validation.output = "the glTF validator could not be started";
        return validation;
    }
    std::array<char, 4096> chunk{};
    // Reads to the end before pclose, so the child never blocks on a full pipe. Lines over 4095
    // characters arrive in pieces and join up again.
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
        validation.output += chunk.data();
    }
    const int status = pclose(pipe);
    // A child killed by a signal has no exit code and counts as failed.
    validation.passed = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return validation;
}

std::filesystem::path NewGlbPath(const std::string& name) {
    // The folder goes when the process ends, if the tests removed their files (they keep the
    // files of a failed validation for a look).
    struct Folder {
        // The process id keeps test processes running at the same time apart.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tessary-g2g-tests-" + std::to_string(getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code error;
            std::filesystem::remove(path, error);
        }
    };
    static const Folder folder;
    static int serial = 0;
    return folder.path / (name + "-" + std::to_string(serial++) + ".glb");
}

} // namespace g2g::test
