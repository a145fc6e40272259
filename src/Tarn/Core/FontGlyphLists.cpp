#include "Tarn/Core/FontGlyphLists.h"

#include "Tarn/Core/IconTable.h"

#include <cstdint>

#include <iconv.h>

namespace Tarn {

namespace {

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

void AppendRange(std::string& out, std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t cp = first; cp <= last; ++cp) AppendUtf8(out, cp);
}

} // namespace

const std::string& fontHangulList() {
    // 4,443 code points: the printable ASCII characters, the 40 compatibility jamo of the
    // modern alphabet and 4,308 syllables: every initial and vowel with no final consonant or
    // one of the nine most frequent finals, then with the final ㄷ for the first 318 pairs.
    static const std::string list = [] {
        std::string s;
        AppendRange(s, 0x20, 0x7e);
        AppendRange(s, 0x3131, 0x3158);
        const int finals[] = {0, 1, 4, 8, 16, 17, 19, 20, 21, 22};
        for (int lead = 0; lead < 19; ++lead) {
            for (int vowel = 0; vowel < 21; ++vowel) {
                const std::uint32_t base = 0xAC00 + (lead * 21 + vowel) * 28;
                for (int f : finals) AppendUtf8(s, base + f);
                if (lead * 21 + vowel < 318) AppendUtf8(s, base + 7);
            }
        }
        return s;
    }();
    return list;
}

const std::string& fontKanaList() {
    // 1,039 code points: CJK radicals, symbols and punctuation, hiragana, katakana and their
    // phonetic extensions, enclosed and squared forms, half-width and full-width forms.
    static const std::string list = [] {
        std::string s;
        AppendRange(s, 0x2E80, 0x2EF3); // radicals supplement (116)
        AppendRange(s, 0x2F00, 0x2FD5); // Kangxi radicals (214)
        AppendRange(s, 0x3001, 0x303F); // symbols and punctuation (63)
        AppendRange(s, 0x3041, 0x3096); // hiragana (86)
        AppendRange(s, 0x3099, 0x309F); // (7)
        AppendRange(s, 0x30A0, 0x30FF); // katakana (96)
        AppendRange(s, 0x31F0, 0x31FF); // katakana phonetic extensions (16)
        AppendRange(s, 0x3220, 0x3243); // parenthesized ideographs (36)
        AppendRange(s, 0x3280, 0x32B0); // circled ideographs (49)
        AppendRange(s, 0x32D0, 0x32FE); // circled katakana (47)
        AppendRange(s, 0x3300, 0x3396); // squared words and units (151)
        AppendRange(s, 0xFF01, 0xFF9E); // half-width and full-width forms (158)
        return s;
    }();
    return list;
}

const std::string& fontIdeographList() {
    // 4,882 ideographs: the 2,965 kanji of JIS X 0208 level 1 and the first 1,860 of level 2
    // (the common Japanese set, taken in JIS order through the C library's EUC-JP converter),
    // then the 57 compatibility ideographs from U+FA30.
    static const std::string list = [] {
        std::string s;
        iconv_t converter = iconv_open("UTF-8", "EUC-JP");
        int unified = 0;
        if (converter != reinterpret_cast<iconv_t>(-1)) {
            for (int row = 0xB0; row <= 0xF4 && unified < 4825; ++row) {
                for (int cell = 0xA1; cell <= 0xFE && unified < 4825; ++cell) {
                    char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
                    char out[8];
                    char* inPtr = in;
                    char* outPtr = out;
                    std::size_t inLeft = 2, outLeft = sizeof out;
                    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) ==
                        static_cast<std::size_t>(-1))
                        continue;
                    s.append(out, static_cast<std::size_t>(outPtr - out));
                    ++unified;
                }
            }
            iconv_close(converter);
        }
        // Without the converter: the first unified ideographs in code order.
        for (std::uint32_t cp = 0x4E00; unified < 4825; ++cp, ++unified) AppendUtf8(s, cp);
        AppendRange(s, 0xFA30, 0xFA30 + 56);
        return s;
    }();
    return list;
}

const std::string& fontIconList() {
    // The editor's icons: private-use code points of its icon font, written into UI texts.
    static const std::string list = [] {
        std::size_t count = 0;
        const IconTableEntry* icons = iconTable(count);
        std::string s;
        for (std::size_t i = 0; i < count; ++i) AppendUtf8(s, icons[i].codepoint);
        return s;
    }();
    return list;
}

} // namespace Tarn
