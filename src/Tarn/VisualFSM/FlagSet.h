#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Tarn::VisualFSM {

/// Orders names without regard to letter case: byte by byte after conversion to lower case, a
/// proper prefix first. Names that differ only in case are equal.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/**
 * The flag names of an FSM project, in case-insensitive order. Names that differ only in case count
 * as one name; the first spelling added is kept.
 */
class FlagSet {
public:
    /// False when the name (in any spelling) is present already.
    bool add(std::string_view name);
    void remove(std::string_view name);
    bool contains(std::string_view name) const;
    /// The names in the set's order.
    std::vector<std::string> names() const;
    /// Adds to the other set every name it lacks.
    void mergeInto(FlagSet& other) const;
    bool empty() const { return mNames.empty(); }

private:
    std::set<std::string, CaseInsensitiveLess> mNames;
};

} // namespace Tarn::VisualFSM
