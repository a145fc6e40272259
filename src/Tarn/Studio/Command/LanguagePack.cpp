/*
 * File and in-memory input both pass through LoadLine, which alone decides what counts as an entry
 * and writes it to the map. Lookups return pointers into the strings the map owns.
 */
#include "Tarn/Studio/Command/LanguagePack.h"

#include <fstream>

namespace Tarn::Studio {

bool LanguagePack::Load(const std::filesystem::path& path, char separator) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        LoadLine(line, separator);
    }
    return true;
}

void LanguagePack::LoadText(std::string_view text, char separator) {
    while (!text.empty()) {
        // A last line without a newline gives npos, and substr then takes all the remaining text.
        const std::size_t end = text.find('\n');
        LoadLine(text.substr(0, end), separator);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

void LanguagePack::LoadLine(std::string_view line, char separator) {
    // Files written on Windows end their lines with CR LF; the CR is not part of the text.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#') {
        return;
    }
    const std::size_t split = line.find(separator);
    // The CR is already gone, so a key followed by a separator and CR LF counts as having no text
    // and is skipped.
    if (split == std::string_view::npos || split == 0 || split + 1 == line.size()) {
        return;
    }
    const std::string_view key = line.substr(0, split);
    const std::string_view text = line.substr(split + 1);
    auto it = mTexts.find(key);
    if (it != mTexts.end()) {
        it->second.assign(text);
    } else {
        mTexts.emplace(std::string(key), std::string(text));
    }
}

const char* LanguagePack::Get(std::string_view key) {
    auto it = mTexts.find(key);
    if (it == mTexts.end()) {
        // Entering the key gives the returned pointer a string owned by the pack, so it does not
        // depend on the caller's view.
        it = mTexts.emplace(std::string(key), std::string(key)).first;
    }
    return it->second.c_str();
}

const char* LanguagePack::Find(std::string_view key) const {
    auto it = mTexts.find(key);
    return it != mTexts.end() ? it->second.c_str() : nullptr;
}

} // namespace Tarn::Studio
