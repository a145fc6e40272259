/*
 * Turns the server's project list reply into what the transfer popups show. Both list readers
 * clear the list, fill it through ReadProjects() and preselect by the current project's id with
 * FindProject(); the state they return tells the popup whether it can go on. SnapshotLabel() words
 * one snapshot and needs its project as well, to look up the authors of the parents.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"

#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace Tarn::Studio::IntegrationUI {

namespace {

using json = nlohmann::json;

// The projects of a reply: the elements of an array, or the member values of an object. A
// project listed twice (its snapshots went on in the next page) is one, its snapshots joined.
bool ReadProjects(const std::string& body, bool withSnapshots,
                  std::vector<CloudProject>& projects) {
    // Bad JSON, a missing id or name, or a member of the wrong type throws, so one bad element
    // fails the whole reply. Projects read before it stay in the list.
    try {
        const json reply = json::parse(body);
        if (!reply.is_array() && !reply.is_object()) return false;
        std::unordered_map<std::string, std::size_t> indexOf;
        for (const json& element : reply) {
            CloudProject project;
            project.id = element.at("id").get<std::string>();
            project.name = element.at("name").get<std::string>();
            if (withSnapshots && element.contains("snapshot_entities")) {
                for (const json& snapshot : element.at("snapshot_entities")) {
                    CloudSnapshot s;
                    s.id = snapshot.at("id").get<std::string>();
                    if (snapshot.contains("user_entity")) {
                        s.authorEmail = snapshot["user_entity"].value("email", std::string());
                    }
                    s.description = snapshot.value("description", std::string());
                    // Servers of earlier releases list no parents.
                    if (snapshot.contains("parents") && snapshot["parents"].is_array()) {
                        for (const json& parent : snapshot["parents"])
                            s.parents.push_back(parent.get<std::string>());
                    }
                    project.snapshots.push_back(std::move(s));
                }
            }
            // projects.size() is the place a new project will take; emplace() keeps the old place
            // when the id is known. For ids a, b, a the places are 0 and 1, and the third
            // element's snapshots are appended to project 0, whose name stays.
            const auto [at, added] = indexOf.emplace(project.id, projects.size());
            if (added) {
                projects.push_back(std::move(project));
            } else {
                std::vector<CloudSnapshot>& snapshots = projects[at->second].snapshots;
                for (CloudSnapshot& s : project.snapshots) snapshots.push_back(std::move(s));
            }
        }
        return true;
    } catch (const json::exception& error) {
        Logger::Instance().Log(LogLevel::Warning,
                               "CloudProject::ReadProjects() -> unreadable project list : {}",
                               error.what());
        return false;
    }
}

int FindProject(const std::vector<CloudProject>& projects, const std::string& id) {
    // With no current id nothing is selected, even if the reply held a project with an empty id.
    if (id.empty()) return -1;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        if (projects[i].id == id) return int(i);
    }
    return -1;
}

} // namespace

std::string SnapshotLabel(const CloudProject& project, const CloudSnapshot& snapshot) {
    std::string label = snapshot.id + " (" + snapshot.description + ")";
    if (!snapshot.authorEmail.empty()) label += " by " + snapshot.authorEmail;
    const auto named = [&project](const std::string& id) {
        // A parent 0123456789ab reads 01234567, followed by its author when the project lists that
        // snapshot with one; shorter ids are shown whole.
        std::string text = id.substr(0, 8);
        for (const CloudSnapshot& other : project.snapshots) {
            if (other.id == id && !other.authorEmail.empty()) text += " by " + other.authorEmail;
        }
        return text;
    };
    if (snapshot.parents.size() == 1) label += ", from " + named(snapshot.parents[0]);
    // Parents after the second are not shown.
    if (snapshot.parents.size() >= 2) {
        label += ", merge of " + named(snapshot.parents[0]) + " and " + named(snapshot.parents[1]);
    }
    return label;
}

TransferState ReadDownloadProjectList(const std::string& body, const std::string& currentProjectId,
                                      CloudProjectList& list) {
    list = {};
    if (!ReadProjects(body, true, list.projects)) return TRANSFER_FAILED;
    list.selectedProject = FindProject(list.projects, currentProjectId);
    // No match falls back to the first project, so the test below fails only an empty list.
    if (list.selectedProject < 0 && !list.projects.empty()) list.selectedProject = 0;
    if (list.selectedProject < 0) return TRANSFER_FAILED;
    // A selected project without snapshots leaves selectedSnapshot at -1 and so gives
    // TRANSFER_FAILED.
    if (!list.projects[std::size_t(list.selectedProject)].snapshots.empty())
        list.selectedSnapshot = 0;
    return list.selectedSnapshot >= 0 ? TRANSFER_READY : TRANSFER_FAILED;
}

TransferState ReadUploadProjectList(const std::string& body, const std::string& currentProjectId,
                                    const std::string& fallbackName, CloudProjectList& list,
                                    std::string& name) {
    list = {};
    if (!ReadProjects(body, false, list.projects)) return TRANSFER_FAILED;
    list.selectedProject = FindProject(list.projects, currentProjectId);
    // An empty list is no failure here, unlike for the download; name is changed only once the
    // reply has been read.
    name = list.selectedProject >= 0 ? list.projects[std::size_t(list.selectedProject)].name
                                     : fallbackName;
    return TRANSFER_READY;
}

} // namespace Tarn::Studio::IntegrationUI
