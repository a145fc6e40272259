/*
 * Splits a schema key into the parts that select and describe a format. parse cuts the text at its
 * markers, then hands the type word to typeFromWord, the text after '%' to parseArguments and,
 * when no label is given, the name to labelFromName. Malformed parts raise no error: they are
 * ignored or leave a zero flag. Each parse replaces the previous result, so one descriptor can
 * serve many keys in turn.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableKeyDescriptor.h"

#include <cctype>

namespace Tarn::Studio::IntegrationUI {

void DocumentableKeyDescriptor::parse(std::string_view key) {
    // Options are ORed in and arguments emplaced below, so leftovers from an earlier key would mix
    // with the new one.
    name.clear();
    label.clear();
    typeFlags = 0;
    options = 0;
    arguments.clear();
    comment = false;
    if (key.empty()) {
        return;
    }
    std::string_view head = key;
    std::string_view type;
    std::string_view optionText;
    // The key size@Box Size##float2$$!r splits into head "size@Box Size", type "float2" and
    // options "!r". When "##" is present, "$$" is searched only behind it, so an earlier "$$"
    // stays in the head.
    if (const auto hashes = key.find("##"); hashes != std::string_view::npos) {
        head = key.substr(0, hashes);
        type = key.substr(hashes + 2);
        if (const auto dollars = type.find("$$"); dollars != std::string_view::npos) {
            optionText = type.substr(dollars + 2);
            type = type.substr(0, dollars);
        }
    } else if (const auto dollars = key.find("$$"); dollars != std::string_view::npos) {
        head = key.substr(0, dollars);
        optionText = key.substr(dollars + 2);
    }
    if (head.size() > 1 && head.substr(0, 2) == "//") {
        head.remove_prefix(2);
        comment = true;
    }
    if (const auto at = head.find('@'); at != std::string_view::npos) {
        name = head.substr(0, at);
        label = head.substr(at + 1);
    } else {
        name = head;
        label = labelFromName(name);
    }
    if (!type.empty()) {
        const auto percent = type.find('%');
        typeFlags = typeFromWord(type.substr(0, percent));
        if (percent != std::string_view::npos) {
            parseArguments(type.substr(percent + 1));
        }
    }
    // Pairs are consumed together and unknown characters skipped: "!rC" gives 0x2 | 0x100 = 0x102,
    // while in "C!r" the '!' belongs to the C, which leaves just 0x200.
    for (std::size_t i = 0; i < optionText.size(); ++i) {
        const char c = optionText[i];
        const char next = i + 1 < optionText.size() ? optionText[i + 1] : '\0';
        if (c == '!') {
            const std::int32_t flag = next == 'e'   ? 0x1
                                      : next == 'r' ? 0x2
                                      : next == 'a' ? 0x4
                                      : next == 'o' ? 0x10
                                                    : 0;
            if (flag != 0) {
                options |= flag;
                ++i;
            }
        } else if (c == 'C') {
            if (next == '!') {
                options |= 0x200;
                ++i;
            } else {
                options |= 0x100;
            }
        }
    }
}

std::uint32_t DocumentableKeyDescriptor::typeFromWord(std::string_view word) {
    static constexpr std::pair<std::string_view, std::uint32_t> kWords[] = {
            {"int", 0x2},        {"float", 0x10},       {"float2", 0x20},
            {"float3", 0x40},    {"float4", 0x80},      {"double", 0x200},
            {"double2", 0x400},  {"double3", 0x800},    {"mat4d", 0x2000},
            {"color", 0x10000},  {"enum", 0x20000},     {"string", 0x1000000},
            {"file", 0x2000000}, {"array", 0x10000000}, {"object", 0x20000000},
    };
    // Matching is exact and case-sensitive: "Int" yields 0, the same as a key without a type word.
    for (const auto& [text, flag] : kWords) {
        if (text == word) {
            return flag;
        }
    }
    return 0;
}

void DocumentableKeyDescriptor::parseArguments(std::string_view text) {
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // An item without ':' is dropped, and "a:b:c" stores "c" under "a:b".
        if (const auto colon = item.rfind(':'); colon != std::string_view::npos) {
            arguments.emplace(std::string(item.substr(0, colon)),
                              std::string(item.substr(colon + 1)));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
}

std::string DocumentableKeyDescriptor::labelFromName(std::string_view name) {
    std::string label;
    label.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // "fooBARBaz" becomes "Foo BARBaz": a run of capitals stays together, because the second B
        // follows a capital.
        if (i > 0 && c >= 'A' && c <= 'Z' && name[i - 1] >= 'a' && name[i - 1] <= 'z') {
            label.push_back(' ');
        }
        label.push_back(c);
    }
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') {
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    }
    return label;
}

const std::string* DocumentableKeyDescriptor::argument(const char* key) const {
    // The pointer refers into arguments, so it is valid until the next parse clears the map; copy
    // the text to keep it.
    const auto found = arguments.find(key);
    return found != arguments.end() ? &found->second : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
