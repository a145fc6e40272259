#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <cstdio>
#include <ios>
#include <string>

namespace Tarn {

class PotreeContainer;

/**
 * One named byte stream of a Potree container: a one-dimensional dataset of 1-byte integers in
 * the HDF5 form, a plain file read as raw bytes in the folder form. Opens closed; closing
 * happens with the stream.
 */
class FileHandleStream {
public:
    explicit FileHandleStream(PotreeContainer& container);
    ~FileHandleStream();
    FileHandleStream(const FileHandleStream&) = delete;
    FileHandleStream& operator=(const FileHandleStream&) = delete;

    /**
     * Opens the dataset `name` of a valid container; false (with a log line when the link is
     * missing or the dataset is not of bytes) when there is none, or when it is not a
     * one-dimensional dataset of 1-byte integers. In the folder form it opens the file that holds
     * the stream, always for binary reading; the mode has no effect.
     */
    bool open(const std::string& name, std::ios::openmode mode = std::ios::in | std::ios::out);

    /// Bytes in the open stream; 0 when closed.
    std::uint64_t size() const noexcept { return mSize; }

    /**
     * Copies `count` bytes from `offset` into `buffer`; only the part that lies inside the
     * stream is read. Returns the number of bytes copied (0 when closed or on a read error).
     */
    std::uint64_t read(void* buffer, std::int64_t offset, std::int64_t count);

    /// The largest stream readJson reads: metadata documents are a few kilobytes.
    static constexpr std::uint64_t kMaxJsonSize = std::uint64_t(4) << 20;

    /// Reads the whole stream as one JSON value (trailing bytes after it are ignored); false
    /// (with a log line) when closed, larger than kMaxJsonSize, or when it does not parse.
    bool readJson(nlohmann::json& document);

    bool isOpen = false;
    bool openFailed = true;

private:
    void close();

    PotreeContainer* mContainer;
    std::int64_t mDataset = -1;
    std::FILE* mFile = nullptr; ///< owned; the folder form's file
    std::uint64_t mSize = 0;
};

} // namespace Tarn
