// The built-in mesh fonts: Noto Sans CJK (OpenType with CFF outlines), compiled into the
// programs that draw text as geometry. Kept apart from the other font operations so that only
// programs that ask for mesh text carry the font file.

#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"

#include "Embedded/FontNotoSansCJK.h"

namespace Tarn {

Font* Context::defaultMeshFont() {
    const auto file = Embedded::FontNotoSansCJK();
    auto make = [&](const char* name, float size, std::int32_t glyphSets) {
        if (Font* found = findFont(name)) return found;
        FontDescription d;
        d.data = file.data();
        d.dataSize = file.size();
        d.dataOwned = 0;
        d.size = size;
        d.loadOptions = 1;
        d.glyphSets = glyphSets;
        d.atlasMode = 0;
        return getOrCreateOutlineFont(file.data(), file.size(), name, d);
    };
    Font* jk = make("::default_mesh_jk", 32.0f, 6);       // Hangul and kana
    Font* kanji = make("::default_mesh_kanji", 35.0f, 8); // CJK ideographs
    jk->addFallback(kanji);
    return jk;
}

} // namespace Tarn
