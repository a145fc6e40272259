/*
 * Merges the open project with another version of it, which is either a newer server snapshot or a
 * second copy on the disk. start prepares a disk copy at once or begins a download, which process
 * steps until it ends; both ways lead into prepare, which reads the base, mine and theirs and
 * builds the merge. Choices are then kept by object uuid until apply brings the merged project in
 * and copies the files it takes from theirs. mStage decides which calls do anything, and failures
 * pass through fail, which ends the session and removes the download folder.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/ProjectMergeSession.h"

#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Core/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"

#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

/// A project file's text parsed; a discarded value when it cannot be read.
json ReadProjectFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return json(json::value_t::discarded);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Parsing without exceptions gives a discarded value for broken text, so prepare's is_object()
    // check catches it just like an unreadable file.
    return json::parse(text, nullptr, false);
}

} // namespace

ProjectMergeSession::ProjectMergeSession(const CloudServices& services, Http::Cookies cookies,
                                         TransferProject current, NewerVersion theirs)
    : mServices(&services), mCookies(std::move(cookies)), mProject(std::move(current)),
      mTheirs(std::move(theirs)) {}

// mServices stays null here; the non-empty mOtherFile is what sends start down the disk path.
ProjectMergeSession::ProjectMergeSession(TransferProject current, fs::path otherFile)
    : mProject(std::move(current)), mOtherFile(std::move(otherFile)) {}

ProjectMergeSession::~ProjectMergeSession() {
    // The download goes before its folder, since it may still be writing there.
    mDownload.reset(); // cancels what still runs
    removeDownload();
}

// Ends the session for good: start accepts only the New stage, so another try needs a new session.
void ProjectMergeSession::fail(std::string why) {
    Logger::Instance().Log(LogLevel::Warning, "ProjectMergeSession -> failed : {}", why);
    mFailure = std::move(why);
    mStage = Stage::Failed;
    mDownload.reset();
    removeDownload();
}

void ProjectMergeSession::removeDownload() {
    // The folder is set only for a download, so a merge with a copy on the disk never deletes that
    // copy's folder.
    if (mDownloadFolder.empty()) return;
    std::error_code ec;
    fs::remove_all(mDownloadFolder, ec);
    mDownloadFolder.clear();
}

bool ProjectMergeSession::start() {
    if (mStage != Stage::New) return false;
    mProjectFile = mProject.manifest(TransferManifest::Ids).projectFile;
    if (mProjectFile.empty()) {
        fail("the project has no file yet: save it first");
        return false;
    }
    if (!mOtherFile.empty()) {
        // A copy on the disk needs no transfer, so the session is Ready or Failed before start
        // returns. The folder of that copy is where apply later finds its asset files.
        prepare(mOtherFile, mOtherFile.parent_path());
        return mStage == Stage::Ready;
    }
    if (mServices == nullptr || mTheirs.snapshotId.empty()) {
        fail("no newer version to merge with");
        return false;
    }
    // Their version arrives in a folder of its own beside the project; the project's own files
    // stay as they are until the merge is applied.
    std::error_code ec;
    const fs::path folder = mProjectFile.parent_path() / ".tessary" / "merge";
    // Leftovers of an earlier download go first, so that none of them passes for a file of their
    // version.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        fail("no folder for their version : " + ec.message());
        return false;
    }
    // Noted before the download starts, so that fail can remove the folder if starting it does not
    // work.
    mDownloadFolder = folder;
    mDownload = std::make_unique<SyncDownloadSessionImpl>(*mServices, mCookies, mTheirs.snapshotId);
    if (!mDownload->start(folder)) {
        fail("their version cannot be downloaded");
        return false;
    }
    mStage = Stage::Downloading;
    return true;
}

bool ProjectMergeSession::process() {
    if (mStage == Stage::Downloading && mDownload && mDownload->process()) {
        // An ended download may also have failed or been cancelled; only SESSION_FINISHED leads on
        // to prepare.
        if (mDownload->state() != SESSION_FINISHED) {
            const std::string why = mDownload->failureText();
            fail("their version did not arrive" + (why.empty() ? std::string() : ": " + why));
        } else {
            const fs::path file = mDownload->projectFilePath();
            prepare(file, mDownloadFolder);
        }
    }
    // Ready, Applied and Failed all count as done, so stepping on after the end is harmless.
    return mStage != Stage::New && mStage != Stage::Downloading;
}

void ProjectMergeSession::cancel() {
    // Cancelling a session that is still New also fails it, so a later start is refused. From
    // Ready on nothing is running, and the merge is left as it is.
    if (mStage == Stage::Downloading || mStage == Stage::New) fail("cancelled");
}

bool ProjectMergeSession::prepare(const fs::path& theirFile, const fs::path& theirFolder) {
    mTheirFolder = theirFolder;
    const json theirs = ReadProjectFile(theirFile);
    if (!theirs.is_object()) {
        fail("their version is not a project file : " + theirFile.filename().string());
        return false;
    }
    // The base is the one kept beside the open project, else (a copy made elsewhere from the
    // same snapshot) the one kept beside theirs.
    std::string why;
    std::optional<ProjectBase> base = ProjectBase::read(mProjectFile, why);
    if (!base && !mOtherFile.empty()) base = ProjectBase::read(mOtherFile, why);
    if (!base) {
        fail("no base is kept beside the project, so what each side changed is not known" +
             (why.empty() ? std::string() : " (" + why + ")"));
        return false;
    }
    const json baseValue = json::parse(base->projectText, nullptr, false);
    // Mine comes from the open project through its manifest and not from its file on the disk.
    json mine = json::parse(mProject.manifest(TransferManifest::Text).projectText, nullptr, false);
    if (!baseValue.is_object() || !mine.is_object()) {
        fail(std::string("the base or the open project cannot be read : ") +
             (baseValue.is_object() ? "the open project's text cannot be written"
                                    : "the base is not a project file"));
        return false;
    }
    if (baseValue.value("uuid", "") != theirs.value("uuid", "")) {
        fail("their version is not a version of this project");
        return false;
    }
    mBaseSnapshot = base->snapshotId;
    mMerge.emplace(baseValue, std::move(mine), theirs);
    mChoices.clear();
    mStage = Stage::Ready;
    return true;
}

const std::vector<MergeConflict>& ProjectMergeSession::conflicts() const {
    static const std::vector<MergeConflict> kNone;
    return mMerge ? mMerge->conflicts() : kNone;
}

MergeChoice ProjectMergeSession::choice(const std::string& uuid) const {
    auto it = mChoices.find(uuid);
    return it != mChoices.end() ? it->second : MergeChoice::Mine;
}

void ProjectMergeSession::chooseAll(MergeChoice choice) {
    // Before the merge is prepared conflicts() is empty, so this sets nothing.
    for (const MergeConflict& conflict : conflicts()) mChoices[conflict.uuid] = choice;
}

std::size_t ProjectMergeSession::selectConflicts() {
    std::vector<std::string> uuids;
    for (const MergeConflict& conflict : conflicts()) uuids.push_back(conflict.uuid);
    return mProject.select ? mProject.select(uuids) : 0;
}

bool ProjectMergeSession::apply() {
    if (mStage != Stage::Ready || !mMerge) return false;
    // Every file the merged project takes from their copy must lie inside both folders.
    const fs::path folder = mProjectFile.parent_path();
    std::vector<std::pair<fs::path, fs::path>> copies;
    // All paths are resolved before anything changes, so one bad path stops the merge while the
    // open project and its files are still untouched.
    for (const std::string& path : mMerge->theirFiles(mChoices)) {
        fs::path from, to;
        if (!ResolveTransferPath(mTheirFolder, path, from) ||
            !ResolveTransferPath(folder, path, to)) {
            fail("a file of their version lies outside the project's folder : " + path);
            return false;
        }
        copies.emplace_back(std::move(from), std::move(to));
    }
    std::string why;
    // The project comes before the files: when it is refused, no asset file has been overwritten
    // yet.
    if (!mProject.applyMerged || !mProject.applyMerged(mMerge->merged(mChoices), why)) {
        fail("the merged project cannot be brought in : " + why);
        return false;
    }
    for (const auto& [from, to] : copies) {
        std::error_code ec;
        // When their copy shares the folder with the open project, both paths name one file, and
        // copying a file onto itself is an error. A target that does not exist yet makes
        // equivalent report an error and return false, hence the clear before copying.
        if (fs::equivalent(from, to, ec)) continue;
        ec.clear();
        fs::create_directories(to.parent_path(), ec);
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fail("a file of their version cannot be copied : " + to.filename().string() + " (" +
                 ec.message() + ")");
            return false;
        }
    }
    mStage = Stage::Applied;
    removeDownload();
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
