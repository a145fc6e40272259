// The info panels' style table: reading the built-in JSON rows and applying a row to a panel.
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Carto/InfoPanelStyle.h"
#include "Tarn/Carto/InfoPanelImage.h"
#include "Tarn/Carto/InfoPanelSharedData.h"
#include "Tarn/Carto/InfoPanelText.h"

#include "Tarn/Scene/Context.h"

#include "Embedded/InfoPanelStyles.h"

#include <nlohmann/json.hpp>

namespace Tarn::Carto {

namespace {

using json = nlohmann::json;

// The member under a key, or null when the row has none (reading null raises the library's
// type errors, as a wrong type does).
const json& Member(const json& row, const char* key) {
    // Static, because the function returns a reference that has to stay valid after the call.
    static const json kNull;
    const auto found = row.find(key);
    return found == row.end() ? kNull : *found;
}

// Reads one row. The keys type, size, border and autoRotateMode are required and raise an error
// when absent; the others keep the defaults of InfoPanelStyle.
InfoPanelStyle ReadRow(const json& row, std::uint8_t& type) {
    InfoPanelStyle style;
    // Types are stored in eight bits, so they must lie between 0 and 255 to stay distinct.
    // applyStyle narrows the panel's type in the same way before its lookup.
    type = static_cast<std::uint8_t>(Member(row, "type").get<std::int32_t>());
    const json& size = Member(row, "size");
    style.size[0] = size[0].get<float>();
    style.size[1] = size[1].get<float>();
    // A const json value may not be indexed with a key it lacks, hence the contains() test before
    // each optional read.
    if (row.contains("sizeMax")) {
        const json& sizeMax = row["sizeMax"];
        style.sizeMax[0] = sizeMax[0].get<float>();
        style.sizeMax[1] = sizeMax[1].get<float>();
    }
    const json& border = Member(row, "border");
    for (int i = 0; i < 4; ++i) style.border[i] = border[std::size_t(i)].get<float>();
    if (row.contains("textCount")) style.textCount = row["textCount"].get<std::int32_t>();
    if (row.contains("imageCount")) style.imageCount = row["imageCount"].get<std::int32_t>();
    if (row.contains("textToImage")) style.textToImage = row["textToImage"].get<std::string>();
    style.autoRotateMode = Member(row, "autoRotateMode").get<std::string>();
    if (row.contains("fontSize")) style.fontSize = row["fontSize"].get<float>();
    if (row.contains("fontColor")) {
        const json& color = row["fontColor"];
        for (int i = 0; i < 4; ++i) style.fontColor[i] = color[std::size_t(i)].get<float>();
    }
    if (row.contains("textAlignH")) style.textAlignH = row["textAlignH"].get<std::string>();
    if (row.contains("textAlignV")) style.textAlignV = row["textAlignV"].get<std::string>();
    if (row.contains("drawBackface")) style.drawBackface = row["drawBackface"].get<bool>();
    if (row.contains("anchorH")) style.anchorH = row["anchorH"].get<std::string>();
    if (row.contains("anchorV")) style.anchorV = row["anchorV"].get<std::string>();
    return style;
}

// Serves both text alignment and anchors. Anything but "left" and "right", including a misspelt
// value, counts as centred.
std::uint8_t AlignHCode(const std::string& value) {
    if (value == "left") return 0;
    if (value == "right") return 2;
    return 1;
}

// Unknown words fall back to top here, whereas the horizontal code falls back to the centre.
std::uint8_t AlignVCode(const std::string& value) {
    if (value == "middle") return 1;
    if (value == "bottom") return 2;
    return 0;
}

} // namespace

// One table for the whole process, set up on the first call and shared by all contexts.
std::unordered_map<std::uint8_t, InfoPanelStyle>& InfoPanel::Styles() {
    static std::unordered_map<std::uint8_t, InfoPanelStyle> styles = [] {
        std::unordered_map<std::uint8_t, InfoPanelStyle> map;
        map.max_load_factor(0.5f);
        map.rehash(16);
        return map;
    }();
    return styles;
}

void InfoPanel::ReadStyles(const std::string& text) {
    const json document = json::parse(text);
    // A document without "styles" yields null, whose size is 0, so the loop adds nothing and no
    // error is raised.
    const json& rows = Member(document, "styles");
    auto& styles = Styles();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::uint8_t type = 0;
        // An error in a row leaves this function at once, with the rows before it already in the
        // table.
        InfoPanelStyle style = ReadRow(rows[i], type);
        styles.emplace(type, std::move(style)); // a repeated type keeps its first row
    }
}

void InfoPanel::LoadStyles(Context& context) {
    // Backgrounds are registered with each context given (registering them again changes
    // nothing), never with a remembered one that may have ended since.
    registerBuiltinStyleTextures(context);
    const auto bytes = Embedded::InfoPanelStyles();
    // The length is passed explicitly, so the bytes need no terminating zero. A second call parses
    // the text again but leaves existing rows untouched.
    ReadStyles(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Copies the row of the panel's type into the panel and brings its text and image slots to the
// row's counts. Does nothing unless DIRTY_STYLE is set.
void InfoPanel::applyStyle() {
    if (!(mDirty & DIRTY_STYLE)) return;
    const auto& styles = Styles();
    const auto found = styles.find(static_cast<std::uint8_t>(mType));
    // The flag stays set when the type has no row, so a later call tries again once the table has
    // been loaded.
    if (found == styles.end()) return;
    const InfoPanelStyle& style = found->second;

    // DIRTY_SIZE is raised only on a real change, so that applying an equal style does not ask for
    // new sizing.
    if (style.size[0] != mWidth || style.size[1] != mHeight) {
        mWidth = style.size[0];
        mHeight = style.size[1];
        mDirty |= DIRTY_SIZE;
    }
    if (style.sizeMax[0] != mMaxWidth || style.sizeMax[1] != mMaxHeight) {
        mMaxWidth = style.sizeMax[0];
        mMaxHeight = style.sizeMax[1];
        mDirty |= DIRTY_SIZE;
    }
    for (int i = 0; i < 4; ++i) mBorder[i] = style.border[i];
    const std::uint8_t alignH = AlignHCode(style.textAlignH);
    const std::uint8_t alignV = AlignVCode(style.textAlignV);

    // A negative count is taken as 0; cast directly, -1 would become a huge unsigned number.
    const std::size_t textCount = style.textCount > 0 ? std::size_t(style.textCount) : 0;
    // Slots are owned through raw pointers, so each is deleted before it is popped. Removal is
    // from the back: going from three texts to one keeps the first.
    while (mTexts.size() > textCount) {
        delete mTexts.back();
        mTexts.pop_back();
    }
    InfoPanelSharedData& shared = sharedData(*mContext);
    while (mTexts.size() < textCount) mTexts.push_back(new InfoPanelText(*mContext, shared.font));
    // Kept and new slots alike take the row's look, while their strings are left alone, so a style
    // change does not lose text already set.
    for (InfoPanelText* text : mTexts) {
        text->fontSize = style.fontSize;
        text->color = {style.fontColor[0], style.fontColor[1], style.fontColor[2],
                       style.fontColor[3]};
        text->alignH = alignH;
        text->alignV = alignV;
    }

    const std::size_t imageCount = style.imageCount > 0 ? std::size_t(style.imageCount) : 0;
    while (mImages.size() > imageCount) {
        delete mImages.back();
        mImages.pop_back();
    }
    while (mImages.size() < imageCount) mImages.push_back(new InfoPanelImage(*mContext));

    mDrawBackface = style.drawBackface;
    // The codes match the row * 3 + column numbering that layoutText splits its placement into: 1
    // is top centre, 5 middle right, 4 the centre itself.
    mTextToImage = style.textToImage == "top" ? 1 : style.textToImage == "right" ? 5 : 4;
    mAnchorH = AlignHCode(style.anchorH);
    mAnchorV = AlignVCode(style.anchorV);
    // Cleared last, after everything from the row has been taken over.
    mDirty &= ~DIRTY_STYLE;
}

} // namespace Tarn::Carto
