#include "Tarn/Studio/IntegrationUI/ProjectFile/KeptPropertiesOrder.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

thread_local const KeptPropertiesOrder* tInstalled = nullptr;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end (one past the closing brace) of the object that starts at `at`, in valid JSON text;
// npos when the text ends first.
std::size_t ObjectEnd(std::string_view text, std::size_t at) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::string_view::npos;
}

// The text without white space outside strings: from a file the editor wrote (members printed
// with indentation), the compact text the same value prints.
std::string Minify(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) {
                out.push_back(text[++i]);
            } else if (c == '"') {
                inString = false;
            }
        } else if (!IsSpace(c)) {
            out.push_back(c);
            inString = c == '"';
        }
    }
    return out;
}

// The compact text of a value with the members of every object sorted by key, as the sorted
// tree prints it, from compact text; appends to `out` and returns the position after the value.
std::size_t Sorted(std::string_view text, std::size_t at, std::string& out);

std::size_t StringEnd(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

std::size_t Sorted(std::string_view text, std::size_t at, std::string& out) {
    if (at >= text.size()) return at;
    const char c = text[at];
    if (c == '"') {
        const std::size_t end = StringEnd(text, at);
        out.append(text.substr(at, end - at));
        return end;
    }
    if (c == '[') {
        out.push_back('[');
        std::size_t i = at + 1;
        while (i < text.size() && text[i] != ']') {
            i = Sorted(text, i, out);
            if (i < text.size() && text[i] == ',') out.push_back(text[i++]);
        }
        out.push_back(']');
        return i + 1;
    }
    if (c == '{') {
        // Each member as "key":value; the tree orders them by key (its escapes as written
        // here, which the editor's own files never hold in keys).
        std::vector<std::pair<std::string_view, std::string>> members;
        std::size_t i = at + 1;
        while (i < text.size() && text[i] == '"') {
            const std::size_t keyEnd = StringEnd(text, i);
            std::string member(text.substr(i, keyEnd - i));
            member.push_back(':');
            const std::string_view key = text.substr(i + 1, keyEnd - i - 2);
            i = Sorted(text, keyEnd + 1, member); // past the ':'
            members.emplace_back(key, std::move(member));
            if (i < text.size() && text[i] == ',') ++i;
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out.push_back('{');
        for (std::size_t m = 0; m < members.size(); ++m) {
            if (m > 0) out.push_back(',');
            out += members[m].second;
        }
        out.push_back('}');
        return i + 1;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != ',' && text[end] != ']' && text[end] != '}') ++end;
    out.append(text.substr(at, end - at));
    return end;
}

} // namespace

std::unique_ptr<KeptPropertiesOrder> KeptPropertiesOrder::Collect(std::string_view text) {
    auto table = std::make_unique<KeptPropertiesOrder>();
    constexpr std::string_view kKey = "\"featureProperties\"";
    for (std::size_t at = FindInText(text, kKey); at != std::string_view::npos;
         at = FindInText(text, kKey, at + kKey.size())) {
        // A member's key: after "{" or "," and before ":". Inside a string every quote is
        // escaped, so the text of a string never matches both.
        std::size_t before = at;
        while (before > 0 && IsSpace(text[before - 1])) --before;
        if (before == 0 || (text[before - 1] != '{' && text[before - 1] != ',')) continue;
        std::size_t value = at + kKey.size();
        while (value < text.size() && IsSpace(text[value])) ++value;
        if (value >= text.size() || text[value] != ':') continue;
        ++value;
        while (value < text.size() && IsSpace(text[value])) ++value;
        if (value >= text.size() || text[value] != '{') continue;
        const std::size_t end = ObjectEnd(text, value);
        if (end == std::string_view::npos) break;
        // No second parse: the object's compact text is its text without white space, and
        // the sorted tree's text (what a reader holds) is made from it by sorting members.
        std::string ordered = Minify(text.substr(value, end - value));
        std::string sorted;
        sorted.reserve(ordered.size());
        Sorted(ordered, 0, sorted);
        table->mOrdered[std::move(sorted)].ordered.push_back(std::move(ordered));
        ++table->mCount;
        at = end - kKey.size();
    }
    return table;
}

std::unique_ptr<KeptPropertiesOrder> KeptPropertiesOrder::Collect(std::string_view text,
                                                                  const nlohmann::json& tree) {
    std::unique_ptr<KeptPropertiesOrder> table = Collect(text);
    CollectUnknownItemRecords(tree, text, *table);
    return table;
}

KeptPropertiesOrder::Scope::Scope(const KeptPropertiesOrder* table) : mPrevious(tInstalled) {
    tInstalled = table;
}

KeptPropertiesOrder::Scope::~Scope() { tInstalled = mPrevious; }

std::string KeptPropertiesOrder::Text(const nlohmann::json& kept) {
    std::string sorted = kept.dump();
    if (tInstalled == nullptr || tInstalled->mCount == 0) return sorted;
    const auto found = tInstalled->mOrdered.find(sorted);
    if (found == tInstalled->mOrdered.end()) return sorted;
    Entry& entry = found->second;
    const std::string& text = entry.ordered[entry.next];
    entry.next = (entry.next + 1) % entry.ordered.size();
    return text;
}

std::string KeptPropertiesOrder::RecordText(const nlohmann::json& element) {
    if (tInstalled != nullptr) {
        const auto found = tInstalled->mRecords.find(&element);
        if (found != tInstalled->mRecords.end()) return found->second;
    }
    return element.dump();
}

void KeptPropertiesOrder::AddRecord(const nlohmann::json* element, std::string ordered) {
    mRecords[element] = std::move(ordered);
}

} // namespace Tarn::Studio::IntegrationUI
