#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// Operations on the ordered child lists of the document (a layer's items, a stage's layers, a
// group's stages and groups). Commands remember the index at which they inserted or from which
// they removed an object and hand it back on undo and redo; an index at or past the end means
// "not known": append on insertion, search on removal.

namespace Tarn::Studio {

namespace OrderedListDetail {
/// True when `index` names a position of a list of `size` elements (negative never does).
template <typename Index> constexpr bool IndexBelow(Index index, std::size_t size) {
    static_assert(std::is_integral_v<Index>, "list indexes are integers");
    if constexpr (std::is_signed_v<Index>) {
        if (index < 0) {
            return false;
        }
    }
    return static_cast<std::size_t>(index) < size;
}
} // namespace OrderedListDetail

/// Inserts `object` at `index` when the index is below the list's size; otherwise appends it
/// and sets `index` to the position it got.
template <typename T, typename Index>
void InsertAtHint(std::vector<T>& list, const T& object, Index& index) {
    const std::size_t size = list.size();
    if (OrderedListDetail::IndexBelow(index, size)) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), object);
        return;
    }
    list.push_back(object);
    index = static_cast<Index>(size);
}

/// Removes `object`: at `index` when the element there is the object, otherwise at its first
/// occurrence, which then becomes `index`. Returns false (and changes nothing) when the object
/// is not in the list.
template <typename T, typename Index>
bool EraseWithHint(std::vector<T>& list, const T& object, Index& index) {
    if (OrderedListDetail::IndexBelow(index, list.size()) &&
        list[static_cast<std::size_t>(index)] == object) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) {
        return false;
    }
    index = static_cast<Index>(it - list.begin());
    list.erase(it);
    return true;
}

/// Removes the first occurrence of `object` from `source` and inserts it into `target` at
/// `index`, clamped to the target's size at the moment of insertion (`source` and `target` may
/// be the same list). Returns false and changes nothing when the object is not in `source`.
template <typename T> bool MoveBetweenLists(std::vector<T>& source, std::vector<T>& target,
                                            const T& object, std::size_t index) {
    auto it = std::find(source.begin(), source.end(), object);
    if (it == source.end()) {
        return false;
    }
    const T moved = *it; // `object` may refer into `source`
    source.erase(it);
    const std::size_t at = std::min(index, target.size());
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), moved);
    return true;
}

/// Moves `object` from position `from` to position `to` of the list, both clamped to the last
/// index; the elements between shift by one. When the element at `from` is not the object, its
/// first occurrence is moved instead. Returns false and changes nothing for an empty list or
/// an object that is not in the list.
template <typename T>
bool MoveWithinList(std::vector<T>& list, const T& object, std::size_t from, std::size_t to) {
    if (list.empty()) {
        return false;
    }
    const std::size_t last = list.size() - 1;
    std::size_t a = std::min(from, last);
    const std::size_t b = std::min(to, last);
    if (!(list[a] == object)) {
        auto it = std::find(list.begin(), list.end(), object);
        if (it == list.end()) {
            return false;
        }
        a = static_cast<std::size_t>(it - list.begin());
    }
    const T moved = list[a];
    if (a < b) {
        std::move(list.begin() + static_cast<std::ptrdiff_t>(a) + 1,
                  list.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                  list.begin() + static_cast<std::ptrdiff_t>(a));
    } else if (a > b) {
        std::move_backward(list.begin() + static_cast<std::ptrdiff_t>(b),
                           list.begin() + static_cast<std::ptrdiff_t>(a),
                           list.begin() + static_cast<std::ptrdiff_t>(a) + 1);
    }
    list[b] = moved;
    return true;
}

} // namespace Tarn::Studio
