/*
 * Keeps flag names in one ordered set whose comparator ignores letter case, so adding, finding and
 * merging treat spellings such as Door and DOOR as one name.
 */
#include "Tarn/VisualFSM/FlagSet.h"

#include <algorithm>
#include <cctype>

namespace Tarn::VisualFSM {

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts keep bytes above 127 in range: std::tolower is undefined for negative values
        // other than EOF.
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool FlagSet::add(std::string_view name) { return mNames.emplace(name).second; }

void FlagSet::remove(std::string_view name) {
    auto it = mNames.find(name);
    if (it != mNames.end()) mNames.erase(it);
}

bool FlagSet::contains(std::string_view name) const { return mNames.find(name) != mNames.end(); }

std::vector<std::string> FlagSet::names() const { return {mNames.begin(), mNames.end()}; }

void FlagSet::mergeInto(FlagSet& other) const {
    for (const auto& name : mNames) other.add(name);
}

} // namespace Tarn::VisualFSM
