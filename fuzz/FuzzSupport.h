#pragma once

// What every harness shares: a logger that drops its lines (a reader's complaints about broken
// input are expected by the million; TARN_FUZZ_LOG=1 keeps them, for replaying one input), and a
// private folder for readers that take a path.

#include "Tarn/Core/Logger.h"

#include "Tarn/Format/Hdf5FileCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace TarnFuzz {

class QuietLogger : public Tarn::Logger {
public:
    void Write(const char*) override {}
};

/// Installs the quiet logger once; call at the top of every harness.
inline void Quiet() {
    static const bool installed = [] {
        const char* keep = std::getenv("TARN_FUZZ_LOG");
        if (!keep || std::string(keep) != "1") Tarn::Logger::Install(new QuietLogger());
        return true;
    }();
    (void)installed;
}

/// A folder of this process's own under the temporary folder, made once and removed at exit.
inline const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarn-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        static std::string removal = "rm -rf '" + pattern + "'";
        std::atexit([] { (void)std::system(removal.c_str()); });
        return pattern;
    }();
    return folder;
}

/// Writes the bytes to `name` in the private folder and returns its path.
inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name) {
    const std::string path = Folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return path;
}

/// WriteInput for the readers of HDF5 files. The first look at an HDF5 file is remembered by its
/// path, size and modification time; the inputs, all written to one path, often share the size
/// and the clock's tick, and each must be looked at afresh (a remembered "sound" would open a
/// damaged input unchecked).
inline std::string WriteHdf5Input(const std::uint8_t* data, std::size_t size,
                                  const std::string& name) {
    Tarn::Format::Hdf5FileCheck::forget();
    return WriteInput(data, size, name);
}

} // namespace TarnFuzz
