/*
 * Builds widget labels in a scratch buffer; whatever the localized text, the part from ### on
 * depends only on id and index, so "del" with 3 gives ###del3.
 */
#include "Tarn/VisualFSM/MenuLabel.h"

#include <cstdio>

#include "Tarn/NextScratchBuffer.h"
#include "Tarn/Studio/Localize.h"

namespace Tarn::VisualFSM {

const char* MenuLabel(const char* key, const char* id, int index) {
    char* buffer = NextScratchBuffer();
    if (index >= 0) {
        std::snprintf(buffer, kScratchBufferSize, "%s###%s%d", Studio::Localize(key), id, index);
    } else {
        std::snprintf(buffer, kScratchBufferSize, "%s###%s", Studio::Localize(key), id);
    }
    return buffer;
}

} // namespace Tarn::VisualFSM
