#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

#include <chrono>
#include <string>
#include <system_error>
#include <vector>


#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Command/CommandSystem.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetPlacement.h"
#include "Tarn/Studio/IntegrationUI/Document/DirectEdits.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/Widgets/Notifications.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

void LogCannotWrite(const fs::path& path, const std::string& reason) {
    Logger::Instance().Log(LogLevel::Fatal, "Saver::Save() -> file cannot be written : {} ({})",
                           path.string(), reason);
}

/**
 * The saved state of the project last opened, created or saved: its UUID, the document's
 * version in the command histories and the count of edits made outside them, and the checksum
 * of its text then (when known).
 */
struct SavedState {
    UUID uuid;
    std::uint64_t version = 0;
    std::uint64_t directEdits = 0;
    std::uint32_t checksum = 0;
    bool checksumKnown = false;
    bool known = false;
};

SavedState& LastSaved() {
    static SavedState state;
    return state;
}

/// The project as it is now is its saved state.
void RememberSaved(const Project& project, std::uint32_t checksum, bool checksumKnown) {
    RestartDirectEditWatch();
    LastSaved() = {project.GetUUID(), Studio::CommandSystem::Instance().DocumentVersion(),
                   DirectEditCount(), checksum,
                   checksumKnown,     true};
}

/// The checksum of the project's text, made piece by piece without holding the whole text;
/// false when a writer fails.
bool TextChecksum(Project& project, std::uint32_t& checksum) {
    checksum = 0;
    return WriteProjectText(project, [&checksum](std::string& piece) {
        checksum = computeCrc32(checksum, piece.data(), piece.size());
    });
}

/// Whether the histories or the edits outside them moved since the save (or the project is not
/// the one saved): false means unchanged for sure.
bool CountersMoved(const Project& project) {
    const SavedState& saved = LastSaved();
    if (!saved.known || saved.uuid != project.GetUUID()) return true;
    return Studio::CommandSystem::Instance().DocumentVersion() != saved.version ||
           DirectEditCount() != saved.directEdits;
}

/// A project file larger than this is not written again for the title's mark (about 7 ms).
constexpr std::uintmax_t kTitleTextBytes = std::uintmax_t(1) << 20;
/// Nor is a project whose text took longer than this to write for the mark.
constexpr double kTitleTextSeconds = 0.008;

} // namespace

bool Saver::WriteText(Project& project, std::string& text, std::string* error,
                      std::string* replaced) {
    return WriteProjectText(project, text, error, replaced);
}

bool Saver::Save() {
    if (mProject == nullptr || mProject->path.empty()) {
        return false;
    }
    const fs::path path = mProject->path;
    std::error_code ec;
    const fs::path folder = fs::absolute(path, ec).parent_path();
    if (ec || !fs::is_directory(folder, ec)) {
        LogCannotWrite(path, "no folder");
        return false;
    }
    // The text goes to the file piece by piece as it is written, and its checksum with it: a
    // large project's text never exists whole in memory and is never read back.
    std::uint32_t checksum = 0;
    std::string reason;
    std::string replacedText;
    bool made = false;
    const bool written = WriteFileAtomically(
            path,
            [this, &checksum, &replacedText, &made](const FileByteSink& write, std::string& fault) {
                bool writing = true;
                made = WriteProjectText(
                        *mProject,
                        [&](std::string& piece) {
                            checksum = computeCrc32(checksum, piece.data(), piece.size());
                            // After a failed write the rest of the text is made but not kept.
                            writing = writing && write(piece);
                        },
                        &fault, &replacedText);
                return made && writing;
            },
            0666, &reason);
    const bool replaced = made && !replacedText.empty();
    if (replaced) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Saver::Save() -> texts that are not UTF-8 are written with "
                               "replacement characters : {} ({})",
                               path.string(), replacedText);
    }
    if (!written) {
        LogCannotWrite(path, reason);
        return false;
    }
    // Relative asset paths are read against the project's folder from now on.
    fs::current_path(folder, ec);
    Logger::Instance().Log(LogLevel::Info, "Saver::Save() -> {}", path.string());
    PushNotification(kNotifySuccess, Localize("Saved"), path.string());
    if (replaced) {
        PushNotification(kNotifyWarning, Localize("Texts That Are Not UTF-8 Were Replaced"),
                         path.string());
    }
    // Saved all the same, but the author learns which files will not travel with the project.
    if (const std::vector<Asset*> outside = AssetsOutsideProjectFolder(*mProject);
        !outside.empty()) {
        const std::string text = DescribeAssetsOutsideProjectFolder(outside);
        Logger::Instance().Log(LogLevel::Warning, "Saver::Save() -> {}", text);
        PushNotification(kNotifyWarning, Localize("Assets Outside The Project Folder"), text);
    }
    mProject->checksum = checksum;
    GlobalContext::Instance().SetTitleProject(path.filename().string());
    RememberSaved(*mProject, checksum, true);
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion->isEnabled()) {
            expansion->onProjectSaved(mProject);
        }
    }
    return true;
}

bool Saver::SaveAs(const fs::path& path) {
    if (mProject == nullptr || path.empty()) {
        return false;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        return false;
    }
    const fs::path target = WithProjectExtension(path);
    if (fs::is_directory(target, ec)) {
        return false;
    }
    // The old path stays until the new file is really written; nothing is emptied beforehand.
    const fs::path previous = mProject->path;
    mProject->path = target;
    if (!Save()) {
        mProject->path = previous;
        return false;
    }
    if (Preference* preference = GlobalContext::Instance().GetPreference()) {
        preference->AddRecentProject(target.string());
    }
    return true;
}

fs::path WithProjectExtension(fs::path path) {
    path.replace_extension(".tsproj");
    return path;
}

void MarkProjectSaved(Project* project) {
    if (project == nullptr) {
        return;
    }
    std::uint32_t checksum = 0;
    const bool known = TextChecksum(*project, checksum);
    MarkProjectSaved(project, known ? checksum : 0u);
}

void MarkProjectSaved(Project* project, std::uint32_t textChecksum) {
    if (project == nullptr) {
        return;
    }
    RememberSaved(*project, textChecksum, textChecksum != 0);
}

bool ProjectChangedSinceSave(Project* project) {
    if (project == nullptr) {
        return false;
    }
    SavedState& saved = LastSaved();
    if (!CountersMoved(*project)) {
        return false;
    }
    if (!saved.known || saved.uuid != project->GetUUID()) {
        return true;
    }
    const std::uint64_t version = Studio::CommandSystem::Instance().DocumentVersion();
    const std::uint64_t edits = DirectEditCount();
    // The histories say changed, but edits may have cancelled out (a move and the move back):
    // the text decides, when the saved one's checksum is known.
    std::uint32_t checksum = 0;
    if (!saved.checksumKnown || !TextChecksum(*project, checksum) || checksum != saved.checksum) {
        return true;
    }
    // The same text: this state counts as the saved one from now on.
    saved.version = version;
    saved.directEdits = edits;
    return false;
}

bool ProjectChangedSinceSaveKept(Project* project) {
    struct Asked {
        const Project* project = nullptr;
        std::uint64_t version = 0;
        std::uint64_t edits = 0;
        SavedState saved;
        bool answer = false;
        bool valid = false;
    };
    static Asked last;
    const SavedState& saved = LastSaved();
    const std::uint64_t version = Studio::CommandSystem::Instance().DocumentVersion();
    const std::uint64_t edits = DirectEditCount();
    if (last.valid && last.project == project && last.version == version && last.edits == edits &&
        last.saved.known == saved.known && last.saved.uuid == saved.uuid &&
        last.saved.version == saved.version && last.saved.directEdits == saved.directEdits &&
        last.saved.checksum == saved.checksum) {
        return last.answer;
    }
    // The text of a large project takes a frame many times over to write: the mark goes by the
    // histories and the edits outside them, and only the question before closing compares texts.
    static const Project* slowProject = nullptr;
    std::error_code ec;
    const bool large =
            project != nullptr &&
            (project == slowProject ||
             (!project->path.empty() && fs::file_size(project->path, ec) > kTitleTextBytes && !ec));
    if (large) {
        last.answer = CountersMoved(*project);
    } else {
        const auto start = std::chrono::steady_clock::now();
        last.answer = ProjectChangedSinceSave(project);
        const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > kTitleTextSeconds) slowProject = project;
    }
    last.project = project;
    last.version = version;
    last.edits = edits;
    last.saved = LastSaved();
    last.valid = true;
    return last.answer;
}

} // namespace Tarn::Studio::IntegrationUI
