#pragma once

#include <filesystem>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * The hash that names a file's content on the content server: BLAKE2b of 32 bytes, in lower-case
 * hexadecimal, of the file's bytes. The upload offers a file by it, so that the server attaches
 * content it holds only when it is the same content (a CRC-32 and size are shared by any number
 * of contents). Empty when the file cannot be read.
 */
std::string ContentHashOfFile(const std::filesystem::path& file);

} // namespace Tarn::Studio::IntegrationUI
