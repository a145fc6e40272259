#pragma once

#include <string>

namespace Tarn {

/// The built-in character lists of the canvas fonts, as UTF-8 text (built once, kept for the
/// process): 4,443 Hangul code points (with ASCII and the compatibility jamo), 1,039 kana,
/// symbols and CJK radicals, and 4,882 CJK ideographs (the common Japanese kanji).
const std::string& fontHangulList();
const std::string& fontKanaList();
const std::string& fontIdeographList();
/// The icon code points (private use area) the editor writes into its texts (the icon table).
const std::string& fontIconList();

} // namespace Tarn
