#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Item;

/**
 * A search over a project's items, as the Hierarchy's search field takes it: words separated by
 * blanks (a "quoted text" is one word), every word must match, and a word that starts with '-'
 * must not.
 * - `kind:POI` the item's kind (POI, Geometry, GraphNode, Model, ...);
 * - `name:lift` the item's name as the Hierarchy shows it;
 * - `category:toilet` (or `cat:`) a POI's category, by its number or any part of its label;
 * - `level=2` a property the item kept from the GeoJSON file it was imported from, equal to the
 *   value (numbers as numbers, texts whatever their case); `level:2` the property containing it;
 * - any other word: the name, the category or the value of a kept property containing it.
 * Matching is by bytes, letters A to Z whatever their case.
 */
class ItemSearch {
public:
    explicit ItemSearch(std::string_view text);

    /// No word to match: every item matches.
    bool empty() const { return mTerms.empty(); }
    bool matches(const Item& item) const;

private:
    struct Term {
        enum Kind { Anything, KindOf, Name, Category, PropertyEquals, PropertyContains };
        Kind kind = Anything;
        std::string key;   // the property, lower-cased
        std::string value; // lower-cased
        bool negated = false;
    };
    bool matches(const Item& item, const Term& term) const;
    std::vector<Term> mTerms;
};

} // namespace Tarn::Studio::IntegrationUI
