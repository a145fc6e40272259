#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * Sorts [first, first + count) by `less` (a strict weak order), fast when the range was sorted
 * and only a few elements have changed their keys since, as after one edit in a sorted table:
 * one pass keeps every element that lies in order between the last kept one and its successor,
 * the others are sorted on their own and merged back, O(n + m log m) for m elements out of
 * place. With many out of place it sorts the whole range. `scratch` is reused between calls.
 */
template <class T, class Less>
void SortNearlySorted(T* first, std::size_t count, Less&& less, std::vector<T>& scratch) {
    if (count < 2) return;
    scratch.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool afterKept = kept == 0 || !less(first[i], first[kept - 1]);
        const bool beforeNext = i + 1 == count || !less(first[i + 1], first[i]);
        if (afterKept && beforeNext) {
            first[kept++] = first[i];
        } else {
            scratch.push_back(first[i]);
            // Past an eighth out of place a full sort costs less than the merge.
            if (scratch.size() > count / 8 + 16) {
                std::copy(scratch.begin(), scratch.end(), first + kept);
                std::copy(first + i + 1, first + count,
                          first + kept + std::ptrdiff_t(scratch.size()));
                std::sort(first, first + count, less);
                return;
            }
        }
    }
    if (scratch.empty()) return;
    std::sort(scratch.begin(), scratch.end(), less);
    // Merge from the back: the kept run stays in front, the sorted strays fill in behind it.
    std::size_t out = count;
    std::size_t a = kept;
    std::size_t b = scratch.size();
    while (b > 0) {
        if (a > 0 && less(scratch[b - 1], first[a - 1])) {
            first[--out] = first[--a];
        } else {
            first[--out] = scratch[--b];
        }
    }
}

/**
 * Puts some elements of a sorted range back in order after their keys changed, comparing only
 * them: they are taken out (what stays is still sorted), sorted among themselves, and each goes
 * where a binary search over the rest places it, after the elements equal to it (as
 * SortNearlySorted places its strays). O(n) moves and O(k log n) comparisons for k elements;
 * elements of `moved` that are not in the range are ignored, and so are repeats.
 */
template <class T, class Less> void ResortMoved(T* first, std::size_t count, const T* moved,
                                                std::size_t movedCount, Less&& less,
                                                std::vector<T>& scratch) {
    if (count < 2 || movedCount == 0) return;
    std::vector<T> lookup(moved, moved + movedCount);
    std::sort(lookup.begin(), lookup.end());
    lookup.erase(std::unique(lookup.begin(), lookup.end()), lookup.end());
    scratch.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::binary_search(lookup.begin(), lookup.end(), first[i])) {
            scratch.push_back(first[i]);
        } else {
            first[kept++] = first[i];
        }
    }
    if (scratch.empty()) return;
    std::sort(scratch.begin(), scratch.end(), less);
    // From the back: each stray goes after the kept elements that do not order after it.
    std::size_t out = count;
    std::size_t a = kept;
    for (std::size_t b = scratch.size(); b-- > 0;) {
        const std::size_t place =
                std::size_t(std::upper_bound(first, first + a, scratch[b], less) - first);
        while (a > place) first[--out] = first[--a];
        first[--out] = scratch[b];
    }
}

} // namespace Tarn::Studio::IntegrationUI
