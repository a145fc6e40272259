// One frame of the state-machine node graph at 1,000 states and 2,000 transitions: the whole
// machine fitted into a 1920 x 1080 view (every node and link drawn), and the same machine at
// zoom 1 (most of it outside the canvas). Each frame is a complete ImGui frame: new frame, the
// graph with its nodes, pins, runnable boxes, links and input handling, and the draw data.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/Editor/FSMGraph.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"
#include "Tarn/VisualFSM/Editor/ViewOperations.h"

namespace {

using namespace Tarn::VisualFSM;

// Builds a synthetic state machine in an ImGui context without a renderer and times how long the
// node graph takes to draw it. The scene's constructor makes the context, the states and their
// links, then runs two untimed frames that leave the view fitted; the timed loop repeats the same
// frame function. The scene's editor is registered as NodeEditor's current one until the scene
// ends, so only one scene should be live at a time.
constexpr int kStates = 1000;
constexpr int kColumns = 40;

struct GraphScene {
    GraphScene() {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; // as the editor's renderer
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Called for its side effect of building the font atlas, which no renderer backend does
        // here; the pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        NodeEditor::SetCurrent(&editor);

        project.flagSet = std::make_unique<FlagSet>();
        fsm = project.createFSM("large", Tarn::UUID{}, -1);
        for (int i = 0; i < kStates; ++i) {
            State* state = fsm->createState("state", Tarn::UUID{}, i + 1, nullptr);
            // Fills 25 rows of 40: i = 41 lands in column 1, row 1, at (260, 180), and the last
            // state at (10140, 4320), far outside the display at zoom 1.
            state->x = static_cast<float>(i % kColumns) * 260.0f;
            state->y = static_cast<float>(i / kColumns) * 180.0f;
            Runnable& active = state->runnables.append();
            active.setMethod(kMethodSetActive);
            Runnable& fade = state->runnables.append();
            fade.setMethod(kMethodFade);
            fade.setFloatAt(RunnableField::kFadeDuration, 1.5f);
        }
        fsm->initialState = fsm->states.front();
        // States hold ids 1 to 1000, so transitions take 1001 to 3000 and no id is shared.
        int id = kStates + 1;
        for (int i = 0; i < kStates; ++i) {
            int from = i + 1;
            Transition* next =
                    fsm->createTransition("on_tapped", Tarn::UUID{}, id++,
                                          Link{from, 0, (i + 1) % kStates + 1, kInputPin}, nullptr);
            // Leads 43 states ahead, one row down and three columns right: state 1 goes to 44, and
            // state 1000 wraps round to 43.
            Transition* far = fsm->createTransition(
                    "auto", Tarn::UUID{}, id++,
                    Link{from, 1, (i + kColumns + 3) % kStates + 1, kInputPin}, nullptr);
            far->isAuto = true;
            (void)next;
        }
        fsm->stateBits |= kComponentNewlyShown;
        frame(); // appearing
        frame(); // positions pushed, view fitted
    }
    ~GraphScene() {
        NodeEditor::SetCurrent(nullptr);
        ImGui::DestroyContext(context);
    }
    void frame() {
        // A fixed mouse position keeps hover handling the same in each frame.
        ImGui::GetIO().MousePos = ImVec2(5, 5);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("graph", nullptr, ImGuiWindowFlags_NoDecoration);
        RenderFSMGraph(*fsm);
        ImGui::End();
        ImGui::Render();
    }

    ImGuiContext* context = nullptr;
    NodeEditor editor;
    FSMProject project;
    FSM* fsm = nullptr;
};

void GraphFrame(benchmark::State& state, bool fitted) {
    GraphScene scene;
    // The constructor already leaves the view fitted; the other case overrides it and draws one
    // frame so that the change of view stays out of the timing.
    if (!fitted) {
        scene.editor.setZoom(1.0f);
        scene.editor.setPanning(ImVec2(0, 0));
        scene.frame();
    }
    for (auto _ : state) scene.frame();
    state.counters["nodes_drawn"] = scene.editor.drawnNodes();
    state.counters["links_drawn"] = scene.editor.drawnLinks();
    state.counters["zoom"] = scene.editor.zoom();
}

void BM_GraphFrameWholeMachineInView(benchmark::State& state) { GraphFrame(state, true); }
void BM_GraphFrameAtZoomOne(benchmark::State& state) { GraphFrame(state, false); }

BENCHMARK(BM_GraphFrameWholeMachineInView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphFrameAtZoomOne)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
