#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

/**
 * How the AR application plays a sound: volume, fades, spatial playback, looping, the player
 * (0 background, 1 main) and the curve of spatial playback (0 smoothstep, 1 logarithmic,
 * 2 inverse). Embedded in the AR video and audio items under their key "audioConfig".
 */
struct AudioConfigAR {
    /// Bits of `sharedMask`, the shared record of a multiple-selection editor.
    enum SharedBit : std::uint32_t {
        kSharedVolume = 0x1,
        kSharedFadeIn = 0x2,
        kSharedFadeOut = 0x4,
        kSharedSpatial = 0x8,
        kSharedLoop = 0x10,
        kSharedPlayerType = 0x20,
        kSharedSpatialCurveType = 0x40,
    };

    float volume = 1.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    bool isSpatial = false;
    bool isLoop = false;
    std::int32_t playerType = 0;
    std::int32_t spatialCurveType = 0;
    /// Set by every editor row that changes a value; not stored.
    bool changed = false;
    /// Which fields hold the value given to every edited item (multiple selection); not stored.
    std::uint32_t sharedMask = 0;
};

/// Registers the project-file writer and reader of AudioConfigAR (once).
void RegisterAudioConfigAR();

} // namespace Tarn::Studio::IntegrationUI
