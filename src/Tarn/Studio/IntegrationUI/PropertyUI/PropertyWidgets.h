#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Tarn/Studio/Widgets/LocalizedLabel.h"

namespace Tarn::Coord {
struct CRS;
}

namespace Tarn::Studio::IntegrationUI {

class Asset;
class GraphNodeItem;
class Identifiable;
class Item;
class Project;
class Stage;
class Statable;
struct LocaleString;
struct CategoryEntry;

namespace Impl {
template <class T> class FinderContextRenderUI;
}

/// What the category picker keeps between frames (owned by the POI inspector that draws it).
struct CategorySelectorState {
    /// The one state the POI inspectors use, created on first use.
    static CategorySelectorState& Instance();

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

/// The text a coordinate field shows, in the project's frame: "[ east, north, height ]" of the
/// scene position (x, y, z), that is "[ x, -z, y ]", or "[ x, -z ]" in the two-component display.
std::string CoordinateText(const double position[3], bool twoComponents);
/// Whether coordinate fields show two components (shared by every field; toggled by its button).
bool& CoordinateDisplayTwoComponents();
/**
 * The coordinate a person typed into a coordinate field: two or three numbers (as the field
 * shows them, east and north, then the height; brackets optional, apart by commas, semicolons or
 * spaces) into `out` as the scene position (x, y, z); the two-component form keeps the height of
 * `current`. False, leaving `out` alone, for anything else.
 */
bool ParseCoordinateText(std::string_view text, bool twoComponents, const double current[3],
                         double out[3]);
/**
 * An offset a person typed, in the same language: east and north, and the height when three
 * numbers are given (two keep a height of 0); into `out` as a scene offset (x, y, z). False,
 * leaving `out` alone, for anything else.
 */
bool ParseOffsetText(std::string_view text, double out[3]);
/**
 * The next vertex a person typed while drawing: "E, N" as a coordinate field takes it (the
 * height kept from `current`); "@dE, dN" east and north of the last vertex; "@length<angle" a
 * length at an angle in degrees counter-clockwise from east, from the last vertex. Into `out`
 * as the scene position. The relative forms need the last vertex (`last` not null). False,
 * leaving `out` alone, for anything else.
 */
bool ParseNextVertexText(std::string_view text, const double* last, const double current[3],
                         double out[3]);
/**
 * A selectable display of a position with a button toggling the display. Read-only without
 * `typed`; with it the text can be typed over (a click into it selects it whole), and Enter on a
 * changed text that is a coordinate writes it there and returns true. A text that is not is
 * logged and changes nothing.
 */
bool InputCoordinate(const double position[3], double* typed = nullptr);
/**
 * The coordinate row of an item: `InputCoordinate` of its position (`Locatable::worldPositionF`,
 * a plan item's being its plan object's). A coordinate typed there moves the item there as one
 * history entry ("Object - Translate" for plan items, "Item - Translate" for the others), at
 * the next flush.
 */
void InputItemPosition(Item* item);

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

/// The scrolling list of the pickers ("##scroll", the remaining space, rows without vertical
/// spacing on a faint background, flat buttons); always end it with EndPickerList.
bool BeginPickerList();
void EndPickerList();

/**
 * The POI category picker over CategoryCatalog::Get: a search field, then the matching entries,
 * or the "Bookmark" and "Recent" sections while the search is empty. A click on a row writes its
 * category number to *code (when code is not null) and records the pick; the star toggles the
 * entry's bookmark. True in the frame a row was picked.
 */
bool CategorySelector(CategorySelectorState& state, std::int32_t* code);

/// What the joint picker of a graph node keeps between frames.
struct JointSelectorState {
    /// The one state the graph-node inspector uses, created on first use.
    static JointSelectorState& Instance();

    GraphNodeItem* lastNode = nullptr;
    std::uint32_t lastKindHash = 0;
    std::string search;
    std::vector<GraphNodeItem*> candidates;
    /// The node clicked this frame; null when none.
    GraphNodeItem* picked = nullptr;
};

/// A candidate test of the object combos: (current value, candidate) -> offered.
using ObjectFilter =
        std::function<bool(const Identifiable* current, const Identifiable* candidate)>;
/// A candidate test of the coordinate-system combo.
using CRSFilter = std::function<bool(const Coord::CRS* current, const Coord::CRS* candidate)>;

/// Whether a widget may offer the object: alive and visible.
bool IsSelectableObject(const Identifiable* object);

/**
 * A filtered combo over a list of document objects (the object finder): a first none row
 * (allowNone, while nothing is typed), then every live, selectable object the filter accepts
 * whose name contains the typed text, sorted by name, each "name glyph" with the warning glyph
 * and colour for an object with an issue. Arrows move the highlight, Enter picks it. The
 * preview shows the current object (red when hidden, yellow with an issue), or noneText (dimmed
 * with allowNone). On a pick *out (when not null) receives the picked object (null for the none
 * row); true in that frame only.
 */
bool ObjectCombo(const char* label, Statable* const* objects, std::size_t count,
                 Identifiable* current, Identifiable** out, const ObjectFilter& filter,
                 const char* noneText, bool allowNone);
/// `ObjectCombo` over the current project's objects of one kind.
bool ItemCombo(std::type_index kind, const char* label, Identifiable* current, Identifiable** out,
               const ObjectFilter& filter, const char* noneText, bool allowNone);
/// `ItemCombo` of the current project's stages, with the none row.
bool StageCombo(const char* label, Stage* current, Stage** out, const ObjectFilter& filter,
                const char* noneText);
/**
 * A square button (its press is the result) followed by an `ObjectCombo` that together take the
 * ordinary item width; a pick is written to *value.
 */
bool ObjectComboWithButton(const char* label, Statable* const* objects, std::size_t count,
                           Identifiable** value, const ObjectFilter& filter, const char* noneText,
                           bool allowNone);
/// `ObjectComboWithButton` over the current project's objects of one kind.
bool ItemComboWithButton(std::type_index kind, const char* label, Identifiable** value,
                         const ObjectFilter& filter, const char* noneText, bool allowNone);
/**
 * `ObjectCombo` over the current project's assets; while closed its frame also takes an asset
 * dragged from the asset browser ("asset.deploy") when it is alive, selectable and accepted by
 * the filter: the hovering asset is previewed, and its delivery is a pick.
 */
bool AssetCombo(const char* label, Asset* current, Asset** out, const ObjectFilter& filter,
                const char* noneText, bool allowNone);
/**
 * The combo over the coordinate reference systems with a text filter in its popup (arrows move
 * the highlight, Enter picks it). A null label draws an unlabelled combo over the whole width.
 * The finder state is the given one, else the one of the combo's id.
 */
bool FilteredCombo(const char* label, const Coord::CRS* current, const Coord::CRS** out,
                   const CRSFilter& filter, const char* noneText, bool allowNone,
                   Impl::FinderContextRenderUI<const Coord::CRS>* finder = nullptr);

/**
 * The graph nodes the node can be joined to: every selectable node of the project with the same
 * transit type on another layer (narrowed by the search text when it is not empty). A click
 * stores the node in state.picked.
 */
void JointSelector(JointSelectorState& state, GraphNodeItem* node);

/// Opens the right-click popup of the last item, named by the pointer, with compact spacing;
/// true while it is open (the caller then ends the popup and pops two style variables).
bool PointerContextPopup(const void* pointer);

/**
 * One row of the asset browser: kind glyph (or the warning glyph) and display name, highlighted
 * when hovered, held or selected; a drag source of "asset.deploy"; the right-click popup runs
 * contextMenu (when given) inside it. True when the left button was released over the row.
 */
bool AssetBrowserRow(Asset* asset, void (*contextMenu)(Asset*) = nullptr);

/**
 * The identity block at the top of an inspector: "ID", "UUID" with a copy button, the "Name"
 * field (showName; disabled for an immutable object) and an "Immutable" row. A name edit is an
 * undoable command; typing into the field once is one history entry.
 */
void RenderIdentityHeader(Identifiable* object, bool showName);

} // namespace Tarn::Studio::IntegrationUI
