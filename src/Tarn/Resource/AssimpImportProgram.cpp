// tessary-assimp-import: the import of a model through Assimp in a process of its own
// (AssimpImportCheck), run by the editor's checking child as
//   tessary-assimp-import <model file> <format hint> <descriptor of the model's bytes, -1 for the
//                         file> <reply descriptor> <memory limit in bytes> <time limit in s>
//                         <parent's pid>
// It writes the scene into the reply and ends with AssimpImportCheck::IMPORT_WRITTEN, or with
// IMPORT_NO_SCENE; a crash ends it by its signal.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Tarn/Core/HelperProgram.h"
#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/AssimpImportCheck.h"
#include "Tarn/Resource/AssimpSceneTransfer.h"

namespace {

// The whole content of the descriptor; false when it cannot be read.
bool ReadAll(int fd, std::string& bytes) {
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0) return true;
        if (got < 0) return false;
        bytes.append(block, std::size_t(got));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: %s <model file> <format hint> <model descriptor or -1> <reply "
                     "descriptor> <memory limit in bytes> <time limit in s> <pid>\n",
                     argv[0]);
        return 2;
    }
    const unsigned long long memoryLimit = std::strtoull(argv[5], nullptr, 10);
    Tarn::HelperProgram::prepare(std::strtol(argv[7], nullptr, 10),
                                 static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)),
                                 memoryLimit);
    Tarn::AssimpLoadRequest request;
    request.formatHint = argv[2];
    const int input = int(std::strtol(argv[3], nullptr, 10));
    std::string bytes;
    if (input >= 0) {
        if (!ReadAll(input, bytes) || bytes.empty())
            ::_exit(Tarn::AssimpImportCheck::IMPORT_NO_SCENE);
        request.data = bytes.data();
        request.size = bytes.size();
    } else {
        request.path = argv[1];
    }
    const int reply = int(std::strtol(argv[4], nullptr, 10));
    const bool written =
            Tarn::AssimpSceneTransfer::importAndWrite(request, std::size_t(memoryLimit), reply);
    // No exit handlers; the scene's memory goes with the process.
    ::_exit(written ? Tarn::AssimpImportCheck::IMPORT_WRITTEN
                    : Tarn::AssimpImportCheck::IMPORT_NO_SCENE);
}
