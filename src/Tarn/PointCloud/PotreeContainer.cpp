/*
 * Tells the two storage forms of an octree apart from the path alone, checks that the expected
 * parts exist, and keeps the HDF5 handle until destruction or the next HDF5 open. folderFile()
 * answers from the state open() leaves, so open() has to run first.
 */
#include "Tarn/PointCloud/PotreeContainer.h"

#include "Tarn/PointCloud/Hdf5Support.h"

#include <hdf5.h>

#include <filesystem>
#include <type_traits>

namespace Tarn {

static_assert(std::is_same_v<hid_t, std::int64_t>, "HDF5 handles are kept as 64-bit integers");

PotreeContainer::~PotreeContainer() {
    if (isHdf5 && file >= 0) H5Fclose(file);
}

bool PotreeContainer::open(const std::string& name) {
    path = name;
    valid = true;
    failed = false;
    auto fail = [this] {
        failed = true;
        valid = false;
        return false;
    };
    const std::filesystem::path fsPath = std::filesystem::u8path(path);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(fsPath, ec);
    if (!std::filesystem::exists(status)) return fail();
    const bool directory = std::filesystem::is_directory(status);
    // A bare "metadata.json" has no parent path, so it falls through to the extension test and is
    // refused.
    if (directory || (fsPath.filename() == "metadata.json" && fsPath.has_parent_path())) {
        const std::filesystem::path where = directory ? fsPath : fsPath.parent_path();
        isHdf5 = false;
        for (const char* name : {"metadata.json", "hierarchy.bin", "octree.bin"}) {
            if (!std::filesystem::is_regular_file(where / name, ec)) return fail();
        }
        folder = where.string();
        return true;
    }
    if (fsPath.extension() != ".h5") return fail();

    isHdf5 = true;
    Hdf5::noteLibrary("PotreeContainer");
    Hdf5::QuietErrors quiet;
    // Reopening closes the earlier handle first, since overwriting it would leak the file.
    if (file >= 0) H5Fclose(file);
    file = Hdf5::openReadOnly(path);
    if (file < 0) return fail();
    for (const char* link : {"metadata.json", "hierarchy.bin", "r"}) {
        // Zero means the link is missing and a negative value an error. Unlike fail(), this exit
        // leaves valid set and failed clear.
        if (H5Lexists(file, link, H5P_DEFAULT) <= 0) return false;
    }
    return true;
}

std::string PotreeContainer::folderFile(const std::string& name) const {
    if (isHdf5) return {};
    // A node name such as "r04" maps to octree.bin.
    const bool own = name == "metadata.json" || name == "hierarchy.bin";
    return (std::filesystem::path(folder) / (own ? name : std::string("octree.bin"))).string();
}

} // namespace Tarn
