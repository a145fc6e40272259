#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Statable;
struct AudioConfigAR;
struct ObjectConfigAR;

/// Row names of the audio editors ("Volume", "Fade In", ...) drawn disabled.
using DisabledRows = std::initializer_list<std::string_view>;

/**
 * A combo over named values: picking row i stores i (also when it is the current row) and
 * answers true. With `mixedText` a first row of that text stores -1, and the preview shows it
 * while the value is -1. A value outside the rows shows an empty preview.
 */
bool NamedValueCombo(const char* label, const char* const* names, int count, std::int32_t* value,
                     const char* mixedText = nullptr);

/// The seven audio rows over one record; every changed row sets `changed`.
void RenderAudioConfigEditable(AudioConfigAR& config, DisabledRows disabled);

/**
 * The audio rows over the shared record of several items (video or audio items): a row shows
 * "*" until a value was given through it; a given value is stored into the audio record of
 * every item where it differs (a NaN counts as different) and its shared bit is set. A "*" row
 * of the two combos clears the bit and changes no item. True when any row was used.
 */
bool RenderAudioConfigEditableMultiple(AudioConfigAR& shared, Identifiable* const* items,
                                       std::size_t count, DisabledRows disabled);

/// The object configuration's rows: "Visibility", "Rendering Range", "Action Range" and, for an
/// owner that is an item, its custom range. True in the frame a row changed.
bool RenderObjectConfigEditable(ObjectConfigAR& config, Statable* owner);

/**
 * The visibility, rendering-range and action-range rows over the shared record of several
 * owners; a given value goes into the record of every owner that has one (GetObjectConfig).
 * True when any row was used.
 */
bool RenderObjectConfigEditableMultiple(ObjectConfigAR& shared, Identifiable* const* owners,
                                        std::size_t count);

} // namespace Tarn::Studio::IntegrationUI
