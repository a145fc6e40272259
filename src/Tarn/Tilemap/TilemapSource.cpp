/*
 * Turns TileJSON documents into tile descriptions and keeps the process-wide list of base-map
 * sources. MakeBaseMapStyles builds the document addresses, load fetches one document, parse
 * checks it and derives the address and cache patterns, and InstallTilemapSources puts the
 * finished list in place. Making and loading sources does not touch the shared list, which is why
 * a worker can do it; the list itself has no lock, so installing, selecting and finding belong on
 * one thread.
 */
#include "Tarn/Tilemap/TilemapSource.h"

#include "Tarn/Http/Session.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Tilemap/TileCache.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace Tarn {

namespace {

constexpr std::chrono::milliseconds kTileJsonTimeout{10000};

struct SourceList {
    std::vector<std::unique_ptr<TilemapSource>> sources;
    // Points into sources without owning, so it has to be replaced whenever the list is.
    TilemapSource* selected = nullptr;
    std::string serviceAddress;
    // Tells an address deliberately set to empty, which overrides the environment, from one that
    // was never set.
    bool serviceAddressSet = false;
};

SourceList& Sources() {
    static SourceList list;
    return list;
}

void Report(const char* what, std::string_view detail) {
    // A string_view need not end in a null character, so the length is passed as the precision.
    std::printf("TilemapSource::load() -> %s %.*s\n", what, static_cast<int>(detail.size()),
                detail.data());
    std::fflush(stdout);
}

/// A zoom value of the document, or the fallback when absent or not a number.
std::int32_t ZoomValue(const nlohmann::json& document, const char* key, std::int32_t fallback) {
    const auto it = document.find(key);
    if (it == document.end() || !it->is_number()) return fallback;
    // Read as a double so that the range is tested before the cast: 14.7 becomes 14, while -1 or
    // 31 gives the fallback.
    const double value = it->get<double>();
    if (!(value >= 0.0 && value <= 30.0)) return fallback;
    return static_cast<std::int32_t>(value);
}

/// Doubles every '%' so that only the marks the loader puts in are filled later.
std::string EscapePercent(std::string_view text) {
    // "a%20b" becomes "a%%20b", and fillPattern turns the pair back into a single sign.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

struct StyleRow {
    const char* key;
    const char* caption;
    const char* style;
};

// The order matters: InstallTilemapSources selects the source made from the first row.
constexpr StyleRow kStyles[] = {
        {"velmo_basic", "Velmo - Basic", "basic"},
        {"velmo_dbasic", "Velmo - Dark", "dbasic"},
        {"velmo_satellite", "Velmo - Satellite", "satellite"},
        {"velmo_terrain", "Velmo - Terrain", "terrain"},
};

} // namespace

TilemapSource::TilemapSource(std::string key, std::string caption, std::string url)
    : key(std::move(key)), caption(std::move(caption)), url(std::move(url)) {}

std::unique_ptr<TilemapSourceInfo> TilemapSource::parse(std::string_view text, std::string_view key,
                                                        const std::string& cacheFolder) {
    // The key becomes part of every cache file name, so it is checked before anything is built
    // from it.
    if (!TileCache::isValidKey(key)) {
        Report("unusable source key", key);
        return nullptr;
    }
    // With exceptions switched off, malformed text yields a discarded value, which the object test
    // below rejects.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) {
        Report("tilejson is not a JSON object for", key);
        return nullptr;
    }
    const auto tiles = document.find("tiles");
    // Only the first address of the array is used; further ones are ignored.
    if (tiles == document.end() || !tiles->is_array() || tiles->empty() ||
        !(*tiles)[0].is_string()) {
        Report("tilejson has no tile address for", key);
        return nullptr;
    }
    const auto format = document.find("format");
    // The format ends up as the extension of the cache files.
    if (format == document.end() || !format->is_string() ||
        !TileCache::isValidFormat(format->get_ref<const std::string&>())) {
        Report("tilejson has no usable format for", key);
        return nullptr;
    }

    auto info = std::make_unique<TilemapSourceInfo>();
    const std::string& address = (*tiles)[0].get_ref<const std::string&>();
    // The placeholders "{x}", "{y}" and "{z}" become "%d" in the order they appear.
    std::string pattern;
    std::size_t last = 0;
    int index = 0;
    // For example, "/{z}/{x}/{y}.png" becomes "/%d/%d/%d.png" with the order 2, 0, 1, where 0, 1
    // and 2 stand for x, y and z. Text between placeholders is copied from last up to the brace,
    // so a brace that opens no placeholder is simply passed over and copied later.
    for (std::size_t at = 0; (at = address.find('{', at)) != std::string::npos;) {
        // The length is tested first, so a brace near the end never reads past the address.
        const char letter = at + 2 < address.size() && address[at + 2] == '}' ? address[at + 1] : 0;
        if (letter != 'x' && letter != 'y' && letter != 'z') {
            ++at;
            continue;
        }
        pattern += EscapePercent(std::string_view(address).substr(last, at - last));
        // order has room for three entries, so a fourth placeholder must not write to it.
        if (index < 3) {
            info->order[index] = letter == 'x' ? 0 : letter == 'y' ? 1 : 2;
            pattern += "%d";
        } else {
            // Three numbers fill a pattern: further placeholders stay as written.
            pattern += address.substr(at, 3);
        }
        ++index;
        at += 3;
        last = at;
    }
    // Adds the text after the last placeholder, or the whole address when there was none.
    pattern += EscapePercent(std::string_view(address).substr(last));
    info->urlPattern = std::move(pattern);

    const std::int32_t minimum = ZoomValue(document, "minzoom", 0);
    const std::int32_t maximum = ZoomValue(document, "maxzoom", 21);
    // The limit can only lower the maximum: with a maxzoom of 20, a limitzoom of 18 gives 18 and
    // one of 22 still gives 20.
    const std::int32_t limit = ZoomValue(document, "limitzoom", maximum);
    info->minZoom = minimum;
    info->maxZoom = std::min(limit, maximum);
    // No separator is inserted, so the folder must bring its own: "cache/" with key "velmo_basic"
    // and format "png" gives "cache/tile_velmo_basic_%d_%d_%d.png".
    info->cachePattern = EscapePercent(cacheFolder) + "tile_" + std::string(key) + "_%d_%d_%d." +
                         format->get<std::string>();
    return info;
}

bool TilemapSource::load(const std::string& cacheFolder) {
    // A failed load leaves info null, so calling again makes a new attempt.
    if (info) return true;
    const std::string folder = cacheFolder.empty() ? TileCache::folder() : cacheFolder;
    if (folder.empty()) {
        Report("no tile cache folder for", key);
        return false;
    }
    Http::Session session;
    session.setUrl(url);
    session.setTimeout(kTileJsonTimeout);
    const Http::Response response = session.get();
    // A transfer that failed is reported apart from a reply with a bad status, tested next.
    if (response.hasError()) {
        std::printf("TilemapSource::load() -> failed to retrieve tilejson format at %s\n",
                    url.c_str());
        std::fflush(stdout);
        return false;
    }
    if (!response.ok()) {
        Report("tilejson request answered with an error status at", url);
        return false;
    }
    info = parse(response.text, key, folder);
    return info != nullptr;
}

std::vector<std::unique_ptr<TilemapSource>>& GetTilemapSources() { return Sources().sources; }

TilemapSource* FindTilemapSource(std::string_view key) {
    for (const auto& source : Sources().sources) {
        // The pointer stays valid only until the list is replaced.
        if (source->key == key) return source.get();
    }
    return nullptr;
}

TilemapSource* GetSelectedTilemapSource() { return Sources().selected; }

void SelectTilemapSource(TilemapSource* source) { Sources().selected = source; }

std::string GetBaseMapServiceAddress() {
    SourceList& list = Sources();
    std::string address = list.serviceAddressSet ? list.serviceAddress : std::string();
    if (!list.serviceAddressSet) {
        // Trailing slashes are stripped below whichever way the address came, because
        // MakeBaseMapStyles adds "/styles/" itself.
        if (const char* value = std::getenv("TESSARY_TILEMAP_SERVICE")) address = value;
    }
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

void SetBaseMapServiceAddress(std::string address) {
    Sources().serviceAddress = std::move(address);
    Sources().serviceAddressSet = true;
}

std::vector<std::unique_ptr<TilemapSource>> MakeBaseMapStyles(const std::string& serviceAddress) {
    std::vector<std::unique_ptr<TilemapSource>> sources;
    for (const StyleRow& row : kStyles) {
        sources.push_back(std::make_unique<TilemapSource>(row.key, row.caption,
                                                          serviceAddress + "/styles/" + row.style +
                                                                  "@2x.json?fmt=png"));
    }
    return sources;
}

void InstallTilemapSources(std::vector<std::unique_ptr<TilemapSource>> sources) {
    SourceList& list = Sources();
    // The assignment below destroys the old sources, and an empty new list must leave nothing
    // selected.
    list.selected = nullptr;
    list.sources = std::move(sources);
    if (!list.sources.empty()) list.selected = list.sources.front().get();
}

int RegisterBaseMapStyles() {
    const std::string address = GetBaseMapServiceAddress();
    std::vector<std::unique_ptr<TilemapSource>> sources = MakeBaseMapStyles(address);
    int loaded = 0;
    if (address.empty()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "RegisterBaseMapStyles() -> no base-map service address is set");
    } else {
        // Sources that fail to load stay in the list without a description and are just not
        // counted.
        for (const auto& source : sources) loaded += source->load() ? 1 : 0;
    }
    InstallTilemapSources(std::move(sources));
    return loaded;
}

} // namespace Tarn
