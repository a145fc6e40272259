/*
 * Builds an icon atlas from a style JSON file picked in a box and the SVG files beside it.
 * onRender() requests a file dialog, whose later answer goes to SetStylePath(); that fills
 * stylePath and svgPaths, on which everything after depends. Closing the box hands it and the
 * result to the callback, which OpenPOIAtlasGenerator() sets to GeneratePOIAtlas(). There each
 * file name is split by ParseIconFileName(), matched to a style by its code, inset into a
 * temporary SVG and added to the builder before the save.
 */
#include "Tarn/Studio/IntegrationUI/ARAtlas/PopupPOIAtlasGenerator.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <exception>
#include <system_error>

#include <imgui.h>

#include "Tarn/Carto/POIPictureInset.h"
#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Carto/POIStyle.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

PopupPOIAtlasGenerator::PopupPOIAtlasGenerator(CloseCallback callback)
    : boxCallback(std::move(callback)) {}

const char* PopupPOIAtlasGenerator::title() { return Localize("Generate POI Atlas"); }

const char* PopupPOIAtlasGenerator::icon() { return kIconOriginate; }

void PopupPOIAtlasGenerator::onClose(int result) {
    // The constructor's default callback is empty, and calling an empty std::function throws,
    // hence the test.
    if (boxCallback) boxCallback(*this, result);
}

void PopupPOIAtlasGenerator::SetStylePath(const fs::path& path) {
    stylePath = path;
    // Cleared before the listing, so a folder that cannot be read leaves the list empty and
    // Confirm disabled instead of keeping the files of the previous choice.
    svgPaths.clear();
    std::error_code error;
    fs::directory_iterator entries(path.parent_path(), error);
    if (error) {
        Logger::Instance().Log(LogLevel::Warning,
                               "PopupPOIAtlasGenerator::SetStylePath() -> cannot list {} : {}",
                               path.parent_path().string(), error.message());
        return;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        // Files are kept in the order the directory yields them, which the standard leaves
        // unspecified. Names are not checked here; unsuitable ones are passed over in
        // GeneratePOIAtlas().
        if (entries->path().extension() == ".svg") svgPaths.push_back(entries->path());
    }
}

void PopupPOIAtlasGenerator::onRender() {
    // Horizontal spacing of zero makes the button and the path field touch, while the vertical
    // spacing stays as it was. The matching PopStyleVar() must run on every path through this
    // method.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    ImGui::TextUnformatted(Localize("Source"));
    const float side = ImGui::GetFrameHeight();
    if (ImGui::Button(kIconFolderOpen, ImVec2(side, side))) {
        // A local copy lets the lambda capture a plain number instead of this, so the box is
        // looked up afresh when the answer comes.
        const std::uint32_t id = this->id;
        NFD::FileBrowser::Get().request(
                NFD::FileBrowser::OpenFile,
                [id](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                    // The box may be gone by the time the dialog answers.
                    auto* box = static_cast<PopupPOIAtlasGenerator*>(ConfirmBoxes::Find(id));
                    if (box == nullptr || result != NFD::FileBrowser::Okay || paths.empty() ||
                        paths[0] == nullptr) {
                        return;
                    }
                    box->SetStylePath(fs::u8path(paths[0]));
                },
                Localize("Select POI Style JSON.."), "json");
    }
    ImGui::SameLine();
    const std::string shown = stylePath.string();
    ImGui::BeginChild("##poi.style.path", ImVec2(ImGui::GetContentRegionAvail().x, side), true,
                      ImGuiWindowFlags_NoScrollbar);
    // Centres the text in the field: with a 13 pixel font and a vertical frame padding of 3, side
    // is 19 and the text starts at (19 - 13) / 2 = 3.
    ImGui::SetCursorPosY((side - ImGui::GetTextLineHeight()) * 0.5f);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

bool ParseIconFileName(const std::string& stem, std::string& name, std::int32_t& code) {
    // Splits at the first underscore: "cafe_ 12b" gives the name "cafe" and the code 12, while
    // "a_b_3" fails because "b" follows the first underscore.
    const std::size_t underscore = stem.find('_');
    if (underscore == std::string::npos) return false;
    const char* at = stem.data() + underscore + 1;
    const char* end = stem.data() + stem.size();
    while (at != end && std::isspace(static_cast<unsigned char>(*at))) ++at;
    if (at != end && *at == '+') ++at; // from_chars takes "-" but not "+"
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(at, end, value);
    // An overflowing number is reported through error as well, so it fails here. Both outputs are
    // assigned after this test and keep their old values on failure.
    if (error != std::errc() || stop == at) return false;
    name = stem.substr(0, underscore);
    code = value;
    return true;
}

bool GeneratePOIAtlas(PopupPOIAtlasGenerator& box, int result) {
    if (result != ConfirmBoxDelegatorBase::Confirmed) return false;
    Carto::POIStyleTable styles;
    try {
        // A file that cannot be loaded is reported by an exception; it is caught here so that it
        // does not escape into the box's close handling.
        Carto::LoadPOIStyles(styles, box.stylePath.string());
    } catch (const std::exception& error) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "GeneratePOIAtlas() -> not a POI style file {} : {}",
                               box.stylePath.string(), error.what());
        return false;
    }
    // Each picture is set into its badge as the default atlas's are (a picture drawn to the edges
    // of its view box would cover its disc), in a folder of its own that goes after the save.
    std::error_code error;
    // The process id in the folder name keeps two running instances from writing into, or
    // deleting, each other's pictures.
    const fs::path insets =
            fs::temp_directory_path(error) / ("tessary-poi-pictures-" + std::to_string(::getpid()));
    fs::create_directories(insets, error);
    // The destructor removes the folder on every return below, including a failed save. The guard
    // is declared before the builder and so destroyed after it, which keeps the inset files on
    // disk for as long as the builder exists.
    struct RemovedAtEnd {
        fs::path folder;
        ~RemovedAtEnd() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removed{insets};
    Carto::POIAtlas::Builder builder;
    for (const fs::path& svg : box.svgPaths) {
        std::string name;
        std::int32_t code = 0;
        if (!ParseIconFileName(svg.stem().string(), name, code)) continue;
        const auto style = styles.find(code);
        if (style == styles.end()) continue;
        // Named by code rather than by the source file, so code 12 becomes "12.svg" whatever
        // characters the original name holds.
        const fs::path inset = insets / (std::to_string(code) + ".svg");
        if (!Carto::POIPictureInset::write(svg.string(), inset.string(),
                                           style->second.panelOutlineThickness)) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "GeneratePOIAtlas() -> cannot set {} into a badge",
                                   svg.string());
            // One picture that cannot be inset is left out with a warning, and the atlas is still
            // built from the others.
            continue;
        }
        builder.addIcon(name, code, style->second, inset.string().c_str());
    }
    builder.setMapIconSize(64);
    builder.setVectorIconSize(128);
    const fs::path target = box.stylePath.parent_path() / "poi.atlas";
    if (!builder.save(target.string().c_str())) {
        Logger::Instance().Log(LogLevel::Fatal, "GeneratePOIAtlas() -> cannot save {}",
                               target.string());
        return false;
    }
    Logger::Instance().Log(LogLevel::Info, "GeneratePOIAtlas() -> {}", target.string());
    return true;
}

void OpenPOIAtlasGenerator() {
    // The lambda drops the bool result, so the outcome reaches the user through the log entries.
    OpenConfirmBox<PopupPOIAtlasGenerator>(
            0, {}, [](PopupPOIAtlasGenerator& box, int result) { GeneratePOIAtlas(box, result); });
}

} // namespace Tarn::Studio::IntegrationUI
