#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tsl/ordered_map.h>

namespace Tarn::Studio::IntegrationUI {

/// FNV-1a (64-bit) of a preset name.
struct StagePresetNameHash {
    std::size_t operator()(std::string_view name) const noexcept {
        std::uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : name) {
            hash = (hash ^ c) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

/// The built-in stage presets: preset name to the stage JSON text (one stage in the project
/// file's form), in the order the expansions registered them.
using StagePresetTable = tsl::ordered_map<std::string, std::string_view, StagePresetNameHash>;

/**
 * The process-wide preset table, created empty on first use. Expansions fill it from their
 * constructors (the base expansion registers "Stage (Default)"); entries are never removed or
 * replaced. Main thread only.
 */
StagePresetTable& GetStagePresets();

/// Adds a preset unless one of that name exists; the text must live as long as the process.
/// True when it was added.
bool RegisterStagePreset(std::string_view name, std::string_view json);

/// The JSON text of the built-in "Stage (Default)" preset (eleven layers, ids 1 to 12).
std::string_view DefaultStagePresetText();

} // namespace Tarn::Studio::IntegrationUI
