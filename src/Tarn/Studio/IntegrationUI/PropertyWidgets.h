#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Item;
struct LocaleString;
struct CategoryEntry;

/// What the category picker keeps between frames (owned by the POI inspector that draws it).
struct CategorySelectorState {
    std::string search;
    std::vector<CategoryEntry*> bookmarks;
    std::vector<CategoryEntry*> recent;
    std::vector<CategoryEntry*> results;
};

/**
 * The small widget set the inspectors draw their fields with. Each widget draws one ImGui item
 * (or a short row) in the current window, edits the value given by pointer and returns whether
 * the user picked or edited something this frame. Main thread, inside the editor frame.
 */

/// The fixed name tables of `EnumCombo`: the stored value is the index into the table.
enum class EnumTable : std::uint8_t {
    AutoRotate,
    EdgeDirection,
    LayerHint,
    Locale,
    POIDisplay,
    Visibility,
    Quality,
    TransitConstraint,
    TransitType,
};

/// The keys of a table in value order, and their count.
const char* const* EnumTableKeys(EnumTable table, int* count);

/// "text###key" of a key's localized text, or "##key" when that text is empty; a scratch buffer.
const char* LocalizedLabel(const char* key);

/// A collapsing header with the localized label of key; whether it is open.
bool CollapsingHeaderLocalized(const char* key, bool defaultOpen);
/// A text box with the value, then the label in the label column (lines up with ImGui fields).
void ReadOnlyField(const char* label, const char* value);
/// `ReadOnlyField` of a layer kind's display name ("" for an unknown kind).
void LayerTypeField(const char* label, std::int32_t kind);
/// "  text" over the whole width on a yellow background.
void WarningTag(const char* text);
/// "  text" over the whole width on a red background.
void ErrorTag(const char* text);

/// One text field per locale enabled in LocaleConfig::Current, in locale order; bit i of the
/// result is set when the field of locale i was edited this frame.
unsigned LocaleStringInput(LocaleString* text, int lines);

/// The text a coordinate field shows: "[ x, y, z ]", or "[ x, -z ]" in the two-component display.
std::string CoordinateText(const double position[3], bool twoComponents);
/// Whether coordinate fields show two components (shared by every field; toggled by its button).
bool& CoordinateDisplayTwoComponents();
/// A read-only, selectable display of a position with a button toggling the display.
void InputCoordinate(const double position[3]);

/**
 * Translation, rotation (degrees, typed only) and scale fields of an item. Each interaction with
 * a field (activation, edits, leaving it) is one merge session, so it lands as one
 * "Item - Transform" history entry; a rotation is applied when its entry ends. A field left
 * without an edit still closes its session.
 */
void InputTransform(Item* item);

/// A combo over a name table: picking row i stores i.
bool EnumCombo(EnumTable table, const char* label, int* value);
/// As `EnumCombo` with a first row of mixedText (value 0); entry i is value i + 1.
bool EnumComboMixed(EnumTable table, const char* label, int* value, const char* mixedText);

/// The caption of an axis convention (0 to 7), or null outside that range.
const char* AxisConventionCaption(int value);
/// A combo over the eight axis conventions; -1 is "not set", offered as a row only with noneText.
bool AxisConventionCombo(const char* label, int* value, const char* noneText);

/**
 * The POI category picker over CategoryCatalog::Get: a search field, then the matching entries,
 * or the "Bookmark" and "Recent" sections while the search is empty. A click on a row writes its
 * category number to *code (when code is not null) and records the pick; the star toggles the
 * entry's bookmark. True in the frame a row was picked.
 */
bool CategorySelector(CategorySelectorState& state, std::int32_t* code);

} // namespace Tarn::Studio::IntegrationUI
