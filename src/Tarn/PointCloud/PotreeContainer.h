#pragma once

#include <cstdint>
#include <string>

namespace Tarn {

/**
 * Where a Potree 2.0 octree is stored, in one of two forms:
 * - an HDF5 file (".h5") holding at its root the byte datasets "metadata.json", "hierarchy.bin"
 *   and one dataset per octree node named after it ("r", "r0", "r04", ...);
 * - a plain folder as Potree's converter writes it, holding the files "metadata.json",
 *   "hierarchy.bin" and "octree.bin"; the bytes of every node are in "octree.bin".
 * Owned by value; the HDF5 file closes with the container.
 */
class PotreeContainer {
public:
    PotreeContainer() = default;
    ~PotreeContainer();
    PotreeContainer(const PotreeContainer&) = delete;
    PotreeContainer& operator=(const PotreeContainer&) = delete;

    /**
     * Recognises and opens the container. A folder is one when "metadata.json", "hierarchy.bin"
     * and "octree.bin" are regular files in it; the path of its "metadata.json" stands for the
     * folder too (that is the file an asset of the folder form refers to). Otherwise the path must end in ".h5"
     * (case-sensitive) and open as HDF5; true when the file also has the links "metadata.json",
     * "hierarchy.bin" and "r". A file without them stays open but the answer is false.
     */
    bool open(const std::string& path);

    /// The plain file that holds the stream `name` of the folder form: the node streams are all
    /// in "octree.bin". Empty for the HDF5 form.
    std::string folderFile(const std::string& name) const;

    std::string path;
    std::string folder;     ///< the folder form's folder; empty for the HDF5 form
    std::int64_t file = -1; ///< HDF5 file handle, -1 while none is open
    bool isHdf5 = false;
    bool valid = false;
    bool failed = false;
};

} // namespace Tarn
