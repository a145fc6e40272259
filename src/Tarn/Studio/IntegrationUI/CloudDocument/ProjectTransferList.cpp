/*
 * Gathers the files of a project from three sources in turn: the project file, its download list
 * and its asset list. Each candidate goes through Builder, which enters it either as a file to
 * send or as one left behind with a reason. Builder's two sets span all the sources, so the first
 * source that names a file decides its checksum. Files are only read here, mostly to compute
 * checksums.
 */
#include "Tarn/Studio/IntegrationUI/CloudDocument/ProjectTransferList.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Core/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetCompanionFiles.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <unordered_map>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

// The CRC-32 of a file, kept while the file keeps its size and time (an upload reads every file
// again after the save that starts it).
std::uint32_t KeptChecksum(const fs::path& file, std::uint64_t size) {
    struct Kept {
        fs::file_time_type time;
        std::uint64_t size = 0;
        std::uint32_t checksum = 0;
    };
    // Lives as long as the program and has no lock, which ties the function to one thread.
    static std::unordered_map<std::string, Kept> kept;
    std::error_code error;
    const auto time = fs::last_write_time(file, error);
    // Without a time there is no telling whether a kept value is still current, so the file is
    // read and nothing is stored.
    if (error) return ComputeFileChecksum(file);
    Kept& entry = kept[file.string()];
    // A path seen for the first time gets an entry with checksum 0, which counts as not computed
    // yet. A file whose CRC really is 0 is therefore read on every call. An edit that keeps the
    // size at 500 bytes is still noticed through the newer time.
    if (entry.checksum == 0 || entry.time != time || entry.size != size) {
        entry = {time, size, ComputeFileChecksum(file)};
    }
    return entry.checksum;
}

// Writes into the caller's manifest by reference, so it must not outlive it. Build fills it as an
// aggregate, which makes the order of the fields matter.
struct Builder {
    const fs::path folder;
    TransferManifest& list;
    // Holds paths relative to the folder, so one file reached by several routes is entered once.
    std::set<std::string> sent;
    std::set<std::pair<std::string, std::string>> behind;

    void leave(const std::string& name, const std::string& reason) {
        // The pair is the key: the same name with the same reason appears once, but with a second
        // reason it is listed again.
        if (behind.emplace(name, reason).second) list.leftBehind.push_back({name, reason});
    }

    // Adds the file when it lies inside the folder; false when it does not.
    bool send(const fs::path& file, std::uint32_t checksum) {
        std::string relative;
        if (!TransferPathOf(folder, file, relative)) return false;
        // A file already entered still counts as sent; returning false would make the callers
        // report it as outside the folder.
        if (!sent.insert(relative).second) return true;
        std::error_code error;
        const std::uint64_t size = fs::file_size(file, error);
        // A checksum of 0 means unknown and makes the file be read. On an error file_size returns
        // the largest value of its type, so 0 is used in its place.
        list.files.push_back({relative,
                              checksum != 0 ? checksum : KeptChecksum(file, error ? 0 : size),
                              error ? 0 : size});
        return true;
    }

    // The file and what it names; name is how the project gives the file.
    void sendWithCompanions(const fs::path& file, std::uint32_t checksum, const std::string& name) {
        std::error_code error;
        // The overload with an error code does not throw; a folder or an unreadable path ends up
        // as not found as well.
        if (!fs::is_regular_file(file, error)) {
            leave(name, Localize("not found"));
            return;
        }
        if (!send(file, checksum)) {
            leave(name, Localize("outside the project folder"));
            return;
        }
        // Reached only once the file itself is accepted, so the companions of a file left behind
        // are not looked for. A missing texture would read "wood.png" with the reason "not found,
        // named by chair.mtl".
        for (const AssetCompanion& companion : AssetCompanionFiles::Find(file)) {
            const std::string shown = companion.relative.empty()
                                              ? companion.path.string()
                                              : companion.relative.generic_string();
            const std::string by = ", " + std::string(Localize("named by")) + " " +
                                   companion.namedBy.filename().string();
            if (!companion.found) {
                leave(shown, std::string(Localize("not found")) + by);
            } else if (!send(companion.path, 0)) {
                leave(companion.path.string(),
                      std::string(Localize("outside the project folder")) + by);
            }
        }
    }
};

} // namespace

TransferManifest ProjectTransferList::Build(const Project& project) {
    TransferManifest list;
    if (project.path.empty()) return list;
    Builder builder{project.path.parent_path(), list, {}, {}};
    // The project file as it is now: the upload saves it just before.
    builder.send(project.path, ComputeFileChecksum(project.path));

    const std::string projectFileName = project.path.filename().string();
    // A project without a download list is normal and passes without a message; an unreadable one
    // is logged, and the project's assets are still added below.
    std::ifstream in(DownloadListPath(project.path));
    if (in) {
        // With exceptions turned off, a failed parse gives a discarded value. That is not an
        // object, so it takes the same warning path as a missing "assets" key.
        const nlohmann::json downloadList = nlohmann::json::parse(in, nullptr, false);
        const auto assets =
                downloadList.is_object() ? downloadList.find("assets") : downloadList.end();
        if (assets == downloadList.end() || !assets->is_array()) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "ProjectTransferList::Build() -> unreadable download list : {}",
                                   DownloadListPath(project.path).string());
        } else {
            for (const nlohmann::json& element : *assets) {
                const auto path = element.is_object() ? element.find("path") : element.end();
                // One malformed element is passed over without giving up the rest of the list.
                if (path == element.end() || !path->is_string()) continue;
                const std::string text = path->get<std::string>();
                // The project file was entered first, with a checksum computed just now.
                if (text == projectFileName) continue;
                const auto checksum = element.find("checksum");
                fs::path file;
                if (!ResolveTransferPath(builder.folder, text, file)) {
                    builder.leave(text, Localize("outside the project folder"));
                    continue;
                }
                // A checksum that is missing, negative or not a number becomes 0, which makes send
                // work it out from the file.
                builder.sendWithCompanions(file,
                                           checksum != element.end() &&
                                                           checksum->is_number_unsigned()
                                                   ? checksum->get<std::uint32_t>()
                                                   : 0,
                                           text);
            }
        }
    }
    // Runs after the download list, so an asset named in both keeps the checksum entered from
    // there.
    for (Asset* asset : project.assets) {
        if (asset == nullptr || !ReferenceInfo::IsAlive(asset) || asset->path.empty()) continue;
        builder.sendWithCompanions(asset->path, asset->checksum, asset->path.filename().string());
    }
    return list;
}

} // namespace Tarn::Studio::IntegrationUI
