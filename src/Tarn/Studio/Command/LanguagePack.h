#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tarn::Studio {

/**
 * The texts of one language: key text -> translated text, keys compared byte for byte.
 *
 * A ".lang" file holds one entry per line: the key, a separator (TAB in the editor's files) and
 * the text, which is everything after the first separator. Empty lines and lines starting with
 * '#' are skipped, as are lines without a separator, with the separator first or with nothing
 * after it. A later line for the same key replaces the earlier text.
 *
 * Texts returned by `Get` stay valid until the same key is loaded again (entries are never
 * removed). A lookup of a present key does not allocate. Main thread only.
 */
class LanguagePack {
public:
    /// Reads a language file into the pack; a file that does not open leaves the pack as it
    /// was (and returns false).
    bool Load(const std::filesystem::path& path, char separator = '\t');
    /// Reads the lines of a text held in memory, as `Load` reads a file.
    void LoadText(std::string_view text, char separator = '\t');

    /// The key's text; an absent key is entered with itself as its text.
    const char* Get(std::string_view key);
    /// The key's text, or null when the pack has none (nothing is entered).
    const char* Find(std::string_view key) const;

    std::size_t Size() const { return mTexts.size(); }
    void Clear() { mTexts.clear(); }

private:
    void LoadLine(std::string_view line, char separator);

    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    // Node-based, so a text keeps its address while other keys come in.
    std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> mTexts;
};

} // namespace Tarn::Studio
