/*
 * Tracks the file behind an asset: where it is, whether it can be read and whether its content
 * changed. SetPath, GetChecksum and Recheck note events as pending bits, and RefreshState then
 * turns these into state flags, a change mark and an advance of the record that references watch.
 * The bits must be set before RefreshState runs, since it acts on nothing else.
 */
#include <string>
#include <system_error>

#include <unistd.h>

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace fs = std::filesystem;

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::uint32_t kPendingPathChanged = 0x10;
constexpr std::uint32_t kPendingContentChanged = 0x20;

// Present: it exists, is not a folder and this process may read it. A failing status query
// counts as absent.
bool IsReadableFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) return false;
    return ::access(path.c_str(), R_OK) == 0;
}

fs::path ProjectFolder(const Project* project) {
    return project != nullptr && !project->path.empty() ? project->path.parent_path() : fs::path();
}

} // namespace

fs::path Asset::NormalizeSeparators(const fs::path& path) {
    // Project files written on Windows store back-slashes.
    std::string text = path.string();
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return fs::path(text);
}

// In a project at "/work/site/plan.json", "maps\ground.png" becomes "/work/site/maps/ground.png".
// Without an owner or a project path, a relative path stays relative. The comparison follows the
// resolving, so setting the same file in another spelling of its separators raises no change.
void Asset::SetPath(const fs::path& newPath, bool checkNow) {
    fs::path resolved = NormalizeSeparators(newPath);
    if (!resolved.is_absolute()) {
        const fs::path folder = ProjectFolder(mOwner);
        if (!folder.empty()) resolved = folder / resolved;
    }
    if (resolved != path) {
        path = std::move(resolved);
        pending |= kPendingPathChanged;
    }
    if (checkNow) {
        GetChecksum();
    } else {
        RefreshState();
    }
}

std::uint32_t Asset::GetChecksum() {
    const std::uint32_t crc = ComputeFileChecksum(path);
    // A zero checksum never replaces the kept one and never counts as new content.
    if (crc != 0 && crc != checksum) {
        checksum = crc;
        // Only an asset that already holds a resource has anything to reload.
        if (resource != nullptr) state |= kAssetReloadDue;
        pending |= kPendingContentChanged;
    }
    RefreshState();
    return checksum;
}

void Asset::RefreshState() {
    bool changed = false;
    // Readability is tested only in this branch, so a file that appears or vanishes under an
    // unchanged path goes unnoticed until Recheck.
    if ((pending & kPendingPathChanged) != 0) {
        pending &= ~kPendingPathChanged;
        MarkChanged();
        if (IsReadableFile(path)) {
            state &= ~kAssetMissing;
        } else {
            state |= kAssetMissing;
        }
        changed = true;
    }
    if ((pending & kPendingContentChanged) != 0) {
        pending &= ~kPendingContentChanged;
        MarkChanged();
        changed = true;
    }
    // A new file or new content deserves a new load: a failure of the old one no longer holds.
    if (changed) state &= ~kAssetLoadFailed;
    // Advances once even when path and content changed together, so watchers see a single change.
    if (changed && mRecord != nullptr) mRecord->Advance();
}

bool Asset::IsUsable() {
    RefreshState();
    return IsUsableNow();
}

// Raises the path bit although the path is the same, to force a new readability test. The asset is
// therefore marked changed each time.
void Asset::Recheck() {
    pending |= kPendingPathChanged;
    GetChecksum();
}

fs::path Asset::GetRelativePath(const Asset& asset, const fs::path& base) {
    fs::path folder = base;
    std::error_code ec;
    if (folder.empty()) {
        folder = ProjectFolder(asset.GetOwner());
        if (folder.empty()) folder = fs::current_path(ec);
    }
    // Only the working directory query above can have set the error.
    if (ec) return {};
    fs::path relative = fs::relative(asset.path, folder, ec);
    if (ec) {
        Logger::Instance().Log(LogLevel::Warning, "Asset::GetRelativePath() -> {} : {}", asset.path,
                               ec.message());
        return {};
    }
    return relative;
}

} // namespace Tarn::Studio::IntegrationUI
