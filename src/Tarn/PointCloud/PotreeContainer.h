#pragma once

#include <cstdint>
#include <string>

namespace Tarn {

/**
 * The HDF5 file that holds a Potree 2.0 octree: at its root the byte datasets "metadata.json",
 * "hierarchy.bin" and one dataset per octree node named after it ("r", "r0", "r04", ...). Owned
 * by value; the file closes with the container.
 */
class PotreeContainer {
public:
    PotreeContainer() = default;
    ~PotreeContainer();
    PotreeContainer(const PotreeContainer&) = delete;
    PotreeContainer& operator=(const PotreeContainer&) = delete;

    /**
     * Recognises and opens the container: the path must exist, not be a folder, end in ".h5"
     * (case-sensitive) and open as HDF5; true when the file also has the links "metadata.json",
     * "hierarchy.bin" and "r". A file without them stays open but the answer is false.
     */
    bool open(const std::string& path);

    std::string path;
    std::int64_t file = -1; ///< HDF5 file handle, -1 while none is open
    bool isHdf5 = false;
    bool valid = false;
    bool failed = false;
};

} // namespace Tarn
