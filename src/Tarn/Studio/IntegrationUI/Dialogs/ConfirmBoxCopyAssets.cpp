/*
 * Decides whether imported files are first copied into the project's folder, and makes the copies.
 * ImportAssetsOfferingCopy marks the files outside that folder; with none it imports at once,
 * otherwise it fills the box with lists that share one index per file. Rendering stores the
 * pressed button in `choice`, resolveButtons turns it into the box's result, and
 * OnCopyAssetsClosed finds the box again and acts on that result. Copying never replaces an
 * existing file: an equal one is reused, a different one makes the copy move aside. The import
 * callback runs last, after copying and notifications.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxCopyAssets.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/AssetEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetPlacement.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/Widgets/Notifications.h"

#include <imgui.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

// The cast relies on the id being made from this very type. Callers must check for null, as the
// box may not be there.
ConfirmBoxCopyAssets* OpenBox() {
    return static_cast<ConfirmBoxCopyAssets*>(
            ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxCopyAssets>()));
}

// Sizes are compared first, so checksums are computed only for files of equal length. A file whose
// size can't be read counts as different, which makes callers keep it and choose another place.
// Equal checksums count as equal content.
bool SameContent(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const auto sizeA = fs::file_size(a, error);
    if (error) return false;
    const auto sizeB = fs::file_size(b, error);
    if (error || sizeA != sizeB) return false;
    return ComputeFileChecksum(a) == ComputeFileChecksum(b);
}

/// "name (n).ext" beside the path.
fs::path Numbered(const fs::path& path, int n) {
    fs::path numbered = path.parent_path() / path.stem();
    // Appending with += adds no separator, unlike the / above: "model.glb" with 2 becomes "model",
    // then "model (2)", then "model (2).glb".
    numbered += " (" + std::to_string(n) + ")";
    numbered += path.extension();
    return numbered;
}

} // namespace

void ConfirmBoxCopyAssets::onRender() {
    std::size_t count = 0;
    for (bool out : outside) count += out ? 1 : 0;
    ImGui::TextWrapped(
            "%s",
            Localize("These files lie outside the project folder. Only files beside the project "
                     "travel with it when it is uploaded or downloaded. Copy them into the project "
                     "folder?"));
    ImGui::Spacing();
    // These limits keep the box small; what exceeds them is shown as a number only.
    constexpr std::size_t kShown = 8;
    constexpr std::size_t kShownCompanions = 4;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < files.size() && shown < kShown; ++i) {
        if (!outside[i]) continue;
        ImGui::BulletText("%s", files[i].filename().string().c_str());
        ++shown;
        // What the file names goes along (or cannot, and says why).
        const std::vector<AssetCompanion>* named = i < companions.size() ? &companions[i] : nullptr;
        if (named == nullptr || named->empty()) continue;
        ImGui::Indent();
        for (std::size_t c = 0; c < named->size() && c < kShownCompanions; ++c) {
            const AssetCompanion& companion = (*named)[c];
            const std::string reason = CompanionLeftBehindReason(companion);
            const std::string name = companion.relative.empty()
                                             ? companion.path.filename().string()
                                             : companion.relative.generic_string();
            if (reason.empty()) {
                ImGui::TextDisabled("+ %s", name.c_str());
            } else {
                ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "- %s (%s)", name.c_str(),
                                   reason.c_str());
            }
        }
        // With six companions, four are listed and this line reads "+ 2".
        if (named->size() > kShownCompanions)
            ImGui::TextDisabled("+ %zu", named->size() - kShownCompanions);
        ImGui::Unindent();
    }
    // `count` covers the outside files only, so with 11 of them and 8 listed this reads "+ 3".
    if (count > shown) ImGui::TextDisabled("+ %zu", count - shown);
    ImGui::Spacing();
    // Three equal buttons share the width left by the two gaps between them.
    const float w = (width() - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    char label[128];
    // ImGui takes the id from the part after "###" alone, so the button stays the same one
    // whatever the language of its label.
    std::snprintf(label, sizeof label, "%s###button.copy", Localize("Copy"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = kCopy;
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s###button.keep", Localize("Keep Where They Are"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = kKeep;
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s###button.cancel", Localize("Cancel"));
    if (ImGui::Button(label, ImVec2(w, 0.0f))) choice = Cancelled;
}

// The box draws its own three buttons, so the two flags for the standard ones are ignored. Without
// a press the result stays as it was; clearing `choice` makes one press count once.
void ConfirmBoxCopyAssets::resolveButtons(int* result, bool, bool) {
    if (choice != 0) *result = choice;
    choice = 0;
}

const char* ConfirmBoxCopyAssets::title() {
    return Localize("Copy Assets Into The Project Folder");
}

fs::path CopyAssetBesideProject(const fs::path& file, const fs::path& folder,
                                const fs::path& relative) {
    std::error_code error;
    const fs::path target = folder / relative;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        Logger::Instance().Log(LogLevel::Warning, "CopyAssetBesideProject() -> {} : {}",
                               target.parent_path().string(), error.message());
        return {};
    }
    fs::path destination = target;
    // Counting starts at 2 because the plain name is the first. Each name is built from `target`,
    // not from the last attempt, so "model (2).glb" is followed by "model (3).glb". If exists()
    // fails it yields false, the loop ends, and the copy below reports the problem.
    for (int n = 2; fs::exists(destination, error); ++n) {
        // Importing the same file again finds its earlier copy here, including a numbered one, so
        // no further duplicate is made.
        if (SameContent(file, destination)) return destination;
        destination = Numbered(target, n);
    }
    // Never over an existing file: a file that appeared meanwhile stays as it is.
    fs::copy_file(file, destination, fs::copy_options::none, error);
    if (error) {
        Logger::Instance().Log(LogLevel::Warning, "CopyAssetBesideProject() -> {} : {}",
                               destination.string(), error.message());
        return {};
    }
    Logger::Instance().Log(LogLevel::Info, "CopyAssetBesideProject() -> {}", destination.string());
    return destination;
}

// The empty string is the signal that a companion can be copied; callers test for it instead of
// looking at the fields themselves.
std::string CompanionLeftBehindReason(const AssetCompanion& companion) {
    if (!companion.found) return Localize("not found");
    if (companion.relative.empty()) return Localize("outside the folder of the file that names it");
    return {};
}

namespace {

// Copies a companion to exactly its place: a file already there with the same content is used,
// a different one is never replaced. False with the reason.
bool CopyToExactPlace(const fs::path& from, const fs::path& to, std::string& why) {
    std::error_code error;
    if (fs::exists(to, error)) {
        if (SameContent(from, to)) return true;
        why = Localize("another file stands at its place");
        return false;
    }
    fs::create_directories(to.parent_path(), error);
    // Runs only if the folders could be made; `error` then holds the first failure of either step,
    // so one check below serves both.
    if (!error) fs::copy_file(from, to, fs::copy_options::none, error);
    if (error) {
        why = error.message();
        return false;
    }
    return true;
}

// Whether the companions can go to their places below the folder: none finds a different file
// there.
bool CompanionPlacesFree(const fs::path& place, const std::vector<AssetCompanion>& companions) {
    for (const AssetCompanion& companion : companions) {
        // A companion that won't be copied can't clash with anything.
        if (!CompanionLeftBehindReason(companion).empty()) continue;
        std::error_code error;
        const fs::path target = place / companion.relative;
        // A file with the same content doesn't block the place, as CopyToExactPlace will use it.
        // With no companions the result is true.
        if (fs::exists(target, error) && !SameContent(companion.path, target)) return false;
    }
    return true;
}

} // namespace

fs::path CopyAssetWithCompanions(const fs::path& file,
                                 const std::vector<AssetCompanion>& companions,
                                 const fs::path& folder, const fs::path& relative,
                                 std::vector<std::string>& leftBehind) {
    fs::path place = relative.parent_path();
    if (!CompanionPlacesFree(folder / place, companions)) {
        // The companions keep their names (the file refers to them by name): the set goes into
        // a folder of its own.
        const std::string stem = relative.stem().string();
        // For "models/house.glb" the candidates are "models/house", "models/house (2)" and so on.
        // An existing folder is accepted if the companions fit in it, so a repeated import can
        // land in the folder of the earlier one. If none of the 999 fits, `place` stays as it was
        // and the clashing companions end up in `leftBehind`.
        for (int n = 1; n < 1000; ++n) {
            const fs::path candidate =
                    place / (n == 1 ? stem : stem + " (" + std::to_string(n) + ")");
            std::error_code error;
            if (!fs::exists(folder / candidate, error) ||
                (fs::is_directory(folder / candidate, error) &&
                 CompanionPlacesFree(folder / candidate, companions))) {
                place = candidate;
                break;
            }
        }
    }
    // The file itself may get a numbered name here; its companions may not, since the file refers
    // to them by name. They are therefore placed relative to the folder of the copy, and only once
    // the copy exists.
    const fs::path copy = CopyAssetBesideProject(file, folder, place / relative.filename());
    if (copy.empty()) return {};
    for (const AssetCompanion& companion : companions) {
        std::string why = CompanionLeftBehindReason(companion);
        // The copy is tried only for a companion that can go along. If it fails it fills `why`, so
        // both kinds of failure reach the report below with a reason.
        if (why.empty() &&
            CopyToExactPlace(companion.path, copy.parent_path() / companion.relative, why)) {
            continue;
        }
        Logger::Instance().Log(LogLevel::Warning,
                               "CopyAssetWithCompanions() -> {} names {}, not copied : {}",
                               file.filename().string(), companion.path.string(), why);
        // Entries are appended and the list is never cleared here, so one list can gather the
        // results of several files.
        leftBehind.push_back(companion.path.filename().string() + " (" + why + ")");
    }
    return copy;
}

void ImportAssetsOfferingCopy(std::vector<fs::path> files, ConfirmBoxCopyAssets::Import import,
                              const fs::path& base) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr || !import) return;
    std::vector<bool> outside(files.size(), false);
    bool any = false;
    // A project without a path has no folder to copy into: every mark stays false and the files
    // are imported directly.
    if (!project->path.empty()) {
        const fs::path folder = project->path.parent_path();
        for (std::size_t i = 0; i < files.size(); ++i) {
            outside[i] = !IsInsideFolder(files[i], folder);
            any = any || outside[i];
        }
    }
    if (!any) {
        import(files);
        return;
    }
    std::vector<fs::path> destinations;
    destinations.reserve(files.size());
    for (const fs::path& file : files) {
        fs::path relative = file.filename();
        if (!base.empty()) {
            // The comparison is on the path text alone. With base "/data/city" and file
            // "/data/city/tex/a.png", `below` is "tex/a.png" and the destination "city/tex/a.png".
            // An empty result or one starting with ".." means the file isn't below the base, so
            // its bare name is kept.
            const fs::path below = file.lexically_relative(base);
            if (!below.empty() && *below.begin() != "..") relative = base.filename() / below;
        }
        destinations.push_back(std::move(relative));
    }
    // One question at a time: a box still open gets the newer files.
    ConfirmBoxCopyAssets* box = OpenConfirmBox<ConfirmBoxCopyAssets>(
            ConfirmBoxDelegatorBase::NoButtons | ConfirmBoxDelegatorBase::Wide,
            [](int result) { OnCopyAssetsClosed(result); });
    // The companions must be looked up before `files` is moved into the box below. Files inside
    // the folder keep an empty entry, so that the index still matches.
    std::vector<std::vector<AssetCompanion>> companions(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (outside[i]) companions[i] = AssetCompanionFiles::Find(files[i]);
    }
    // All lists are replaced together; a mix of old and new ones would break their shared index.
    box->files = std::move(files);
    box->outside = std::move(outside);
    box->destinations = std::move(destinations);
    box->companions = std::move(companions);
    box->import = std::move(import);
}

void AddAssetFilesToCurrentProject(const std::vector<fs::path>& files) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr || files.empty()) return;
    if (files.size() == 1) AddAsset(project, files.front(), 0);
    else AddAssetFiles(*project, files);
}

void OnCopyAssetsClosed(int result) {
    ConfirmBoxCopyAssets* box = OpenBox();
    if (box == nullptr || !box->import) return;
    // The callback is taken out and cleared before anything runs, so a second call for the same
    // box returns at the check above. The explicit null is needed because a moved-from
    // std::function has no specified content.
    ConfirmBoxCopyAssets::Import import = std::move(box->import);
    box->import = nullptr;
    if (result == ConfirmBoxCopyAssets::kKeep) {
        import(box->files);
        return;
    }
    Project* project = DocumentContext::Instance().GetCurrentProject();
    // Every result other than Copy and Keep ends here with nothing imported. The project is asked
    // for again, not remembered from when the box opened, so it may be gone by now.
    if (result != ConfirmBoxCopyAssets::kCopy || project == nullptr || project->path.empty())
        return;
    const fs::path folder = project->path.parent_path();
    std::vector<fs::path> chosen;
    std::size_t failed = 0;
    std::vector<std::string> leftBehind;
    for (std::size_t i = 0; i < box->files.size(); ++i) {
        // Files already in the folder pass through unchanged, which keeps the import in its
        // original order.
        if (!box->outside[i]) {
            chosen.push_back(box->files[i]);
            continue;
        }
        // Gives the reference below something to bind to when a file has no entry.
        const std::vector<AssetCompanion> none;
        const std::vector<AssetCompanion>& companions =
                i < box->companions.size() ? box->companions[i] : none;
        const fs::path copy = CopyAssetWithCompanions(box->files[i], companions, folder,
                                                      box->destinations[i], leftBehind);
        if (copy.empty()) {
            // Imported from where it is, so nothing the author chose goes missing.
            chosen.push_back(box->files[i]);
            // Failures are only counted in the loop, so the user gets one notification for all
            // files.
            ++failed;
        } else {
            chosen.push_back(copy);
        }
    }
    if (failed > 0) {
        PushNotification(kNotifyWarning, Localize("Copy Assets Into The Project Folder"),
                         std::to_string(failed) + " " +
                                 Localize("file(s) could not be copied and stay where they are"));
    }
    if (!leftBehind.empty()) {
        std::string text = std::to_string(leftBehind.size()) + " " +
                           Localize("file(s) that the copied files name were not copied") + ":";
        // Names at most five: with seven left behind, five lines are followed by "+ 2".
        for (std::size_t i = 0; i < leftBehind.size() && i < 5; ++i) text += "\n" + leftBehind[i];
        if (leftBehind.size() > 5) text += "\n+ " + std::to_string(leftBehind.size() - 5);
        PushNotification(kNotifyWarning, Localize("Copy Assets Into The Project Folder"), text);
    }
    import(chosen);
}

} // namespace Tarn::Studio::IntegrationUI
