#pragma once

#include <iosfwd>

#include "g2g/GltfDocument.h"

namespace g2g {

/**
 * Writes the document as one binary glTF 2.0 file at the stream's put position: the 12-byte
 * header, the JSON chunk (compact JSON padded with blanks to a multiple of 4) and the BIN chunk
 * (always written, also when empty). The three lengths are patched from the positions the stream
 * reports, so the stream must be binary and seekable.
 *
 * Reports through the stream: failed writes and seeks leave their state in it, and a file that
 * would pass the 32-bit lengths of the container sets failbit without anything being written.
 * Text that is not valid UTF-8 raises the JSON library's type error before anything is written.
 */
std::ostream& WriteGlb(std::ostream& out, const GltfDocument& document);

} // namespace g2g
