#pragma once

#include "Tarn/Resource/AssimpConverter.h"

#include <cstddef>
#include <string_view>

namespace Tarn {

/**
 * Carries a scene Assimp imported from the process that imported it to another: what the
 * importer found (which importer read it, whether its materials are generated) and the names of
 * its embedded textures, then the scene in Assimp's own binary dump ("assbin"), which Assimp
 * reads back as it was, without running its post-processing again.
 */
class AssimpSceneTransfer {
public:
    /// Writes the scene into the file descriptor; false when it cannot be dumped or written.
    static bool write(const AssimpConverter::ImportedScene& imported, int fd);

    /// Imports the request's model (AssimpConverter::importScene) and writes its scene into the
    /// file descriptor, unless its buffers would take more than `memoryLimit` bytes; whether it
    /// was written. The work of the process that imports.
    static bool importAndWrite(const AssimpLoadRequest& request, std::size_t memoryLimit, int fd);

    /// The scene written by write(); no scene (and every flag false) when the bytes are not
    /// such a record, are cut short, or Assimp cannot read the dump.
    static AssimpConverter::ImportedScene read(std::string_view bytes);
};

} // namespace Tarn
