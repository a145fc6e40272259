// CPU time of one frame of the Message window over 100,000 log lines, without a filter and with
// a filter that every line passes (one GeoJSON import that skipped many features, then the
// filter "skipped"), and the frame in which that filter is typed. Goal: under 1 ms per frame with
// the filter.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"
#include "Tarn/Studio/Widgets/FilterField.h"
#include "BenchImGui.h"

namespace {

using namespace Tarn::Studio::IntegrationUI;

constexpr int kLines = 100000;

MessageBoard& Board() {
    static MessageBoard* board = [] {
        auto* made = new MessageBoard();
        std::string chunk;
        for (int i = 0; i < kLines; ++i) {
            chunk += "W/GeoJSON::Import() -> feature " + std::to_string(i) +
                     " skipped : no geometry\n";
        }
        made->append(chunk, true);
        return made;
    }();
    return *board;
}

void Frame(MessageBoard& board) {
    Tarn::Studio::Bench::BenchImGui::Frame("Message###window.message", [&] { board.render(); });
}

void MessageFrame(benchmark::State& state, const char* filter) {
    MessageBoard& board = Board();
    Tarn::Studio::Bench::BenchImGui imgui(ImVec2(800, 400));
    SetFilterText(board.filter(), filter);
    Frame(board);
    Frame(board);
    for (auto _ : state) Frame(board);
    state.counters["lines"] = kLines;
    state.counters["drawn"] = static_cast<double>(board.drawnLines());
}

void BM_MessageWindowNoFilter(benchmark::State& state) { MessageFrame(state, ""); }
void BM_MessageWindowFilterPassingAll(benchmark::State& state) { MessageFrame(state, "skipped"); }

// The frame in which the filter changes: every line is looked at once.
void BM_MessageWindowFilterTyped(benchmark::State& state) {
    MessageBoard& board = Board();
    Tarn::Studio::Bench::BenchImGui imgui(ImVec2(800, 400));
    bool flip = false;
    for (auto _ : state) {
        SetFilterText(board.filter(), flip ? "skipped" : "skipped :");
        flip = !flip;
        Frame(board);
    }
    state.counters["lines"] = kLines;
}

BENCHMARK(BM_MessageWindowNoFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageWindowFilterPassingAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageWindowFilterTyped)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
