#pragma once

#include <cstdint>
#include <string>

namespace Tarn::Format {

/**
 * The first look at an HDF5 file from outside the program (street-view files, point-cloud grids
 * and Potree containers, shape mirrors). The HDF5 library can crash or hang on a damaged file
 * instead of reporting an error, so its structure is read first in a short-lived child process
 * with a time limit: every object, every attribute, and the values of every dataset of at most
 * MAX_READ_BYTES (variable-length data among them). Errors the library reports are left to the
 * readers; a crash or a hang of the child makes the file damaged, and so does a dataset of
 * variable-length sequences that claim more data than the file holds (sequencesFit).
 *
 * The verdict on a file is remembered by path, size and modification time, so that it is not
 * checked again while it stays the same. Safe to call from any thread.
 */
class Hdf5FileCheck {
public:
    static constexpr int TIME_LIMIT_MS = 5000;
    static constexpr unsigned long long MAX_READ_BYTES = 16ull << 20;

    /// True when the file may be opened with the library: it is no HDF5 file or its structure
    /// read cleanly. False, with one log line "Hdf5FileCheck::check() -> damaged file : {}",
    /// when the library crashed or hung on it (or no check could be made).
    static bool check(const std::string& path);

    /// Whether every element of a dataset of variable-length sequences claims no more data than
    /// its file holds. The library sizes its buffers for a sequence from the length the file
    /// gives before it reads the data, so a damaged length makes it allocate without bound:
    /// this reads only the lengths. True for a dataset of any other type; false for one whose
    /// lengths cannot be read. `dataset` is an HDF5 dataset identifier.
    static bool sequencesFit(std::int64_t dataset);

    /// Forgets the files checked so far (tests).
    static void forget();
};

} // namespace Tarn::Format
