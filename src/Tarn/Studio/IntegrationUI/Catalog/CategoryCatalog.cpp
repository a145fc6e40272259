/*
 * Fills an in-memory catalogue of POI categories from embedded tables and answers lookups by
 * number and substring searches. Categories have to be loaded before search words, because the
 * words are attached to entries found by number. Both steps add text to an entry's search text and
 * one suffix record per byte; the next search sorts the suffixes, and a binary search then finds
 * the run that starts with the query. The indexes refer to entries by position, while the
 * bookmark, recent and hit lists hold pointers into the entry vector.
 */
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Catalog/imemstream.h"

#include "Embedded/POICategories_de_DE.h"
#include "Embedded/POICategories_en_US.h"
#include "Embedded/POICategories_es_ES.h"
#include "Embedded/POICategories_fr_FR.h"
#include "Embedded/POICategories_it_IT.h"
#include "Embedded/POICategories_ja_JP.h"
#include "Embedded/POICategories_ko_KR.h"
#include "Embedded/POICategories_pt_BR.h"
#include "Embedded/POICategories_zh_CN.h"
#include "Embedded/POICategories_zh_TW.h"
#include "Embedded/POICategoryTerms_de_DE.h"
#include "Embedded/POICategoryTerms_en_US.h"
#include "Embedded/POICategoryTerms_es_ES.h"
#include "Embedded/POICategoryTerms_fr_FR.h"
#include "Embedded/POICategoryTerms_it_IT.h"
#include "Embedded/POICategoryTerms_ja_JP.h"
#include "Embedded/POICategoryTerms_ko_KR.h"
#include "Embedded/POICategoryTerms_pt_BR.h"
#include "Embedded/POICategoryTerms_zh_CN.h"
#include "Embedded/POICategoryTerms_zh_TW.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <optional>
#include <span>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// A category or display code: an optional '-' and decimal digits, within 32 bits.
std::optional<std::int32_t> ParseCode(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    // Ten digits are enough for any 32-bit magnitude and keep the sum far inside 64 bits; the
    // range test below rejects what is still too large, such as 9999999999. A lone '-' is empty by
    // now and fails here.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    // From the last digit backwards, the place value growing by ten each position.
    std::int64_t value = 0;
    std::int64_t place = 1;
    // "205" adds 5 * 1, then 0 * 10, then 2 * 100.
    for (auto it = text.rbegin(); it != text.rend(); ++it, place *= 10) {
        if (*it < '0' || *it > '9') {
            return std::nullopt;
        }
        value += (*it - '0') * place;
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

/// A level column: the standard decimal conversion (leading blanks, a sign, digits; what
/// follows is ignored); values outside 0-3 keep the default 3. Null when no number starts it.
std::optional<std::uint32_t> ParseLevel(std::string_view text) {
    if (text.empty()) {
        return 3u;
    }
    // strtol reads up to a terminator, which a view into the middle of a line does not have.
    const std::string copy(text);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (end == copy.c_str() || errno == ERANGE) {
        return std::nullopt;
    }
    // "2" gives 2, while "7" and "-1" both give 3.
    return value >= 0 && value <= 3 ? static_cast<std::uint32_t>(value) : 3u;
}

/// Splits a line into eight fields: seven up to the next ',', the eighth up to the next ',' or
/// the end; missing fields are empty.
void SplitFields(std::string_view line, std::string_view (&fields)[8]) {
    for (auto& field : fields) {
        field = {};
    }
    std::size_t start = 0;
    for (int i = 0; i < 8 && start <= line.size(); ++i) {
        const std::size_t comma = line.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        // A trailing comma yields one more empty field: for "5," the second turn starts at the
        // line's end, takes an empty view and stops.
        fields[i] = line.substr(start, end - start);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
}

// The last stamp handed out. It lives outside the catalogue, so clear() does not reset it and
// picks after a reload continue the sequence.
std::uint16_t gPickCounter = 0;

/// The built-in tables of one language of the shell: its categories and its search words.
struct LanguageTables {
    const char* locale; ///< the locale name's start that selects it from the system's locale
    std::span<const std::byte> (*categories)();
    std::span<const std::byte> (*terms)();
};

/// In the order of the shell's language list.
constexpr LanguageTables kLanguageTables[] = {
        {"en", Embedded::POICategories_en_US, Embedded::POICategoryTerms_en_US},
        {"ko", Embedded::POICategories_ko_KR, Embedded::POICategoryTerms_ko_KR},
        {"zh_CN", Embedded::POICategories_zh_CN, Embedded::POICategoryTerms_zh_CN},
        {"zh_TW", Embedded::POICategories_zh_TW, Embedded::POICategoryTerms_zh_TW},
        {"ja", Embedded::POICategories_ja_JP, Embedded::POICategoryTerms_ja_JP},
        {"fr", Embedded::POICategories_fr_FR, Embedded::POICategoryTerms_fr_FR},
        {"de", Embedded::POICategories_de_DE, Embedded::POICategoryTerms_de_DE},
        {"it", Embedded::POICategories_it_IT, Embedded::POICategoryTerms_it_IT},
        {"pt", Embedded::POICategories_pt_BR, Embedded::POICategoryTerms_pt_BR},
        {"es", Embedded::POICategories_es_ES, Embedded::POICategoryTerms_es_ES},
};
constexpr int kLanguageCount = int(std::size(kLanguageTables));

/// The language of a system locale name: "KR" in it is Korean and "JP" Japanese (as Korean and
/// Japanese systems name their locales), else the language its name starts with; English when
/// none fits.
int LanguageOfLocale(std::string_view locale) {
    // The numbers returned here and below are positions in kLanguageTables, so reordering that
    // table means changing them too. These two tests look anywhere in the name and come first:
    // "en_KR" gives Korean.
    if (locale.find("KR") != std::string_view::npos) return 1;
    if (locale.find("JP") != std::string_view::npos) return 4;
    // Chinese is settled before the loop: "zh_HK" gives 3, and a bare "zh" gives 2 although it
    // does not start with "zh_CN".
    if (locale.starts_with("zh"))
        return locale.find("TW") != std::string_view::npos ||
                               locale.find("HK") != std::string_view::npos
                       ? 3
                       : 2;
    for (int i = 0; i < kLanguageCount; ++i) {
        // "de_DE.UTF-8" starts with "de" and returns 6.
        if (locale.starts_with(kLanguageTables[i].locale)) return i;
    }
    return 0;
}

} // namespace

CategoryCatalog& CategoryCatalog::Get() {
    static CategoryCatalog catalog;
    return catalog;
}

CategoryCatalog::CategoryCatalog() : mHitIndex(16), mByCode(16) {
    mHitIndex.max_load_factor(0.5f);
    mByCode.max_load_factor(0.5f);
}

void CategoryCatalog::clear() {
    entries.clear();
    mHits.clear();
    mHitIndex.clear();
    mByCode.clear();
    mSearchTexts.clear();
    mSuffixes.clear();
    // clear() alone keeps the capacity. This array takes eight bytes for each byte of search text,
    // so its memory is asked back.
    mSuffixes.shrink_to_fit();
    mSuffixesSorted = true;
    // Both lists point into entries, whose elements are already gone.
    bookmarks.clear();
    recent.clear();
    flags |= kSearchStale;
}

bool CategoryCatalog::loadResource(const void* bytes, std::size_t length, char delimiter,
                                   bool reset) {
    imemstream stream(static_cast<const char*>(bytes), length);
    return loadCsv(stream, delimiter, reset);
}

bool CategoryCatalog::loadCsv(std::istream& stream, char /*delimiter*/, bool reset) {
    if (reset) {
        // Raising the bits makes rebuildLists() below refill both lists. Entries already held
        // stay: loading appends, and emptying is left to clear().
        flags = kSearchStale | kRecentStale | kBookmarksStale;
    }
    std::string line;
    if (!std::getline(stream, line)) {
        Logger::Instance().Log(LogLevel::Warning, "CategoryCatalog::loadCsv() -> no header line");
        return false;
    }
    // Counts the header and skipped lines too, so the number logged is the line's position in the
    // text.
    std::size_t number = 1;
    while (std::getline(stream, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string_view fields[8];
        SplitFields(line, fields);
        if (fields[0].empty() || fields[4].empty()) {
            continue; // a group line
        }
        if (!addEntry(fields)) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "CategoryCatalog::loadCsv() -> malformed line {} : {}", number,
                                   line);
        }
    }
    // Runs only after the last line, because each push_back may move the entries that the lists
    // point to.
    rebuildLists();
    // The search bit stays up, since results found earlier do not know the new entries.
    flags &= ~(kRecentStale | kBookmarksStale);
    return true;
}

bool CategoryCatalog::addEntry(const std::string_view (&fields)[8]) {
    const std::optional<std::int32_t> ncode = ParseCode(fields[0]);
    const std::optional<std::int32_t> dpCode = ParseCode(fields[4]);
    const std::optional<std::uint32_t> visibility = ParseLevel(fields[5]);
    const std::optional<std::uint32_t> display = ParseLevel(fields[6]);
    // Every number is checked before the first change, so a bad line leaves no trace in the
    // vectors or the index.
    if (!ncode || !dpCode || !visibility || !display) {
        return false;
    }
    CategoryEntry entry;
    entry.ncode = *ncode;
    entry.dpCode = *dpCode;
    entry.visibility = *visibility;
    entry.display = *display;
    // Only the first character counts: "1" and "10" both set the bookmark.
    entry.bookmarked = !fields[7].empty() && fields[7].front() == '1' ? 1 : 0;
    entry.catalog = this;

    // Widened before abs, because the magnitude of INT32_MIN does not fit in 32 bits.
    const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(entry.dpCode));
    char code[16];
    // 10200 becomes "+010200". The longest result, a sign and ten digits, still fits the buffer
    // with its terminator.
    std::snprintf(code, sizeof(code), "%c%06lld", entry.dpCode < 0 ? '-' : '+',
                  static_cast<long long>(magnitude));
    entry.label = std::string(code) + "  " + std::string(fields[1]);
    // An empty name adds no separator: "Food", "" and "Cafe" give "+010200  Food | Cafe".
    for (int i = 2; i <= 3; ++i) {
        if (!fields[i].empty()) {
            entry.label += " | ";
            entry.label += fields[i];
        }
    }
    // The code and the names follow the label once more, without separators, so a query that runs
    // across two names also matches: "FoodCafe" is found only in this second part. A name
    // therefore counts at least twice as an occurrence.
    std::string text = entry.label;
    text += code;
    for (int i = 1; i <= 3; ++i) {
        text += fields[i];
    }

    // A position stays right when the vector grows and moves its entries; a pointer would not.
    const auto index = static_cast<std::uint32_t>(entries.size());
    entries.push_back(std::move(entry));
    mByCode.insert_or_assign(*ncode, index);
    // A text of 40 bytes adds 40 suffixes. They are recorded as offsets, since the string is moved
    // below and may grow later, and the loop needs its size before that move.
    for (std::uint32_t offset = 0; offset < text.size(); ++offset) {
        mSuffixes.push_back({index, offset});
    }
    mSearchTexts.push_back(std::move(text));
    mSuffixesSorted = false;
    return true;
}

bool CategoryCatalog::loadSearchTerms(std::string_view table) {
    bool sound = true;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string_view::npos) end = table.size();
        std::string_view line = table.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t comma = line.find(',');
        const std::optional<std::int32_t> ncode =
                comma == std::string_view::npos ? std::nullopt : ParseCode(line.substr(0, comma));
        // A missing comma and an unreadable number both end up at end(), so the branch below
        // reports them together with numbers that no entry has.
        const auto found = ncode ? mByCode.find(*ncode) : mByCode.end();
        if (found == mByCode.end()) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "CategoryCatalog::loadSearchTerms() -> no category of line {} : {}", number,
                    line);
            sound = false;
            continue;
        }
        std::string& text = mSearchTexts[found->second];
        const auto from = static_cast<std::uint32_t>(text.size());
        // The comma is copied along with the words and keeps them apart from the last name, so a
        // query cannot match across that joint without containing the comma.
        text += line.substr(comma);
        // Only the appended bytes need new suffixes. The older ones keep their offsets, but their
        // text now runs on into the new words, which can change their order, so the whole index is
        // sorted again.
        for (std::uint32_t offset = from; offset < text.size(); ++offset) {
            mSuffixes.push_back({found->second, offset});
        }
        mSuffixesSorted = false;
    }
    flags |= kSearchStale;
    return sound;
}

// Because the bits stay set, a second call repeats the work; loadCsv() clears them itself after
// its call.
void CategoryCatalog::rebuildLists() {
    if (flags & kBookmarksStale) {
        bookmarks.clear();
        for (CategoryEntry& entry : entries) {
            if (entry.bookmarked) {
                bookmarks.push_back(&entry);
            }
        }
    }
    if (flags & kRecentStale) {
        recent.clear();
        for (CategoryEntry& entry : entries) {
            if (entry.lastUsed != 0) {
                recent.push_back(&entry);
            }
        }
        // Entries that share a stamp keep the order of the entry vector.
        std::stable_sort(recent.begin(), recent.end(),
                         [](const CategoryEntry* a, const CategoryEntry* b) {
                             return a->lastUsed > b->lastUsed;
                         });
    }
}

std::string_view CategoryCatalog::suffixText(const Suffix& suffix) const {
    // The view avoids copying a string for each comparison. It points into mSearchTexts and must
    // not be kept across a change of that text.
    return std::string_view(mSearchTexts[suffix.entry]).substr(suffix.offset);
}

void CategoryCatalog::sortSuffixes() {
    if (mSuffixesSorted) {
        return;
    }
    // Byte order puts suffixes with a common start next to each other, which search() relies on.
    // Entry and offset decide between equal texts, so the order is fully determined.
    std::sort(mSuffixes.begin(), mSuffixes.end(), [this](const Suffix& a, const Suffix& b) {
        const int order = suffixText(a).compare(suffixText(b));
        return order != 0 ? order < 0
                          : (a.entry != b.entry ? a.entry < b.entry : a.offset < b.offset);
    });
    mSuffixesSorted = true;
}

void CategoryCatalog::search(std::string_view query, std::vector<CategoryEntry*>& result) {
    mHitIndex.clear();
    mHits.clear();
    sortSuffixes();
    // Finds the first suffix not below the query. The text "anana" has the sorted suffixes "a",
    // "ana", "anana", "na", "nana"; for "an" this lands on "ana", and the loop below takes "ana"
    // and "anana" and stops at "na".
    auto it = std::lower_bound(mSuffixes.begin(), mSuffixes.end(), query,
                               [this](const Suffix& suffix, std::string_view key) {
                                   return suffixText(suffix).compare(key) < 0;
                               });
    // An empty query matches every suffix, so each entry is returned, with longer search texts
    // ahead among entries of equal bookmark state.
    for (; it != mSuffixes.end() && suffixText(*it).substr(0, query.size()) == query; ++it) {
        // The size of mHits is the position a new hit is about to get. The map leads later
        // occurrences in the same entry back to it, so an entry appears once.
        auto [slot, inserted] =
                mHitIndex.try_emplace(it->entry, static_cast<std::uint32_t>(mHits.size()));
        if (inserted) {
            // The counter holds the occurrences after the first: "an" in "anana" ends with 1.
            mHits.push_back({&entries[it->entry], 0});
        } else {
            ++mHits[slot->second].counter;
        }
    }
    std::stable_sort(mHits.begin(), mHits.end(), [](const Hit& a, const Hit& b) {
        if (a.entry->bookmarked != b.entry->bookmarked) {
            return a.entry->bookmarked > b.entry->bookmarked;
        }
        if (a.counter != b.counter) {
            return a.counter > b.counter;
        }
        if (a.entry->ncode != b.entry->ncode) {
            return a.entry->ncode < b.entry->ncode;
        }
        return a.entry < b.entry; // file order among repeated numbers
    });
    // The caller's vector is overwritten, not appended to; without a hit it ends up empty.
    result.resize(mHits.size());
    for (std::size_t i = 0; i < mHits.size(); ++i) {
        result[i] = mHits[i].entry;
    }
}

const CategoryEntry* CategoryCatalog::FindByKey(std::int32_t ncode) const {
    auto it = mByCode.find(ncode);
    return it == mByCode.end() ? nullptr : &entries[it->second];
}

CategoryEntry* CategoryCatalog::FindByKey(std::int32_t ncode) {
    auto it = mByCode.find(ncode);
    return it == mByCode.end() ? nullptr : &entries[it->second];
}

void CategoryCatalog::markPicked(CategoryEntry& entry) {
    // 0 means never picked: the stamp skips it when the counter wraps.
    if (++gPickCounter == 0) {
        ++gPickCounter;
    }
    entry.lastUsed = gPickCounter;
    // The recent list itself does not change here; it takes in the pick at the next
    // rebuildLists().
    flags |= kRecentStale;
}

void CategoryCatalog::toggleBookmark(CategoryEntry& entry) {
    entry.bookmarked = entry.bookmarked ? 0 : 1;
    // Search ranks bookmarked entries first, so results already shown may now be in the wrong
    // order.
    flags |= kBookmarksStale | kSearchStale;
}

void ReloadCategoryCatalog(int languageCode) {
    if (languageCode == -1) {
        // An empty name makes setlocale adopt the environment's character type locale for the
        // whole process, not merely report it. It returns null when that locale cannot be set, and
        // the language is then English.
        const char* name = std::setlocale(LC_CTYPE, "");
        languageCode = LanguageOfLocale(name != nullptr ? name : "");
    }
    if (languageCode < 0 || languageCode >= kLanguageCount) {
        languageCode = 0;
    }
    CategoryCatalog& catalog = CategoryCatalog::Get();
    // Loading only appends, so the old language has to go first. Entry pointers obtained earlier
    // end here.
    catalog.clear();
    const LanguageTables& tables = kLanguageTables[languageCode];
    const auto categories = tables.categories();
    catalog.loadResource(categories.data(), categories.size(), ',', true);
    const auto terms = tables.terms();
    catalog.loadSearchTerms(
            std::string_view(reinterpret_cast<const char*>(terms.data()), terms.size()));
}

} // namespace Tarn::Studio::IntegrationUI
