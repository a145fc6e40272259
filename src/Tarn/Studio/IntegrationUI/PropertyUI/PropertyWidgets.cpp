/*
 * Draws the property panel's ImGui fields and converts between scene values and the text typed for
 * them. The widgets run every frame: they show the caller's value, write an edit back into it and
 * mostly return whether something changed. InputTransform instead sends its edits through
 * CommandManager, inside a merge session that spans the time a field is active. Three things
 * outlive a frame here: the rotation being typed, the shared two- or three-number coordinate mode,
 * and the category lists that CategorySelector copies into its state. The parsing functions use no
 * ImGui and leave their output untouched on failure.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Core/TransformMath.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>

namespace Tarn::Studio::IntegrationUI {

namespace {

// A text's position in its array is the number EnumCombo stores, so inserting or reordering texts
// changes the meaning of values already stored. The texts are keys for Localize.
constexpr const char* kAutoRotate[] = {"None", "Y Axis", "Z Axis", "Camera"};
constexpr const char* kEdgeDirection[] = {"Forward", "Backward", "Bidirectional"};
constexpr const char* kLayerHint[] = {"None",     "Ground", "Block", "Sector", "Object",
                                      "Facility", "POI",    "Route", "Misc",   "Furniture"};
constexpr const char* kLocale[] = {"en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP",
                                   "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES"};
constexpr const char* kPOIDisplay[] = {"None", "Icon", "Text", "Icon and Text"};
constexpr const char* kVisibility[] = {"Hidden", "Map", "AR", "Map and AR"};
constexpr const char* kQuality[] = {"Low", "Medium", "High", "Ultra High"};
constexpr const char* kTransitConstraint[] = {"Direct Transition", "Visual Cues", "Barometer",
                                              "None"};
constexpr const char* kTransitType[] = {"None",        "Entrance",  "Gate",      "Speedgate",
                                        "Crosswalk",   "Escalator", "Elevator",  "Stairway",
                                        "Moving Walk", "Overpass",  "Underpass", "Subway",
                                        "Tunnel",      "Bridge",    "Slope",     "Figment"};

constexpr const char* kAxisConventions[] = {"Left-handed, Y-Up (Unity)",
                                            "Left-handed, Y-Down",
                                            "Left-handed, Z-Up (Unreal)",
                                            "Left-handed, Z-Down",
                                            "Right-handed, Y-Up (Tarn/Maya)",
                                            "Right-handed, Y-Down (OpenCV)",
                                            "Right-handed, Z Up (3DS Max/blender)",
                                            "Right-handed, Z Down"};

const ImVec4 kWarningColor(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kErrorColor(1.0f, 0.0f, 0.0f, 1.0f);

// The width of -FLT_MIN stretches the box to the right edge of the available space; a null text
// leaves a coloured box with two blanks.
void Tag(const char* text, const ImVec4& background, const ImVec4& color) {
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, 512, "  %s", text != nullptr ? text : "");
    ImGuiEx::TextBox(buffer, &background, &color, ImVec2(-FLT_MIN, 0.0f));
}

/// One row of the category picker; true when the row itself was clicked.
bool CategoryRow(CategoryCatalog& catalog, CategoryEntry& entry, std::int32_t* code, float height) {
    // Each row uses the same label "##" and one of two star icons, so the ID scope of the category
    // code keeps the rows apart.
    ImGui::PushID(entry.ncode);
    const bool selected = code != nullptr && *code == entry.ncode;
    // The selectable covers the whole row, and AllowItemOverlap lets the star button drawn over it
    // take its own clicks; without it the row would swallow them.
    const bool clicked = ImGui::Selectable("##", selected,
                                           ImGuiSelectableFlags_SpanAllColumns |
                                                   ImGuiSelectableFlags_AllowItemOverlap,
                                           ImVec2(0.0f, height));
    ImGui::SameLine();
    if (ImGui::Button(entry.bookmarked ? kIconBookmarked : kIconNotBookmarked,
                      ImVec2(0.0f, height))) {
        catalog.toggleBookmark(entry);
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(entry.label.c_str());
    ImGui::PopID();
    if (clicked) {
        // Without a code to write to, a click still marks the entry as picked and is reported to
        // the caller.
        if (code != nullptr) *code = entry.ncode;
        catalog.markPicked(entry);
    }
    return clicked;
}

constexpr double kDegreesToRadians = 0.017453292519943295;

/// The Euler angles (radians) that QuaternionFromEuler turns into q.
filament::math::double3 EulerFromQuaternion(const filament::math::quat& q) {
    // Rounding can push the sine slightly past 1, for which asin would return NaN. With w = y =
    // 0.7071 the value is about 1, a pitch of 90 degrees.
    const double sinPitch = std::clamp(2.0 * (q.w * q.y - q.z * q.x), -1.0, 1.0);
    // The first and third angles come back within -180 to 180 degrees and the middle one within
    // -90 to 90, so a typed 270 about x reads back as -90.
    return {std::atan2(2.0 * (q.w * q.x + q.y * q.z), 1.0 - 2.0 * (q.x * q.x + q.y * q.y)),
            std::asin(sinPitch),
            std::atan2(2.0 * (q.w * q.z + q.x * q.y), 1.0 - 2.0 * (q.y * q.y + q.z * q.z))};
}

/// The rotation typed into the rotation field of an item, kept until the field is left (the
/// field shows the matrix's angles again every frame).
struct TypedRotation {
    const Item* item = nullptr;
    filament::math::double3 degrees{0.0};
};
// One record is enough because ImGui has one active field at a time. The item pointer is compared
// and not dereferenced, so it may outlast its item.
TypedRotation gTypedRotation;

} // namespace

const char* const* EnumTableKeys(EnumTable table, int* count) {
    // Taking the array by reference keeps its length, which a pointer parameter would lose.
    auto pick = [count](const auto& keys) {
        *count = int(std::size(keys));
        return &keys[0];
    };
    switch (table) {
    case EnumTable::AutoRotate: return pick(kAutoRotate);
    case EnumTable::EdgeDirection: return pick(kEdgeDirection);
    case EnumTable::LayerHint: return pick(kLayerHint);
    case EnumTable::Locale: return pick(kLocale);
    case EnumTable::POIDisplay: return pick(kPOIDisplay);
    case EnumTable::Visibility: return pick(kVisibility);
    case EnumTable::Quality: return pick(kQuality);
    case EnumTable::TransitConstraint: return pick(kTransitConstraint);
    case EnumTable::TransitType: return pick(kTransitType);
    }
    *count = 0;
    // A value outside the enumeration yields no keys and count 0; the combos then index nothing,
    // since their range checks and loops depend on the count.
    return nullptr;
}

void ReadOnlyField(const char* label, const char* value) {
    const float x = ImGui::GetCursorPosX();
    ImGuiEx::TextBox(value != nullptr ? value : "", ImVec2(ImGui::CalcItemWidth(), 0.0f));
    // The label lands where ImGui puts the label of an editable field: with x 8, item width 200
    // and inner spacing 4 it starts at 212.
    ImGui::SameLine(x + ImGui::CalcItemWidth() + ImGui::GetStyle().ItemInnerSpacing.x);
    ImGuiEx::TextBox(label != nullptr ? label : "");
}

void LayerTypeField(const char* label, std::int32_t kind) {
    ReadOnlyField(label, KindName(LayerTypeNames(), kind));
}

void WarningTag(const char* text) {
    Tag(text, kWarningColor, ImGui::GetStyle().Colors[ImGuiCol_FrameBg]);
}

void ErrorTag(const char* text) { Tag(text, kErrorColor, ImGui::GetStyle().Colors[ImGuiCol_Text]); }

unsigned LocaleStringInput(LocaleString* text, int lines) {
    // Bit i stands for text slot i: changes in slots 0 and 2 return 1 + 4 = 5, and 0 means nothing
    // changed. Slots whose locale flag is zero or negative are neither drawn nor reported.
    unsigned changed = 0;
    const LocaleConfig& config = LocaleConfig::Current();
    for (int locale = 0; locale < LocaleString::kCount; ++locale) {
        if (config.flags[std::size_t(locale)] <= 0) {
            continue;
        }
        const char* label = LocalizedLabel(LocaleString::kKeys[std::size_t(locale)]);
        // Enter confirms a label, as in a one-line field, even in a taller box (a held Enter
        // once filled labels with line breaks); Ctrl+Enter breaks the line on purpose.
        const ImGuiInputTextFlags flags = lines > 0 ? ImGuiInputTextFlags_CtrlEnterForNewLine : 0;
        if (ImGuiEx::InputText(label, &text->texts[std::size_t(locale)], flags, lines)) {
            changed |= 1u << locale;
        }
    }
    return changed;
}

std::string CoordinateText(const double position[3], bool twoComponents) {
    // East and north of the project's frame (x and -z of the scene), then the height (y).
    char buffer[160];
    // Position (1, 2, -3) reads "[ 1.000000, 3.000000 ]" with two numbers and "[ 1.000000,
    // 3.000000, 2.000000 ]" with three. ParseCoordinateText reverses this order and sign, so the
    // two must change together.
    if (twoComponents) {
        std::snprintf(buffer, sizeof buffer, "[ %f, %f ]", position[0], -position[2]);
    } else {
        std::snprintf(buffer, sizeof buffer, "[ %f, %f, %f ]", position[0], -position[2],
                      position[1]);
    }
    return buffer;
}

bool& CoordinateDisplayTwoComponents() {
    // All coordinate fields share this switch, which callers flip through the returned reference;
    // it starts with three numbers and lasts until the process ends.
    static bool twoComponents = false;
    return twoComponents;
}

bool ParseCoordinateText(std::string_view text, bool twoComponents, const double current[3],
                         double out[3]) {
    double values[3] = {0.0, 0.0, 0.0};
    const std::size_t wanted = twoComponents ? 2 : 3;
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    // Numbers apart by commas, semicolons or spaces, inside optional brackets.
    const auto separator = [](char c) {
        // Separators are interchangeable and may repeat, and brackets need not pair: "(1;; 3]"
        // reads as 1 and 3.
        return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '[' || c == ']' || c == '(' ||
               c == ')';
    };
    while (at != end) {
        if (separator(*at)) {
            ++at;
            continue;
        }
        // Checked before the number is read, so a surplus one is refused and the index into values
        // stays in range.
        if (count == wanted) return false;
        // from_chars accepts a leading minus but no plus.
        const char* start = *at == '+' ? at + 1 : at;
        double value = 0.0;
        const std::from_chars_result read = std::from_chars(start, end, value);
        // from_chars also reads "inf" and "nan", which must not become a position.
        if (read.ec != std::errc() || !std::isfinite(value)) return false;
        // A number has to end at a separator or at the end of the text, which refuses "12m" and
        // "1-2" instead of reading part of them.
        if (read.ptr != end && !separator(*read.ptr)) return false;
        values[count++] = value;
        at = read.ptr;
    }
    if (count != wanted) return false;
    out[0] = values[0];
    // Typing "1, 3, 2" gives (1, 2, -3). With two numbers the height is taken from the current
    // position.
    out[1] = twoComponents ? current[1] : values[2];
    out[2] = -values[1];
    return true;
}

bool ParseOffsetText(std::string_view text, double out[3]) {
    const double zero[3] = {0.0, 0.0, 0.0};
    // Two numbers are tried first and leave the height offset at 0; a failed try writes nothing,
    // so the second starts afresh. "5, 2" gives (5, 0, -2) and "5, 2, 1" gives (5, 1, -2).
    return ParseCoordinateText(text, true, zero, out) ||
           ParseCoordinateText(text, false, zero, out);
}

bool ParseNextVertexText(std::string_view text, const double* last, const double current[3],
                         double out[3]) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Without '@' the text is an absolute pair, with its height from the current position. The
    // blanks had to go first so that '@' is recognised as the leading character.
    if (text.empty() || text.front() != '@') return ParseCoordinateText(text, true, current, out);
    // A relative entry needs a previous vertex to start from.
    if (last == nullptr) return false;
    text.remove_prefix(1);
    double offset[3] = {0.0, 0.0, 0.0};
    if (const std::size_t angleAt = text.find('<'); angleAt != std::string_view::npos) {
        // A length and an angle: two plain numbers around '<'.
        const auto number = [&](std::string_view part, double& value) {
            while (!part.empty() && blank(part.front())) part.remove_prefix(1);
            while (!part.empty() && blank(part.back())) part.remove_suffix(1);
            if (!part.empty() && part.front() == '+') part.remove_prefix(1);
            const char* end = part.data() + part.size();
            const std::from_chars_result read = std::from_chars(part.data(), end, value);
            // The whole part has to be one finite number, so a missing length, a unit after it or
            // a second '<' makes the entry fail.
            return !part.empty() && read.ec == std::errc() && read.ptr == end &&
                   std::isfinite(value);
        };
        double length = 0.0, degrees = 0.0;
        if (!number(text.substr(0, angleAt), length) || !number(text.substr(angleAt + 1), degrees))
            return false;
        const double radians = degrees * (3.14159265358979323846 / 180.0);
        // East is x and north -z; quarter turns land exactly.
        double c = std::cos(radians), s = std::sin(radians);
        // The cosine of 90 degrees comes out near 6e-17. Snapping it to 0 makes "@10<90" the
        // offset (0, 0, -10), due north without a drift to the east.
        if (std::abs(c) < 1e-15) c = 0.0;
        if (std::abs(s) < 1e-15) s = 0.0;
        offset[0] = length * c;
        offset[2] = -length * s;
    } else {
        const double zero[3] = {0.0, 0.0, 0.0};
        if (!ParseCoordinateText(text, true, zero, offset)) return false;
    }
    // From the last vertex (1, 2, -3), "@5, 2" leads to (6, 2, -5): the new vertex keeps the last
    // one's height, not the current position's.
    out[0] = last[0] + offset[0];
    out[1] = last[1];
    out[2] = last[2] + offset[2];
    return true;
}

bool InputCoordinate(const double position[3], double* typed) {
    bool& twoComponents = CoordinateDisplayTwoComponents();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    char* label = NextScratchBuffer();
    const char* glyph = twoComponents ? kIconTwoComponents : kIconThreeComponents;
    // The part after "###" fixes the button's ID, so swapping the glyph does not turn it into
    // another widget.
    std::snprintf(label, 512, "%s###button.coordinate.mode", glyph);
    if (ImGui::Button(label)) {
        // The glyph was chosen above and follows in the next frame, while the text below already
        // uses the new mode.
        twoComponents = !twoComponents;
    }
    ImGui::SameLine();
    const std::string shown = CoordinateText(position, twoComponents);
    char text[160];
    // ImGui edits this copy in place; the untouched string remains for the comparison after the
    // field.
    std::snprintf(text, sizeof text, "%s", shown.c_str());
    ImGui::PushItemWidth(-FLT_MIN);
    // Editable, the whole text is selected by the click that enters it, so that what is typed
    // replaces it; Enter takes it.
    const ImGuiInputTextFlags flags =
            typed != nullptr
                    ? ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue
                    : ImGuiInputTextFlags_ReadOnly;
    const bool entered = ImGui::InputText("###text.coordinate", text, sizeof text, flags);
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    // Enter on unchanged text is ignored: the text carries six decimals, and parsing it again
    // would move the position by the rounding.
    if (typed == nullptr || !entered || shown == text) return false;
    // A refused text leaves the caller's typed values as they were.
    if (!ParseCoordinateText(text, twoComponents, position, typed)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "InputCoordinate() -> not a coordinate ({} numbers in brackets); "
                               "nothing moved : {}",
                               twoComponents ? 2 : 3, text);
        return false;
    }
    return true;
}

void InputTransform(Item* item) {
    using namespace filament::math;
    if (item == nullptr) {
        return;
    }
    const mat4 before = item->transform();
    mat4 rotation;
    double3 scale{1.0};
    double3 translation = before[3].xyz;
    double3 shear{0.0};
    double4 perspective{0.0};
    quat q{1.0, 0.0, 0.0, 0.0};
    if (Tarn::Impl::DecomposeTransform(before, rotation, scale, translation, shear, perspective)) {
        // Only a successful decomposition supplies a rotation; otherwise q stays the identity and
        // the rotation field shows zeros.
        q = normalize(rotation.toQuaternion());
    }
    double t[3] = {translation.x, translation.y, translation.z};
    const double3 angles = EulerFromQuaternion(q) / kDegreesToRadians;
    double r[3] = {angles.x, angles.y, angles.z};
    double s[3] = {scale.x, scale.y, scale.z};

    // The flags gather what happened in all three fields, so that one session and at most one
    // command per frame serve them together.
    bool activated = false;
    bool edited = false;
    bool deactivated = false;
    if (ImGuiEx::DragDouble3(LocalizedLabel("Translation"), t, 0.1f, 0.0f, 0.0f, "%.3f")) {
        edited = true;
    }
    // These queries refer to the item drawn last, so they must follow their field before another
    // widget is drawn.
    activated |= ImGui::IsItemActivated();
    deactivated |= ImGui::IsItemDeactivated();

    if (ImGuiEx::DragDouble3(LocalizedLabel("Rotation"), r, 0.0f, 0.0f, 0.0f, "%.3f")) {
        // Only remembered here, not applied: the matrix stays as it is while the angles are being
        // typed.
        gTypedRotation = {item, double3{r[0], r[1], r[2]}};
    }
    activated |= ImGui::IsItemActivated();
    if (ImGui::IsItemDeactivated()) {
        deactivated = true;
        // Takes the angles once the field is left after an edit, provided they were typed for this
        // same item. The record is cleared in either case, so it cannot reach a later edit.
        if (ImGui::IsItemDeactivatedAfterEdit() && gTypedRotation.item == item) {
            const double3 typed = gTypedRotation.degrees;
            r[0] = typed.x;
            r[1] = typed.y;
            r[2] = typed.z;
            edited = true;
        }
        gTypedRotation = {};
    }

    if (ImGuiEx::DragDouble3(LocalizedLabel("Scaling"), s, 0.01f, 0.0f, 0.0f, "%.3f")) {
        edited = true;
    }
    activated |= ImGui::IsItemActivated();
    deactivated |= ImGui::IsItemDeactivated();

    CommandManager& manager = CommandManager::Get();
    if (activated) {
        // Opened before the push below, so that an edit in the very frame of activation already
        // belongs to the session.
        manager.OpenMergeSession();
    }
    if (edited) {
        const quat turned =
                Tarn::Impl::QuaternionFromEuler(double3{r[0], r[1], r[2]} * kDegreesToRadians);
        // A point is scaled first, then turned, then moved. Fields that were not edited contribute
        // the values read from the matrix at the start of this call.
        const mat4 after = mat4::translation(double3{t[0], t[1], t[2]}) * mat4(turned) *
                           mat4::scaling(double3{s[0], s[1], s[2]});
        // The command's starting matrix is that of this frame, not of the moment the field was
        // entered, so each push during a drag covers one step.
        if (auto* command = manager.Push<CommandItemTransform>(CommandAction::Applied, item, before,
                                                               after)) {
            command->redo();
        }
    }
    // Any field left after it was taken closes the session, edited or not.
    if (deactivated) {
        // Closing has to come after the push: a typed rotation is applied in the frame its field
        // is left and would otherwise miss the session.
        manager.CloseMergeSession(CommandAction::Redo);
    }
}

bool EnumCombo(EnumTable table, const char* label, int* value) {
    int count = 0;
    const char* const* keys = EnumTableKeys(table, &count);
    // A value outside the table gives an empty preview and no highlighted row, and it stays
    // unchanged until a row is picked.
    const char* preview = *value >= 0 && *value < count ? Localize(keys[*value]) : "";
    if (!ImGuiEx::BeginCombo(label, preview)) {
        return false;
    }
    bool picked = false;
    for (int i = 0; i < count; ++i) {
        // Two keys may translate to the same text; the index keeps their rows apart.
        ImGui::PushID(i);
        if (ImGuiEx::SelectableRow(Localize(keys[i]), *value == i)) {
            *value = i;
            // Picking the row that is already current also counts as picked.
            picked = true;
        }
        ImGui::PopID();
    }
    ImGuiEx::EndPopupFramed();
    return picked;
}

bool EnumComboMixed(EnumTable table, const char* label, int* value, const char* mixedText) {
    int count = 0;
    const char* const* keys = EnumTableKeys(table, &count);
    // Values are shifted by one against EnumCombo: 0 is the mixed row and key i is stored as i +
    // 1, so for Quality the value 3 shows "High".
    const char* preview = *value == 0                     ? mixedText
                          : *value > 0 && *value <= count ? Localize(keys[*value - 1])
                                                          : "";
    if (!ImGuiEx::BeginCombo(label, preview)) {
        return false;
    }
    bool picked = false;
    for (int row = 0; row <= count; ++row) {
        ImGui::PushID(row);
        if (ImGuiEx::SelectableRow(row == 0 ? mixedText : Localize(keys[row - 1]), *value == row)) {
            *value = row;
            picked = true;
        }
        ImGui::PopID();
    }
    ImGuiEx::EndPopupFramed();
    return picked;
}

// Leaves one style variable, four colours and the child window open, so EndPickerList must follow
// even when this returns false; ImGui requires EndChild for a child that is clipped as well.
bool BeginPickerList() {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1.0f, 1.0f, 1.0f, 0.02f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    return ImGui::BeginChild("##scroll");
}

void EndPickerList() {
    ImGui::EndChild();
    // The count has to match the colours pushed in BeginPickerList.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
}

bool CategorySelector(CategorySelectorState& state, std::int32_t* code) {
    ImGui::PushID("category.selector");
    CategoryCatalog& catalog = CategoryCatalog::Get();
    const float height = ImGui::GetFrameHeight();
    state.search.reserve(256);
    const bool edited = ImGuiEx::InputText(kIconSearch, &state.search);
    constexpr std::uint32_t kDirty = CategoryCatalog::kSearchStale | CategoryCatalog::kRecentStale |
                                     CategoryCatalog::kBookmarksStale;
    bool refresh = edited;
    if (catalog.flags & kDirty) {
        catalog.rebuildLists();
        // Clears the three list bits and keeps the other flags. Without this the lists would be
        // rebuilt every frame.
        catalog.flags &= ~kDirty;
        refresh = true;
    }
    // In the remaining frames the lists in state are drawn as they are. Emptying the search text
    // counts as an edit, so the bookmarks and recent entries are then copied anew.
    if (refresh) {
        if (!state.search.empty()) {
            catalog.search(state.search, state.results);
        } else {
            state.bookmarks = catalog.bookmarks;
            state.recent = catalog.recent;
        }
    }

    bool picked = false;
    if (BeginPickerList()) {
        // The rows draw copies of the catalogue's lists, so a star clicked this frame changes
        // them only at the next frame.
        if (!state.search.empty()) {
            for (CategoryEntry* entry : state.results) {
                // The call stands left of "||" on purpose: the other way round, rows after a
                // picked one would be skipped for that frame.
                picked = CategoryRow(catalog, *entry, code, height) || picked;
            }
        } else {
            if (CollapsingHeaderLocalized("Bookmark", true)) {
                for (CategoryEntry* entry : state.bookmarks) {
                    picked = CategoryRow(catalog, *entry, code, height) || picked;
                }
            }
            if (CollapsingHeaderLocalized("Recent", true)) {
                for (CategoryEntry* entry : state.recent) {
                    picked = CategoryRow(catalog, *entry, code, height) || picked;
                }
            }
        }
    }
    // Stands outside the condition because the pushes were made whether or not the child is
    // visible.
    EndPickerList();
    ImGui::PopID();
    return picked;
}

const char* AxisConventionCaption(int value) {
    return value >= 0 && value < int(std::size(kAxisConventions)) ? kAxisConventions[value]
                                                                  : nullptr;
}

bool AxisConventionCombo(const char* label, int* value, const char* noneText) {
    const char* caption = AxisConventionCaption(*value);
    // Negative and too large values both show noneText, or nothing when it is null. noneText is
    // drawn as passed, so the caller localizes it; the captions go through Localize here.
    const char* preview = *value < 0 || caption == nullptr ? (noneText != nullptr ? noneText : "")
                                                           : Localize(caption);
    if (!ImGuiEx::BeginCombo(label, preview)) {
        return false;
    }
    bool picked = false;
    // The row for "no convention" exists only when the caller supplies its text, and it stores -1,
    // which lies outside the table's indices.
    if (noneText != nullptr && ImGuiEx::SelectableRow(noneText, *value == -1)) {
        *value = -1;
        picked = true;
    }
    for (int i = 0; i < int(std::size(kAxisConventions)); ++i) {
        ImGui::PushID(i);
        if (ImGuiEx::SelectableRow(Localize(kAxisConventions[i]), *value == i)) {
            *value = i;
            picked = true;
        }
        ImGui::PopID();
    }
    ImGuiEx::EndPopupFramed();
    return picked;
}

} // namespace Tarn::Studio::IntegrationUI
