#pragma once

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filament {
class Engine;
} // namespace filament

namespace Tarn {

/**
 * Bone matrices shared by several renderables. The engine's own renderables keep their bones per
 * renderable (built with skinning(count), filled with setBones); this buffer holds the bones once
 * and pushes them to every renderable attached to it.
 *
 * A renderable is attached with the number of bones it was built for and the offset of its first
 * bone in the buffer. Deleting the buffer leaves the renderables' last bones in place.
 */
class SkinningBuffer {
public:
    /// A buffer of boneCount bones; identity matrices when initialize is set, else zero.
    SkinningBuffer(filament::Engine& engine, std::uint32_t boneCount, bool initialize);

    SkinningBuffer(const SkinningBuffer&) = delete;
    SkinningBuffer& operator=(const SkinningBuffer&) = delete;

    std::uint32_t getBoneCount() const noexcept { return std::uint32_t(mBones.size()); }
    const filament::math::mat4f* getBones() const noexcept { return mBones.data(); }

    /// Writes count bones from offset on (clipped to the buffer) and pushes them to the
    /// renderables attached to them.
    void setBones(const filament::math::mat4f* transforms, std::size_t count, std::size_t offset);
    /// Attaches a renderable built with skinning(count) and gives it its bones now.
    void attach(utils::Entity renderable, std::size_t count, std::size_t offset);
    void detach(utils::Entity renderable);
    std::size_t getAttachmentCount() const noexcept { return mAttachments.size(); }

private:
    struct Attachment {
        utils::Entity entity;
        std::size_t count;
        std::size_t offset;
    };
    void push(const Attachment& attachment) const;

    filament::Engine* mEngine;
    std::vector<filament::math::mat4f> mBones;
    std::vector<Attachment> mAttachments;
};

} // namespace Tarn
