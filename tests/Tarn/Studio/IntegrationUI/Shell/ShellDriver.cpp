// A small program for the window tests: the Studio main window with a UI screen that draws the
// main menu bar, one text field and the confirm boxes, and dispatches the main shortcuts (no
// sign-in). It reports what a test needs to see in a status file (argument 1), rewritten when it
// changes:
//   projects=<number of current projects seen>  stages=<stages of the current one>
//   hover=<file|new|field|other|none>  field=<x> <y> <w> <h>  text=<field text>
//   history=<text>[<selection start>,<selection end>]|...   (the field, frame by frame)
// F9 in the text field plays a composition through SDL's text events: "ㅎ", "하", then "한"
// committed.

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Shell/IdleFrameThrottle.h"
#include "Tarn/Studio/IntegrationUI/Shell/MainMenuBar.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"
#include "Tarn/Studio/IntegrationUI/Shell/ShortcutTable.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/Studio/Window/TextInputController.h"
#include "Tarn/Studio/Window/Window.h"
#include "Tarn/UI/ScreenUI.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Tarn;
using namespace Tarn::Studio::IntegrationUI;

namespace {

// The frame callback is a plain function registered with a null user pointer, so its state lives
// at file scope. main() fills the path and the window id before the loop starts; the functions
// that run once per frame update the rest.
std::string gStatusPath;
std::string gLastStatus;
char gText[256] = "";
int gProjects = 0;
// Compared by address only and never dereferenced, so it may outlast the project it points to. It
// starts null, so the first non-null project raises the count to 1.
const void* gLastProject = nullptr;
std::string gHistory;
std::string gLastEntry;
// 0 means idle; 1 to 3 name the step that the next PlayComposition() call sends.
int gComposeStep = 0;
std::uint32_t gSDLWindow = 0;

// Builds the event in the union member that matches its type. snprintf cuts the text to SDL's
// fixed array and always terminates it; the syllables sent here take three bytes each.
void PushText(bool committed, const char* text) {
    SDL_Event event{};
    if (committed) {
        event.type = SDL_TEXTINPUT;
        event.text.windowID = gSDLWindow;
        std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    } else {
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = gSDLWindow;
        std::snprintf(event.edit.text, sizeof event.edit.text, "%s", text);
    }
    // SDL copies the event into its queue, so the local may go out of scope. The text field sees
    // it only when the queue is next read, not during this call.
    SDL_PushEvent(&event);
}

/// One step of the composition per frame.
void PlayComposition() {
    switch (gComposeStep) {
    case 1: PushText(false, "\xE3\x85\x8E"); break; // ㅎ
    case 2: PushText(false, "\xED\x95\x98"); break; // 하
    case 3:
        // The commit must be queued before the empty editing event that ends the composition. Both
        // go out in the same frame and are read in this order.
        PushText(true, "\xED\x95\x9C"); // 한
        PushText(false, "");
        break;
    default: return;
    }
    // Runs 1, 2, 3, then back to 0. The idle case has already returned, so only a new F9 press
    // starts the sequence again.
    gComposeStep = gComposeStep == 3 ? 0 : gComposeStep + 1;
}

void WriteStatus(const std::string& status) {
    if (status == gLastStatus || gStatusPath.empty()) return;
    gLastStatus = status;
    // Writing to a second file and renaming it over the first keeps a polling reader from seeing a
    // half-written status.
    const std::string temporary = gStatusPath + ".tmp";
    {
        // The inner scope closes and flushes the stream before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << status;
    }
    std::rename(temporary.c_str(), gStatusPath.c_str());
}

void Frame(UI::ScreenUI&, void*) {
    GlobalContext& global = GlobalContext::Instance();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiID fileId = 0;
    if (ImGui::BeginMainMenuBar()) {
        // The id depends on the current window's id stack, so it has to be taken between the begin
        // and end calls of the menu bar. From "###" on, the label alone decides the hash, whatever
        // text stands before it.
        fileId = ImGui::GetID("File###menu.file");
        RenderMainMenuBar();
        ImGui::EndMainMenuBar();
    }
    ImGuiID newId = 0;
    // ImGui names menu popups by depth, and "##Menu_00" is the first level. Hashing with the
    // popup's own id as seed gives the id the entry gets inside it; before the popup first exists,
    // newId stays 0.
    if (ImGuiWindow* popup = ImGui::FindWindowByName("##Menu_00"))
        newId = ImHashStr("###menu.file.new", 0, popup->ID);

    ImGui::SetNextWindowPos(ImVec2(200.0f, 200.0f));
    ImGui::SetNextWindowSize(ImVec2(400.0f, 120.0f));
    ImGui::Begin("Driver", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::InputText("##field", gText, sizeof gText);
    // These three calls describe the last submitted item, so no other widget may come between them
    // and the text field.
    const ImGuiID fieldId = ImGui::GetItemID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The false turns key repeat off: holding F9 over several frames does not restart the
    // composition.
    if (ImGui::IsItemActive() && ImGui::IsKeyPressed(SDL_SCANCODE_F9, false)) gComposeStep = 1;
    ImGui::End();
    PlayComposition();

    Studio::RenderConfirmBoxes();
    Studio::ShortcutManager::ResetAll();
    Studio::ShortcutManager::Main().Update();

    const void* project = global.GetEditorState();
    if (project != gLastProject) {
        gLastProject = project;
        ++gProjects;
    }
    std::string entry = gText;
    // ImGui keeps one input state for whichever field was last edited, so both ids must match
    // before the selection is read. It counts characters, not bytes: "an" plus one composed
    // syllable, five bytes in all, gives [2,3].
    if (g.ActiveId == fieldId && g.InputTextState.ID == fieldId) {
        entry += "[" + std::to_string(g.InputTextState.Stb.select_start) + "," +
                 std::to_string(g.InputTextState.Stb.select_end) + "]";
    }
    // Equal neighbouring entries are folded into one, so the history grows with changes and not
    // with the frame count.
    if (entry != gLastEntry) {
        gLastEntry = entry;
        gHistory += entry + "|";
    }
    // Zero is tested first because fileId and newId are also 0 while their menus are absent;
    // otherwise an empty spot could be reported as "file".
    const char* hover = g.HoveredId == 0         ? "none"
                        : g.HoveredId == fileId  ? "file"
                        : g.HoveredId == newId   ? "new"
                        : g.HoveredId == fieldId ? "field"
                                                 : "other";
    const Project* current = global.GetEditorState();
    char field[128];
    std::snprintf(field, sizeof field, "%d %d %d %d", int(min.x), int(min.y), int(max.x - min.x),
                  int(max.y - min.y));
    WriteStatus("projects=" + std::to_string(gProjects) +
                "\nstages=" + std::to_string(current != nullptr ? current->stages.size() : 0) +
                "\nhover=" + hover + "\nfield=" + field + "\ntext=" + gText +
                "\nhistory=" + gHistory + "\n");
}

} // namespace

int main(int argc, char** argv) {
    // Without an argument the path stays empty and WriteStatus() writes nothing.
    gStatusPath = argc > 1 ? argv[1] : "";
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();

    Studio::Window window;
    Studio::StudioWindowOptions options;
    options.name = "Tessary Shell Driver";
    if (!window.create(1024, 700, options)) return 2;
    window.targetFrameRate = 60.0f;
    // The id exists only once create() has succeeded, and the synthetic text events carry it.
    gSDLWindow = SDL_GetWindowID(window.getSDLWindow());

    GlobalContext& global = GlobalContext::Instance();
    global.mainWindow = &window;
    global.application = window.getApplication();
    global.LoadPreference("driver.preference", folder + "/");
    InstallQuitPrompt(window);
    InitializeShortcuts();
    CreateDefaultProject();

    Context* context = window.getApplication()->getContext();
    auto* ui = new UI::ScreenUI(*context);
    global.uiScreen = ui;
    Studio::TextInputController::Get().beginFrameHook = [ui] { ui->makeCurrent(); };
    ui->setFrameCallback(Frame, nullptr);
    InstallIdleFrameThrottle(window);
    return window.run();
}
