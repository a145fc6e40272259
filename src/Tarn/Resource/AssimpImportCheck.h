#pragma once

#include "Tarn/Resource/AssimpConverter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Tarn {

/**
 * The import of a model that Assimp reads (COLLADA, FBX, 3DS, OBJ, DXF). Debian's Assimp can
 * crash on a damaged file, or size its buffers from a damaged count and take the machine's
 * memory, instead of reporting an error; so the import runs in a short-lived child process
 * (ChildProcessCheck) with a time and a memory limit, and the child hands the scene it imported
 * back (AssimpSceneTransfer): the model is imported once, never in the editor's own process.
 * The child runs the import in IMPORT_PROGRAM (HelperProgram), a fresh process that does not
 * write into pages it shares with the editor nor reuse the editor's freed memory, and whose heap
 * takes the machine's large pages (a large import then takes some hundred page faults instead of
 * some hundred thousand); without the program, and in a build with the address sanitizer, the
 * import runs in the child itself.
 *
 * The limits grow with the model: TIME_LIMIT_MS plus a second per MiB, MEMORY_LIMIT bytes plus
 * MEMORY_PER_BYTE for every byte of the file. import waits for the child; start runs it on a
 * thread of its own, so that the frame loop goes on while a large model imports.
 */
class AssimpImportCheck {
public:
    enum class Verdict {
        Imports,    // the child imported a scene and handed it back
        NoScene,    // Assimp read no scene from it (another format, an error, too much memory)
        Damaged,    // the child crashed or ran out of time
        NotChecked, // no child could be made, or its scene could not be handed back
    };

    /// The verdict, and with Imports the scene (turned as its format says, see importScene).
    struct Outcome {
        Verdict verdict = Verdict::NotChecked;
        AssimpConverter::ImportedScene imported;
    };

    /// The import's own program, built beside the editor, and how it ends: its scene written
    /// into the reply, or no scene (any other end, a signal among them, is a crash). It is run
    /// as `tessary-assimp-import <model file> <format hint> <descriptor of the model's bytes, -1
    /// for the file> <reply descriptor> <memory limit in bytes> <time limit in s> <parent's
    /// pid>`.
    static constexpr const char* IMPORT_PROGRAM = "tessary-assimp-import";
    static constexpr int IMPORT_WRITTEN = 0;
    static constexpr int IMPORT_NO_SCENE = 3;

    /// The work of the checking child: the import in IMPORT_PROGRAM (without it, in the child
    /// itself), its scene written into `reply` unless its buffers would take more than
    /// `memoryLimit` bytes; whether it was written.
    static bool importInChild(const AssimpLoadRequest& request, std::size_t memoryLimit,
                              std::uint64_t timeLimitMs, int reply);

    static constexpr int TIME_LIMIT_MS = 5000;
    static constexpr std::size_t MEMORY_LIMIT = std::size_t(512) << 20;
    static constexpr std::size_t MEMORY_PER_BYTE = 64;

    /// Imports the request's model in a child and waits for it; every verdict but Imports has
    /// logged one line "LoaderAssimp::load() -> ..." naming the file and the reason.
    static Outcome import(const AssimpLoadRequest& request);

    /**
     * An import running on a thread of its own (which forks the child and reads the scene it
     * hands back). Asked from one thread at a time; destroying it before it has ended kills
     * the child and waits for the thread (a few milliseconds).
     */
    class Background {
    public:
        ~Background();
        Background(const Background&) = delete;
        Background& operator=(const Background&) = delete;

        /// True once the import has ended (its line logged, its outcome ready to take).
        bool done() const noexcept { return mDone.load(std::memory_order_acquire); }
        /// The outcome, once done (an empty NotChecked one before, and after the first take).
        Outcome take();

    private:
        friend class AssimpImportCheck;
        Background() = default;
        void run();

        AssimpLoadRequest mRequest; // its own copy, the bytes of a load from memory in mBytes
        std::string mBytes;
        Outcome mOutcome;
        std::atomic<bool> mDone{false};
        std::atomic<bool> mCancelled{false};
        std::thread mThread;
    };

    /// Starts the import of the request's model (its path, or a copy of its bytes) and returns
    /// at once.
    static std::unique_ptr<Background> start(const AssimpLoadRequest& request);

    /// The limits for a model of `bytes` bytes.
    static std::uint64_t timeLimitMs(std::uint64_t bytes);
    static std::size_t memoryLimit(std::uint64_t bytes);
};

} // namespace Tarn
