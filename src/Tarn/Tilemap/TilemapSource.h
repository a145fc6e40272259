#pragma once

#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tarn {

/**
 * One base-map style: its key (used in cache file names), its caption (a localization key) and
 * the address of its TileJSON document, with the description loaded from that document.
 *
 * Only http and https addresses are fetched (plain http only to a loopback host), with a
 * time-out. The reply is checked before use: a status other than 2xx, a body that is not a JSON
 * object, no string first element in "tiles", or a "format" that is not a short alphanumeric
 * extension make `load` fail and leave no description.
 */
class TilemapSource {
public:
    TilemapSource(std::string key, std::string caption, std::string url);

    std::string key;
    std::string caption;
    std::string url;
    /// The loaded description; null until `load` succeeds.
    std::unique_ptr<TilemapSourceInfo> info;

    /// Loads the TileJSON document once; true when `info` is set. The cache pattern is placed in
    /// the given cache folder (TileCache::folder() when empty).
    bool load(const std::string& cacheFolder = {});

    /// Builds a description from a TileJSON text (what `load` does after the transfer); null
    /// with a line on standard output when the document is unusable.
    static std::unique_ptr<TilemapSourceInfo> parse(std::string_view text, std::string_view key,
                                                    const std::string& cacheFolder);
};

/// The process-wide list of sources (main thread).
std::vector<std::unique_ptr<TilemapSource>>& GetTilemapSources();
/// The source of a key in the list, or null.
TilemapSource* FindTilemapSource(std::string_view key);
/// The selected source (null before any): the project inspector changes it.
TilemapSource* GetSelectedTilemapSource();
void SelectTilemapSource(TilemapSource* source);

/**
 * The address of the base-map style service (no trailing '/'): the value set here, else the
 * environment variable "TESSARY_TILEMAP_SERVICE"; empty when neither is set.
 */
std::string GetBaseMapServiceAddress();
void SetBaseMapServiceAddress(std::string address);

/// The four sources of the built-in style table for a service address, not loaded.
std::vector<std::unique_ptr<TilemapSource>> MakeBaseMapStyles(const std::string& serviceAddress);

/**
 * Replaces the list of sources by the built-in style table, loads every source in list order on
 * the calling thread, and selects the first. Without a service address the list is filled but
 * nothing is fetched (and one log line says so). Returns the number of sources loaded.
 */
int RegisterBaseMapStyles();

/// Installs a list made (and loaded) elsewhere, as RegisterBaseMapStyles does, and selects its
/// first source.
void InstallTilemapSources(std::vector<std::unique_ptr<TilemapSource>> sources);

} // namespace Tarn
