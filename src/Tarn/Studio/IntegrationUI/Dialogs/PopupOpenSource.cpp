/*
 * Shows the embedded notice text in a scrolling child window. onRender() keeps the text wrapped as
 * views into the embedded bytes, and each view is one row of equal height, which lets the clipper
 * work out the visible rows.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupOpenSource.h"

#include "Embedded/OpenSourceNotices.h"

#include <imgui.h>

#include <cfloat>
#include <cstring>

namespace Tarn::Studio::IntegrationUI {

std::string_view PopupOpenSource::NoticeText() {
    const auto bytes = Embedded::OpenSourceNotices();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::string_view> PopupOpenSource::WrapLines(std::string_view text, float width) {
    std::vector<std::string_view> lines;
    ImFont* font = ImGui::GetFont();
    // The font measures at its base size, so this ratio brings it to the size in use.
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (eol == nullptr) eol = end;
        // An empty line still takes a row: "a\n\nb" gives "a", "" and "b".
        if (p == eol) lines.emplace_back(p, 0);
        while (p < eol) {
            const char* cut = font->CalcWordWrapPositionA(scale, p, eol, width);
            if (cut <= p) cut = p + 1; // never stuck on a character wider than the box
            lines.emplace_back(p, std::size_t(cut - p));
            // Blanks at a break are dropped, so a continued line starts with a word, while the
            // indent at the start of a source line is kept.
            p = cut;
            while (p < eol && (*p == ' ' || *p == '\t')) ++p;
        }
        p = eol + 1;
    }
    return lines;
}

void PopupOpenSource::onRender() {
    if (ImGui::BeginChild("###scroll.area", ImVec2(-FLT_MIN, 480.0f), true)) {
        ImFontAtlas* fonts = ImGui::GetIO().Fonts;
        // The font is pushed before the width and size are compared, since WrapLines() measures
        // with the current font.
        const bool secondFont = fonts->Fonts.Size > 1;
        if (secondFont) ImGui::PushFont(fonts->Fonts[1]);
        // The lines are wrapped again only when the box or the font changed; only the visible
        // ones are drawn (the notice is some 80 kB).
        const float width = ImGui::GetContentRegionAvail().x;
        if (width != mWrapWidth || ImGui::GetFontSize() != mFontSize) {
            mLines = WrapLines(NoticeText(), width);
            mWrapWidth = width;
            mFontSize = ImGui::GetFontSize();
        }
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(mLines.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string_view line = mLines[static_cast<std::size_t>(i)];
                ImGui::TextUnformatted(line.data(), line.data() + line.size());
            }
        }
        if (secondFont) ImGui::PopFont();
    }
    // EndChild() is due even when BeginChild() returned false.
    ImGui::EndChild();
}

} // namespace Tarn::Studio::IntegrationUI
