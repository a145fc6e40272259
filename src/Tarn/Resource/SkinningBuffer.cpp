/*
 * Keeps an array of bone matrices and copies ranges of it to the attached renderables. attach
 * pushes an entity's range at once; setBones changes the array, then pushes the attachments it
 * touched. The engine is a plain pointer and must outlive these calls.
 */
#include "Tarn/Resource/SkinningBuffer.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include <algorithm>

namespace Tarn {

SkinningBuffer::SkinningBuffer(filament::Engine& engine, std::uint32_t boneCount, bool initialize)
    : mEngine(&engine),
      mBones(boneCount, initialize ? filament::math::mat4f() : filament::math::mat4f(0.0f)) {}

void SkinningBuffer::setBones(const filament::math::mat4f* transforms, std::size_t count,
                              std::size_t offset) {
    if (!transforms || offset >= mBones.size()) return;
    // Input past the end is cut: 5 matrices at offset 8 of 10 bones become 2.
    count = std::min(count, mBones.size() - offset);
    std::copy(transforms, transforms + count, mBones.begin() + std::ptrdiff_t(offset));
    for (const Attachment& attachment : mAttachments) {
        // Both ranges are half-open. After that write to 8 and 9, an attachment of 3 bones at 6 is
        // pushed whole, while one of 4 at 4 ends at 8 and is skipped.
        if (attachment.offset < offset + count && offset < attachment.offset + attachment.count) {
            push(attachment);
        }
    }
}

void SkinningBuffer::attach(utils::Entity renderable, std::size_t count, std::size_t offset) {
    // Keeps one entry per entity, so attaching again replaces the range.
    detach(renderable);
    mAttachments.push_back({renderable, count, offset});
    push(mAttachments.back());
}

void SkinningBuffer::detach(utils::Entity renderable) {
    mAttachments.erase(
            std::remove_if(mAttachments.begin(), mAttachments.end(),
                           [renderable](const Attachment& a) { return a.entity == renderable; }),
            mAttachments.end());
}

void SkinningBuffer::push(const Attachment& attachment) const {
    filament::RenderableManager& rm = mEngine->getRenderableManager();
    const auto instance = rm.getInstance(attachment.entity);
    // An entity without a renderable component is skipped but stays attached, so a later setBones
    // tries it again.
    if (!instance || attachment.offset >= mBones.size()) return;
    const std::size_t count = std::min(attachment.count, mBones.size() - attachment.offset);
    if (count) rm.setBones(instance, mBones.data() + attachment.offset, count, 0);
}

} // namespace Tarn
