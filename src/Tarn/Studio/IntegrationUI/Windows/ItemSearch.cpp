/*
 * Turns the text of a search field into terms and tests project items against them. The
 * constructor splits the text into words and makes each a term with a kind, a key and a
 * lower-cased value; matches then asks for every term to hold, or not to hold when it is negated.
 * Because the terms are lowered once while parsing, the tests only lower the item's side. Property
 * terms read the JSON text an item kept from its import, which is parsed again for each term and
 * item that gets that far.
 */
#include "Tarn/Studio/IntegrationUI/Windows/ItemSearch.h"

#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Only the bytes A to Z change, so multi-byte UTF-8 letters pass through untouched and the result
// doesn't depend on the locale.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// Lowers the text but not the needle: a needle with a capital letter in it would never be found.
// An empty needle is found in every text.
bool Contains(std::string_view text, const std::string& lowerNeedle) {
    return Lower(text).find(lowerNeedle) != std::string::npos;
}

/// The words of a search: blanks separate them, double quotes hold blanks within one.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // any records that a word has begun, even an empty one: a pair of quotes alone gives an empty
    // word, while a run of blanks gives none. For example name:"big lift" -old gives the words
    // name:big lift and -old.
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word.push_back(c);
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

/// The properties an item kept from the file it was imported from (a JSON object's text), or
/// null.
const std::string* KeptProperties(const Item& item) {
    const std::string* kept = nullptr;
    // The cast is there because the as...Item methods are called on a non-const item; nothing is
    // changed through it.
    if (const GeometryItem* shape = const_cast<Item&>(item).asGeometryItem()) {
        kept = &shape->featureProperties.str();
    } else if (const POIItem* poi = const_cast<Item&>(item).asPOIItem()) {
        kept = &poi->featureProperties.str();
    }
    return kept != nullptr && !kept->empty() ? kept : nullptr;
}

/// A kept value as text: texts as they are, numbers and flags as JSON writes them.
std::string ValueText(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The whole text must be a number: 2.50 passes, while 2m or an empty text does not.
bool NumberOf(std::string_view text, double& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Numbers are compared by value where both sides are numbers, so level=2 matches 2, 2.0 and the
// text "2.0". Otherwise the lowered texts must be equal; wanted is expected in lower case.
bool EqualValues(const nlohmann::json& value, const std::string& wanted) {
    double a = 0.0, b = 0.0;
    if (value.is_number() && NumberOf(wanted, b)) return value.get<double>() == b;
    if (value.is_string() && NumberOf(value.get<std::string>(), a) && NumberOf(wanted, b))
        return a == b;
    return Lower(ValueText(value)) == wanted;
}

// Null means the item has no category; an empty label means its number isn't in the catalogue, so
// a search by number can still match. The category is written only when the result is not null.
const char* CategoryLabel(const Item& item, std::int32_t& category) {
    const POIItem* poi = const_cast<Item&>(item).asPOIItem();
    if (poi == nullptr || poi->category == 0) return nullptr;
    category = poi->category;
    const CategoryEntry* entry = CategoryCatalog::Get().FindByKey(poi->category);
    return entry != nullptr ? entry->label.c_str() : "";
}

} // namespace

ItemSearch::ItemSearch(std::string_view text) {
    for (const std::string& word : Words(text)) {
        Term term;
        std::string_view rest = word;
        // A lone dash is no negation; it stays a word to look for.
        if (rest.size() > 1 && rest.front() == '-') {
            term.negated = true;
            rest.remove_prefix(1);
        }
        // Whichever sign comes first decides: a=b:c looks for property a equal to b:c, while
        // name:a=b looks for a=b in the name. A sign at the very start names no key, so the word
        // is then not taken as that form.
        const std::size_t equals = rest.find('='), colon = rest.find(':');
        if (equals != std::string_view::npos && equals > 0 &&
            (colon == std::string_view::npos || equals < colon)) {
            term.kind = Term::PropertyEquals;
            term.key = Lower(rest.substr(0, equals));
            term.value = Lower(rest.substr(equals + 1));
        } else if (colon != std::string_view::npos && colon > 0) {
            const std::string key = Lower(rest.substr(0, colon));
            term.value = Lower(rest.substr(colon + 1));
            if (key == "kind") term.kind = Term::KindOf;
            else if (key == "name") term.kind = Term::Name;
            else if (key == "category" || key == "cat") term.kind = Term::Category;
            else {
                term.kind = Term::PropertyContains;
                term.key = key;
            }
        } else {
            term.value = Lower(rest);
        }
        // An empty value would be contained in everything, so such a term is dropped. With an
        // equals sign it is kept: note= finds items whose property note is an empty text.
        if (term.value.empty() && term.kind != Term::PropertyEquals) continue; // "name:" alone
        mTerms.push_back(std::move(term));
    }
}

bool ItemSearch::matches(const Item& item) const {
    for (const Term& term : mTerms) {
        // A plain term fails the item when it doesn't match, a negated one when it does.
        if (matches(item, term) == term.negated) return false;
    }
    return true;
}

bool ItemSearch::matches(const Item& item, const Term& term) const {
    std::int32_t category = 0;
    switch (term.kind) {
    case Term::KindOf: return Contains(item.kindName(), term.value);
    case Term::Name: return Contains(item.displayName(), term.value);
    case Term::Category: {
        const char* label = CategoryLabel(item, category);
        if (label == nullptr) return false;
        return std::to_string(category) == term.value || Contains(label, term.value);
    }
    case Term::PropertyEquals:
    case Term::PropertyContains: {
        const std::string* kept = KeptProperties(item);
        // Looking for the key in the raw text first spares the parsing for items that don't
        // mention it.
        if (kept == nullptr || !Contains(*kept, term.key)) return false;
        // With exceptions turned off, broken JSON gives a discarded value, which is no object and
        // so counts as no match.
        const nlohmann::json properties = nlohmann::json::parse(*kept, nullptr, false);
        if (!properties.is_object()) return false;
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            // Keys that differ only in case all count, so the loop goes on after one whose value
            // doesn't match.
            if (Lower(it.key()) != term.key) continue;
            if (term.kind == Term::PropertyEquals ? EqualValues(it.value(), term.value)
                                                  : Contains(ValueText(it.value()), term.value))
                return true;
        }
        return false;
    }
    case Term::Anything: {
        if (Contains(item.displayName(), term.value)) return true;
        if (const char* label = CategoryLabel(item, category); label && Contains(label, term.value))
            return true;
        // A kept property's value, not its key.
        const std::string* kept = KeptProperties(item);
        if (kept == nullptr || !Contains(*kept, term.value)) return false;
        const nlohmann::json properties = nlohmann::json::parse(*kept, nullptr, false);
        if (!properties.is_object()) return false;
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            if (Contains(ValueText(it.value()), term.value)) return true;
        }
        return false;
    }
    }
    return false;
}

} // namespace Tarn::Studio::IntegrationUI
