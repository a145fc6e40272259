/*
 * Stores and loads the common starting version of a project as a JSON file in a hidden folder
 * beside it. record reads the project file's present text and passes it to write, which writes a
 * temporary file and renames it over the kept one; read parses that file back into the same three
 * fields. All three find the file through fileFor, and failures come back as a result plus a
 * message in error.
 */
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;
using nlohmann::json;

// The whole file name is kept, extension included, so "dir/a.x" gives "dir/.tessary/a.x.base.json"
// and projects sharing a folder don't collide.
fs::path ProjectBase::fileFor(const fs::path& projectFile) {
    return projectFile.parent_path() / ".tessary" /
           (projectFile.filename().string() + ".base.json");
}

bool ProjectBase::write(const fs::path& projectFile, std::string& error) const {
    const fs::path file = fileFor(projectFile);
    std::error_code code;
    fs::create_directories(file.parent_path(), code);
    if (code) {
        error = "cannot make " + file.parent_path().string() + ": " + code.message();
        return false;
    }
    json files = json::object();
    for (const auto& [path, checksum] : this->files) files[path] = checksum;
    // The editor writes its project files as UTF-8; a stray byte would be kept as U+FFFD rather
    // than lose the base.
    const std::string text =
            json{{"snapshot", snapshotId}, {"project", projectText}, {"files", files}}.dump(
                    1, ' ', false, json::error_handler_t::replace);
    // Lies in the same folder as the final file, so the rename stays within one file system.
    const fs::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            fs::remove(temporary, code);
            return false;
        }
    }
    // The inner block has ended by now, so the stream is closed before its file is renamed.
    fs::rename(temporary, file, code);
    if (code) {
        error = "cannot replace " + file.string() + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

bool ProjectBase::record(const fs::path& projectFile, const std::string& snapshotId,
                         std::map<std::string, std::uint32_t> files, std::string& error) {
    // Binary mode keeps the bytes as they stand, line ends included.
    std::ifstream in(projectFile, std::ios::binary);
    if (!in) {
        error = "cannot read " + projectFile.string();
        return false;
    }
    ProjectBase base;
    base.snapshotId = snapshotId;
    base.projectText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    base.files = std::move(files);
    return base.write(projectFile, error);
}

std::optional<ProjectBase> ProjectBase::read(const fs::path& projectFile, std::string& error) {
    const fs::path file = fileFor(projectFile);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "no base kept for " + projectFile.filename().string();
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A parse error, a missing key and a value of the wrong type all throw json::exception, so a
    // half-filled base is dropped and never returned.
    try {
        const json kept = json::parse(text);
        ProjectBase base;
        base.snapshotId = kept.at("snapshot").get<std::string>();
        base.projectText = kept.at("project").get<std::string>();
        for (const auto& [path, checksum] : kept.at("files").items())
            base.files[path] = checksum.get<std::uint32_t>();
        return base;
    } catch (const json::exception& failure) {
        error = file.string() + " cannot be read: " + failure.what();
        return std::nullopt;
    }
}

} // namespace Tarn::Studio::IntegrationUI
