#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

/// The OpenStreetMap side of one POI category: the tagging schema's preset it was made from (empty
/// for the editor's own categories), the preset's icon name ("maki-toilet") and its tags.
struct CategoryTagSet {
    std::int32_t ncode = 0;
    std::string preset;
    std::string icon;
    std::vector<std::pair<std::string, std::string>> tags;
};

/**
 * The OpenStreetMap tags of the POI categories, read from a table with the header
 * "#NCODE,PRESET,ICON,TAGS" (TAGS as "key=value;key=value"), the same in every language. GeoJSON
 * export writes a category's tags beside its number, and import finds the category of a feature's
 * tags, so that a file travels through OpenStreetMap tools and back.
 */
class CategoryTags {
public:
    /// The built-in table (read on the first call).
    static const CategoryTags& Get();

    /// Reads a table (lines end in LF or CR LF; empty and '#' lines are skipped); false with a
    /// log line for each line that does not read. Replaces what was read before.
    bool load(std::string_view table);

    /// The tags of a category number, or null.
    const CategoryTagSet* find(std::int32_t ncode) const;

    /**
     * The category whose tags a feature carries: every tag of the category with the same value,
     * the category with the most tags winning, a preset before one of the editor's own, then the
     * lower number. 0 when no category's tags are all there.
     */
    std::int32_t match(const std::vector<std::pair<std::string, std::string>>& tags) const;

    std::size_t size() const { return mSets.size(); }

private:
    static std::string TagKey(std::string_view key, std::string_view value);

    std::vector<CategoryTagSet> mSets;
    tsl::robin_map<std::int32_t, std::uint32_t> mByCode;
    // The sets by their first tag ("key=value").
    tsl::robin_map<std::string, std::vector<std::uint32_t>> mByFirstTag;
};

} // namespace Tarn::Studio::IntegrationUI
