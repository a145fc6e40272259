#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

/**
 * What a data table keeps between frames besides its rows: the compact switch, the row height,
 * the selection summary with the requests of the header button and of the keyboard, and the
 * screen rectangle of the selection's last-touched row.
 */
struct TableViewState {
    /// Bits 0-1 of `flags`: the selection summary.
    static constexpr std::uint32_t kSummaryMask = 0x3;
    static constexpr std::uint32_t kSummaryNone = 1; ///< none of the rows is selected
    static constexpr std::uint32_t kSummaryAll = 2;  ///< every row is selected
    static constexpr std::uint32_t kRequestSelectAll = 0x10;
    static constexpr std::uint32_t kRequestClear = 0x20;
    static constexpr std::uint32_t kRequestScroll = 0x40;
    static constexpr std::uint32_t kRequestMask = 0x70;

    /**
     * The header row of the current table: the select-all button over column 0 (its glyph shows
     * the summary; a press asks to clear the selection when every row is selected, else to select
     * every row) and the sortable headers of the other columns. It pushes a reduced frame padding
     * and nine transparent colours that stay for the rows; the table pops them (`kPushedColors`,
     * one style variable).
     */
    void renderHeaderRow();

    static constexpr int kPushedColors = 9;

    std::uint8_t compact = 1; ///< "Comprehensive": some columns are hidden while set
    float rowHeight = 0.0f;
    std::uint32_t flags = 0;
    float scrollRect[4] = {0.0f, 0.0f, 0.0f, 0.0f}; ///< min x, min y, max x, max y
};

} // namespace Tarn::Studio::IntegrationUI
