// Potree octrees in the folder form (the plain files "metadata.json", "hierarchy.bin" and
// "octree.bin") through the context's point-cloud factory, then drawn for a few frames (hierarchy
// chunks and nodes are read as they are drawn). An input is the three files one after the other,
// each after its length as 4 little-endian bytes (scripts/fuzz makes the seeds so from
// tests/data/pointcloud/potree_folder).

#include "FuzzPointCloudFrames.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static const std::string folder = [] {
        const std::string made = TarnFuzz::Folder() + "/cloud";
        std::filesystem::create_directories(made);
        return made;
    }();
    std::size_t at = 0;
    for (const char* name : {"metadata.json", "hierarchy.bin", "octree.bin"}) {
        std::uint32_t length = 0;
        if (at + 4 <= size) std::memcpy(&length, data + at, 4);
        at = std::min(at + 4, size);
        const std::size_t take = std::min<std::size_t>(length, size - at);
        TarnFuzz::WriteInput(data + at, take, std::string("cloud/") + name);
        at += take;
    }
    TarnFuzz::ShowPointCloud(folder);
    return 0;
}
