/*
 * Reads a table that ties category numbers to a preset, an icon and key=value tags, and answers
 * both ways: the tag set of a number, and the number whose set best fits a feature's tags. Loading
 * builds two indexes over the sets, one by number and one by each set's first tag; matching uses
 * the second to test only sets that can fit. The shared instance is filled from the embedded table
 * on first use and is const from then on.
 */
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryTags.h"

#include "Tarn/Core/Logger.h"

#include "Embedded/POICategoryTags.h"

#include <algorithm>
#include <charconv>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Gives at least one part: an empty text yields one empty part, and "a," yields "a" and "". The
// parts are views and last only as long as the text.
std::vector<std::string_view> SplitAt(std::string_view text, char delimiter) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(delimiter, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

} // namespace

std::string CategoryTags::TagKey(std::string_view key, std::string_view value) {
    // A key holds no '=' (the table's tags split at the first one), so the pair reads one way.
    std::string joined;
    joined.reserve(key.size() + 1 + value.size());
    joined.append(key).append(1, '=').append(value);
    return joined;
}

const CategoryTags& CategoryTags::Get() {
    static const CategoryTags tags = [] {
        CategoryTags built;
        const auto table = Embedded::POICategoryTags();
        built.load(std::string_view(reinterpret_cast<const char*>(table.data()), table.size()));
        return built;
    }();
    return tags;
}

bool CategoryTags::load(std::string_view table) {
    mSets.clear();
    mByCode.clear();
    mByFirstTag.clear();
    bool sound = true;
    std::size_t number = 0;
    for (std::string_view line : SplitAt(table, '\n')) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto fields = SplitAt(line, ',');
        CategoryTagSet set;
        const auto [end, error] =
                fields.empty() ? std::from_chars_result{nullptr, std::errc::invalid_argument}
                               : std::from_chars(fields[0].data(),
                                                 fields[0].data() + fields[0].size(), set.ncode);
        // from_chars stops quietly at the first character it cannot use, so "12x" reads as 12
        // without an error; comparing the end with the field's end rejects it.
        bool read = fields.size() == 4 && error == std::errc() &&
                    end == fields[0].data() + fields[0].size();
        if (read) {
            set.preset = fields[1];
            set.icon = fields[2];
            if (!fields[3].empty()) {
                for (std::string_view tag : SplitAt(fields[3], ';')) {
                    // The first '=' splits, so "a=b=c" is key "a" with value "b=c". An empty key
                    // is malformed, an empty value is not.
                    const std::size_t equals = tag.find('=');
                    if (equals == 0 || equals == std::string_view::npos) {
                        read = false;
                        break;
                    }
                    set.tags.emplace_back(tag.substr(0, equals), tag.substr(equals + 1));
                }
            }
        }
        // The set is still local at this point, so tags read before the fault are dropped with it
        // and the indexes stay untouched.
        if (!read) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "CategoryTags::load() -> malformed line {} : {}", number, line);
            sound = false;
            continue;
        }
        const auto index = static_cast<std::uint32_t>(mSets.size());
        // A repeated number leads to its later set here, while the earlier one stays in mSets and
        // can still be matched by its tags.
        mByCode.insert_or_assign(set.ncode, index);
        // A set without tags can be found by number only; match() does not see it.
        if (!set.tags.empty()) {
            mByFirstTag[TagKey(set.tags.front().first, set.tags.front().second)].push_back(index);
        }
        mSets.push_back(std::move(set));
    }
    return sound;
}

const CategoryTagSet* CategoryTags::find(std::int32_t ncode) const {
    const auto it = mByCode.find(ncode);
    return it == mByCode.end() ? nullptr : &mSets[it->second];
}

std::int32_t
CategoryTags::match(const std::vector<std::pair<std::string, std::string>>& tags) const {
    const CategoryTagSet* best = nullptr;
    // Sets equal in rank keep the table's order.
    auto better = [](const CategoryTagSet& a, const CategoryTagSet& b) {
        // With two tags carried by the feature, a set requiring both beats a set requiring one of
        // them.
        if (a.tags.size() != b.tags.size()) return a.tags.size() > b.tags.size();
        if (a.preset.empty() != b.preset.empty()) return !a.preset.empty();
        if (a.ncode != b.ncode) return a.ncode < b.ncode;
        return &a < &b;
    };
    // Only a set whose first tag the feature carries can match: those are looked up by it.
    std::string key;
    for (const auto& [tagKey, tagValue] : tags) {
        key = TagKey(tagKey, tagValue);
        const auto candidates = mByFirstTag.find(key);
        if (candidates == mByFirstTag.end()) continue;
        for (const std::uint32_t index : candidates->second) {
            const CategoryTagSet& set = mSets[index];
            // The order of the feature's tags does not matter, and tags that the set does not name
            // are ignored.
            const bool all = std::all_of(set.tags.begin(), set.tags.end(), [&](const auto& tag) {
                return std::find(tags.begin(), tags.end(), tag) != tags.end();
            });
            // The comparison is strict, so a tag listed twice by the feature tests the same sets
            // again without changing the result.
            if (all && (best == nullptr || better(set, *best))) best = &set;
        }
    }
    return best != nullptr ? best->ncode : 0;
}

} // namespace Tarn::Studio::IntegrationUI
