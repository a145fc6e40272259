#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class CategoryCatalog;

/// One POI category of the catalogue: what the category selector shows and what a POI takes
/// over when the category is set.
struct CategoryEntry {
    /// "+010200  Group | Second | Third": the display code's sign and six digits, then names.
    std::string label;
    std::int32_t ncode = 0;  ///< category number (column NCODE)
    std::int32_t dpCode = 0; ///< display code (column DP_CODE), written to GeoJSON
    std::uint32_t visibility = 3;
    std::uint32_t display = 3;
    std::uint16_t bookmarked = 0;
    std::uint16_t lastUsed = 0;         ///< pick stamp, 0 when never picked
    CategoryCatalog* catalog = nullptr; // not owned
};

/**
 * The POI category catalogue: entries read from CSV (columns NCODE, SEC1, SEC2, SEC3, DP_CODE,
 * VISIBILITY, DISPLAY, QUICK), a lookup by category number, a substring search over each
 * entry's label and names, and the lists of bookmarked and recently picked entries.
 *
 * Entry pointers (in `bookmarks`, `recent` and search results) stay valid until the next load.
 * The UI refreshes its copies when it sees the dirty bits of `flags`. Main thread only.
 */
class CategoryCatalog {
public:
    /// Bits of `flags`.
    enum : std::uint32_t {
        kSearchStale = 1,
        kRecentStale = 2,
        kBookmarksStale = 4,
    };

    /// The process-wide catalogue (empty until the first reload).
    static CategoryCatalog& Get();

    CategoryCatalog();
    CategoryCatalog(const CategoryCatalog&) = delete;
    CategoryCatalog& operator=(const CategoryCatalog&) = delete;

    /// Empties entries, index and lists; sets the search-stale bit.
    void clear();
    /// Reads CSV from a byte range in place (see loadCsv).
    bool loadResource(const void* bytes, std::size_t length, char delimiter, bool reset);
    /**
     * Reads CSV: the first line is the header; lines may end in LF or CR LF and the last one
     * needs no end. Empty lines and lines starting with '#' are skipped, and so are lines
     * without NCODE or DP_CODE (group lines). A line with a malformed number is skipped with a
     * log line. Fields are split at ',' whatever `delimiter` says. `reset` sets all dirty bits
     * first. Returns false when the stream holds no header line.
     */
    bool loadCsv(std::istream& stream, char delimiter, bool reset);
    /**
     * Appends the entry of one line's eight fields (NCODE to QUICK) and indexes it; false, with
     * nothing added, when NCODE or DP_CODE is not a 32-bit decimal integer or VISIBILITY or
     * DISPLAY is not a number.
     */
    bool addEntry(const std::string_view (&fields)[8]);
    /**
     * Adds search words to the entries: a table with a header line and lines "NCODE,WORDS" (the
     * words of the category's name in English, other names and the tagging schema's terms,
     * separated by '|'), appended to the search text of the entry with that number. A line whose
     * number no entry has is skipped with a log line (false).
     */
    bool loadSearchTerms(std::string_view table);
    /// Rebuilds `bookmarks` (bit 4) and `recent` (bit 2, latest pick first); leaves the bits.
    void rebuildLists();
    /**
     * Every entry whose search text (label, code text and names run together) contains the
     * query as bytes (case-sensitive), best first: bookmarked entries, then more occurrences,
     * then the lower category number.
     */
    void search(std::string_view query, std::vector<CategoryEntry*>& result);

    /// The entry of a category number (the later line of a repeated number), or null.
    const CategoryEntry* FindByKey(std::int32_t ncode) const;
    CategoryEntry* FindByKey(std::int32_t ncode);

    /// Records a pick of the entry: the next pick stamp (never 0) and the recent-stale bit.
    void markPicked(CategoryEntry& entry);
    /// Toggles the entry's bookmark: bookmarks-stale and search-stale bits.
    void toggleBookmark(CategoryEntry& entry);

    /// The search text of an entry (by index in `entries`).
    const std::string& searchText(std::size_t index) const { return mSearchTexts[index]; }

    std::vector<CategoryEntry> entries;
    std::vector<CategoryEntry*> bookmarks;
    std::vector<CategoryEntry*> recent;
    std::uint32_t flags = kSearchStale | kRecentStale | kBookmarksStale;

private:
    struct Hit {
        CategoryEntry* entry;
        std::uint32_t counter;
    };
    /// One byte suffix of a search text: the entry and the suffix's first byte.
    struct Suffix {
        std::uint32_t entry;
        std::uint32_t offset;
    };
    std::string_view suffixText(const Suffix& suffix) const;
    void sortSuffixes();

    std::vector<Hit> mHits;
    tsl::robin_map<std::uint32_t, std::uint32_t> mHitIndex;
    tsl::robin_map<std::int32_t, std::uint32_t> mByCode;
    std::vector<std::string> mSearchTexts;
    // The substring index: every suffix of every search text, sorted by its bytes before a
    // search whenever entries were added.
    std::vector<Suffix> mSuffixes;
    bool mSuffixesSorted = true;
};

/**
 * Refills the catalogue from the built-in tables of a language, its categories and its search
 * words: positions in the shell's language list (0 en_US, 1 ko_KR, 2 zh_CN, 3 zh_TW, 4 ja_JP,
 * 5 fr_FR, 6 de_DE, 7 it_IT, 8 pt_BR, 9 es_ES; another number gives English). -1 asks the system
 * locale: "KR" in its name is Korean, "JP" Japanese, else the language its name starts with, else
 * English.
 */
void ReloadCategoryCatalog(int languageCode);

} // namespace Tarn::Studio::IntegrationUI
