/*
 * Turns a finished two-variant atlas into two fonts registered in a context, and answers lookups
 * between icon codes, names and styles. The construct step makes the fonts first, then reads the
 * styles from the atlas metadata and the names from the icon list it is given. The lookups
 * afterwards only read those tables. The source atlas is lent for that one step, and the fonts'
 * pointers to it are cleared before it ends.
 */
#include "Tarn/Carto/POIAtlas.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"

#include <nlohmann/json.hpp>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cstdio>

namespace Tarn::Carto {

struct POIAtlas::Internal {
    Context* context = nullptr;
    POIAtlas* owner = nullptr;
    Font* vectorFont = nullptr;
    Font* mapFont = nullptr;
    std::vector<std::int32_t> entries;
    tsl::robin_map<std::string, std::int32_t> codeByName{16};
    tsl::robin_map<std::int32_t, std::string> nameByCode{16};
    POIStyleTable styleByCode{16};
    bool isDefault = false;

    Internal() {
        codeByName.max_load_factor(0.5f);
        nameByCode.max_load_factor(0.5f);
        styleByCode.max_load_factor(0.5f);
    }
};

POIAtlas::POIAtlas(Context* context) : mInternal(std::make_unique<Internal>()) {
    mInternal->context = context;
    mInternal->owner = this;
}

// Either font can be null: without a context none is made, and creating one can fail. This also
// cleans up when construct throws, since the fonts are stored before the metadata is parsed.
POIAtlas::~POIAtlas() {
    if (mInternal->vectorFont) mInternal->vectorFont->release();
    if (mInternal->mapFont) mInternal->mapFont->release();
}

namespace {

Font* MakeIconFont(Context& context, const char* pattern, const char* name, const AtlasData& atlas,
                   std::uint32_t variant) {
    char fontName[64];
    std::snprintf(fontName, sizeof fontName, pattern, name);
    FontDescription description;
    description.size = 32.0f;
    description.atlasData = const_cast<AtlasData*>(&atlas); // lent: read while the font is prepared
    description.atlasDataOwned = 0;
    description.variantIndex = variant;
    // The negative code is carried as its unsigned 32-bit wrap: -450500 becomes 4294516796, and
    // getStyle casts it back to -450500.
    description.fallbackCodePoint = static_cast<std::uint32_t>(POIAtlas::kFallbackCode);
    Font* font = context.createFont(fontName, description);
    if (!font) return nullptr;
    font->prepare();
    font->description().atlasData = nullptr; // the font keeps nothing of the atlas
    return font;
}

} // namespace

void POIAtlas::construct(const char* name, const AtlasData& atlas,
                         const std::vector<std::pair<std::int32_t, std::string>>& icons) {
    Internal& s = *mInternal;
    if (s.context) {
        s.vectorFont = MakeIconFont(*s.context, "Carto::poi_vector_icon_%s", name, atlas, 0);
        s.mapFont = MakeIconFont(*s.context, "Carto::poi_map_icon_%s", name, atlas, 1);
    }
    const nlohmann::json metadata = nlohmann::json::parse(atlas.metadata);
    const auto styles = metadata.find("styles");
    if (styles != metadata.end() && !styles->is_null()) {
        for (const nlohmann::json& element : *styles) {
            // The element's name is fetched as well, just to make a missing or non-string one
            // throw; the name tables are filled from the icon list further down.
            const std::int32_t code = ReadPOIStyleCode(element);
            (void)element.at("name").get_ref<const std::string&>();
            POIStyle style = POIStyle::ElementDefaults();
            ReadPOIStyle(element, style);
            s.styleByCode.insert_or_assign(code, style);
        }
    }
    for (const auto& [code, iconName] : icons) {
        s.nameByCode.insert_or_assign(code, iconName);
        s.codeByName.insert_or_assign(iconName, code);
        s.entries.push_back(code);
    }
    // The icon list need not come in code order (the builder gathers it from a hash map), while
    // getEntries promises ascending codes.
    std::sort(s.entries.begin(), s.entries.end());
}

const std::vector<std::int32_t>& POIAtlas::getEntries() const noexcept {
    return mInternal->entries;
}
Font* POIAtlas::getTexture() const noexcept { return mInternal->mapFont; }
Font* POIAtlas::getVectorTexture() const noexcept { return mInternal->vectorFont; }
bool POIAtlas::isDefault() const noexcept { return mInternal->isDefault; }
void POIAtlas::markDefault() noexcept { mInternal->isDefault = true; }

const char* POIAtlas::getStyleName(std::int32_t code) const {
    const auto found = mInternal->nameByCode.find(code);
    return found == mInternal->nameByCode.end() ? nullptr : found->second.c_str();
}

// Null and unknown names both give 0, so 0 alone does not tell a miss from an icon stored under
// code 0.
std::int32_t POIAtlas::getCode(const char* name) const {
    if (!name) return 0;
    const auto found = mInternal->codeByName.find(name);
    return found == mInternal->codeByName.end() ? 0 : found->second;
}

bool POIAtlas::contains(std::int32_t code) const { return mInternal->nameByCode.count(code) != 0; }

const POIStyle* POIAtlas::getStyle(std::int32_t code) const {
    const auto& styles = mInternal->styleByCode;
    auto found = styles.find(code);
    if (found != styles.end()) return &found->second;
    // An unlisted code, say 7, is looked up again under the map font's fallback, normally -450500;
    // without a map font the constant itself is used.
    const std::int32_t fallback =
            mInternal->mapFont
                    ? static_cast<std::int32_t>(mInternal->mapFont->description().fallbackCodePoint)
                    : kFallbackCode;
    found = styles.find(fallback);
    return found == styles.end() ? nullptr : &found->second;
}

} // namespace Tarn::Carto
