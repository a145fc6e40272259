#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarn {

struct AssimpLoadRequest;

/**
 * The first look at a model that Assimp imports (COLLADA, FBX, 3DS, OBJ, DXF). Debian's Assimp
 * can crash on a damaged file, or size its buffers from a damaged count and take the machine's
 * memory, instead of reporting an error; so the import runs first in a short-lived child process
 * (ChildProcessCheck) with a time and a memory limit, and in the editor's own process only when
 * the child came back with a scene.
 *
 * The limits grow with the model: TIME_LIMIT_MS plus a second per MiB, MEMORY_LIMIT bytes plus
 * MEMORY_PER_BYTE for every byte of the file. Main thread (the import is synchronous).
 */
class AssimpImportCheck {
public:
    enum class Verdict {
        Imports,    // the child imported a scene: the model may be imported here
        NoScene,    // Assimp read no scene from it (another format, an error, too much memory)
        Damaged,    // the child crashed or ran out of time
        NotChecked, // no child could be made
    };

    static constexpr int TIME_LIMIT_MS = 5000;
    static constexpr std::size_t MEMORY_LIMIT = std::size_t(512) << 20;
    static constexpr std::size_t MEMORY_PER_BYTE = 64;

    /// Imports the request's model in a child; every verdict but Imports has logged one line
    /// "LoaderAssimp::load() -> ..." naming the file and the reason.
    static Verdict check(const AssimpLoadRequest& request);

    /// The limits for a model of `bytes` bytes.
    static std::uint64_t timeLimitMs(std::uint64_t bytes);
    static std::size_t memoryLimit(std::uint64_t bytes);
};

} // namespace Tarn
