// The POI category catalogue at the size of the full tables (1,985 lines, 1,818 entries with
// Korean names): reading the CSV with its substring index, and a search per keystroke.

#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Tarn::Studio::IntegrationUI::CategoryCatalog;
using Tarn::Studio::IntegrationUI::CategoryEntry;

/// A table of the built-in size: 27 groups, names of two to four Hangul syllables.
const std::string& FullSizeTable() {
    static const std::string table = [] {
        const char* syllables[] = {"가", "나", "다", "라", "마", "바", "사", "아", "자",
                                   "차", "카", "타", "파", "하", "식", "점", "역", "관"};
        std::uint64_t state = 5;
        auto next = [&state] {
            state += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        };
        auto name = [&] {
            std::string text;
            for (std::uint64_t n = 2 + next() % 3; n > 0; --n) {
                text += syllables[next() % 18];
            }
            return text;
        };
        std::string csv = "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK";
        int lines = 0;
        for (int group = 1; group <= 27 && lines < 1985; ++group) {
            const std::string sec1 = name();
            csv += "\r\n" + std::to_string(group * 10000) + "," + sec1 + ",,,,3,3,0";
            ++lines;
            for (int i = 1; i <= 73 && lines < 1985; ++i, ++lines) {
                const int ncode = group * 10000 + i * 10;
                csv += "\r\n" + std::to_string(ncode) + "," + sec1 + "," + name() + "," +
                       (i % 2 ? name() : std::string()) + "," +
                       std::to_string(ncode - ncode % 100) + ",3,3," + (i % 40 == 0 ? "1" : "0");
            }
        }
        return csv;
    }();
    return table;
}

void BM_CategoryCatalogLoad(benchmark::State& state) {
    const std::string& table = FullSizeTable();
    for (auto _ : state) {
        CategoryCatalog catalog;
        catalog.loadResource(table.data(), table.size(), ',', true);
        std::vector<CategoryEntry*> found;
        catalog.search("0", found); // the first search sorts the index
        benchmark::DoNotOptimize(found.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
}
BENCHMARK(BM_CategoryCatalogLoad)->Unit(benchmark::kMillisecond);

// Searches the catalogue for one query per run, labelled with how many entries it found.
void RunSearches(benchmark::State& state, CategoryCatalog& catalog, const char* query) {
    std::vector<CategoryEntry*> found;
    for (auto _ : state) {
        catalog.search(query, found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(std::string(query) + ": " + std::to_string(found.size()) + " of " +
                   std::to_string(catalog.entries.size()));
}

void BM_CategoryCatalogSearch(benchmark::State& state) {
    const std::string& table = FullSizeTable();
    CategoryCatalog catalog;
    catalog.loadResource(table.data(), table.size(), ',', true);
    const char* queries[] = {"0", "02", "가", "가나", "100", "식점"};
    RunSearches(state, catalog, queries[state.range(0)]);
}
BENCHMARK(BM_CategoryCatalogSearch)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The built-in tables made from the OpenStreetMap tagging schema, with their search words: a
// language switch (reading the table and its words, and the first search, which sorts the index).
void BM_CategoryCatalogBuiltInReload(benchmark::State& state) {
    const int language = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Tarn::Studio::IntegrationUI::ReloadCategoryCatalog(language);
        std::vector<CategoryEntry*> found;
        CategoryCatalog::Get().search("0", found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(std::to_string(CategoryCatalog::Get().entries.size()) + " entries");
}
BENCHMARK(BM_CategoryCatalogBuiltInReload)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// A keystroke's search in the built-in Korean table: Latin, Hangul and digits.
void BM_CategoryCatalogBuiltInSearch(benchmark::State& state) {
    Tarn::Studio::IntegrationUI::ReloadCategoryCatalog(1);
    const char* queries[] = {"t", "toilet", "\xED\x99\x94", "\xED\x99\x94\xEC\x9E\xA5\xEC\x8B\xA4",
                             "40"};
    RunSearches(state, CategoryCatalog::Get(), queries[state.range(0)]);
}
BENCHMARK(BM_CategoryCatalogBuiltInSearch)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
