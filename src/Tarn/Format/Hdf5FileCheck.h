#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarn::Format {

/**
 * The first look at an HDF5 file from outside the program (street-view files, point-cloud grids
 * and Potree containers, shape mirrors). The HDF5 library can crash or hang on a damaged file
 * instead of reporting an error, so the file is read first in a short-lived child process
 * (ChildProcessCheck) with a time and a memory limit. The look is bounded by its work, not by
 * the file's size: every object and every attribute, datasets of at most WHOLE_READ_BYTES whole,
 * and of larger ones a sample of SAMPLE_POINTS elements spread over the dataset (which reads the
 * chunks that hold them), for at most SAMPLED_DATASETS datasets spread over the file and
 * SAMPLE_WORK_BYTES of chunks in all. Errors the library reports are left to the readers; a
 * crash of the child makes the file damaged, and so does a dataset of variable-length sequences
 * that claim more data than the file holds or whose heap objects do not fit them (sequencesFit),
 * a dataset or attribute whose type places a compound's member outside it (typeFits), an
 * attribute message whose parts lie outside it, a stored type the library cannot decode or whose
 * number bit fields lie outside its size, a shared attribute not kept in the heap of shared
 * messages, a group's symbol table whose nodes or heap of names are not inside the file with
 * their signatures, a superblock whose addresses lie outside the data it claims, and an object
 * header (the root group's among them, before the library opens the file) whose chunks and
 * continuations do not lie inside the file with their signatures and checksums (all measured
 * from the file's bytes before the library decodes them), and a dataset kept in its header that
 * keeps fewer bytes than its elements take. A child still running at the time
 * limit leaves the file unchecked: it is not opened either, but it is not called damaged.
 *
 * The child runs the look in a helper program (LOOK_PROGRAM, beside the editor), a process of its
 * own: the library reads some damaged files past the end of its buffers, which reliably crashes
 * only where its buffers are not surrounded by the editor's heap. Without the helper the child
 * takes the look itself.
 *
 * The verdict on a file is remembered by path, size and modification time, so that it is not
 * checked again while it stays the same. The frame loop asks with request, which starts the
 * child and answers Pending until it has ended, so the editor never waits for a check; check
 * waits. The child is forked by the thread that asks, which must be the one that uses the HDF5
 * library (the child inherits the library's state as that thread leaves it).
 */
class Hdf5FileCheck {
public:
    enum class Verdict {
        Sound,     // no HDF5 file, or its structure read cleanly: it may be opened
        Damaged,   // the library crashed on it, or its lengths claim more than the file holds
        Unchecked, // the look did not end in time, or no child could be made
        Pending,   // the look is running
    };

    static constexpr int TIME_LIMIT_MS = 5000;
    static constexpr std::size_t MEMORY_LIMIT = std::size_t(512) << 20;
    static constexpr unsigned long long WHOLE_READ_BYTES = 64ull << 10;
    static constexpr unsigned SAMPLE_POINTS = 16;
    static constexpr std::size_t SAMPLED_DATASETS = 256;
    static constexpr unsigned long long SAMPLE_WORK_BYTES = 64ull << 20;

    /// The helper program's file name, and how it ends: sound, or damaged (any other end, a
    /// signal among them, is a crash). It is run as
    /// `tessary-hdf5-look <file> <memory limit in bytes> <time limit in s> <parent's pid>`.
    static constexpr const char* LOOK_PROGRAM = "tessary-hdf5-look";
    static constexpr int LOOK_SOUND = 0;
    static constexpr int LOOK_DAMAGED = 3;

    /// True when the file may be opened with the library (Sound); waits for a look that is
    /// running. False, with one log line "Hdf5FileCheck::check() -> damaged file : {}" or
    /// "Hdf5FileCheck::check() -> file could not be checked : {}", otherwise.
    static bool check(const std::string& path);

    /// The verdict on the file as it is now, without waiting: Pending while its look runs (the
    /// first request starts it). Files that do not exist or are no HDF5 files are Sound at once.
    static Verdict request(const std::string& path);

    /// Whether every element of a dataset of variable-length sequences claims no more data than
    /// its file holds. The library sizes its buffers for a sequence from the length the file
    /// gives before it reads the data, so a damaged length makes it allocate without bound:
    /// this reads only the lengths. It then copies the data's object of the global heap whole
    /// into that buffer: each object must lie inside its heap and hold no more than its length
    /// (read from the file's bytes, not through the library). True for a dataset of any other
    /// type; false for one whose lengths cannot be read. `dataset` is an HDF5 dataset
    /// identifier.
    static bool sequencesFit(std::int64_t dataset);

    /// Whether every member of every compound in a datatype (its own members, and those of
    /// the types its members, arrays and sequences are made of) lies inside its compound. The
    /// library converts a member from where the file places it without asking whether that is
    /// inside the element, so a damaged offset makes it read and write far outside its buffers.
    /// `type` is an HDF5 datatype identifier; false for one that cannot be inspected.
    static bool typeFits(std::int64_t type);

    /// The look the child takes, in the calling process and without its limits: whether the
    /// file is no HDF5 file, or opens and its structure reads cleanly. For the fuzz harness of
    /// the look, which sees the walk's paths only in its own process; the library may crash or
    /// hang on a damaged file here, which is what the child is for.
    static bool walk(const std::string& path);

    /// Forgets the files checked so far (tests).
    static void forget();
};

} // namespace Tarn::Format
