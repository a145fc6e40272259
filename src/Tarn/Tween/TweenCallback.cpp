#include "Tarn/Tween/TweenCallback.h"

#include <cstring>

namespace Tarn {

namespace {

void zeroRecord(TweenCallback* record) {
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
}

void destroyRecord(TweenCallback* record) {
    if ((record->flags & TweenCallback::FLAG_OWNING) && record->owned) {
        TweenCallback::clearRecord(record);
        return;
    }
    record->invoker = nullptr;
}

} // namespace

// The object of an owning record: in the storage when it fits there, else a heap object whose
// pointer is kept at the storage's start.
void* TweenCallback::ownedObject() {
    if (owned->inStorage) return storage;
    void* object = nullptr;
    std::memcpy(&object, storage, sizeof(object));
    return object;
}

void TweenCallback::invoke(Base*& target, float& value) {
    if (flags & FLAG_OWNING) {
        if (!owned) return;
        owned->invoke(ownedObject(), target, value);
        return;
    }
    if (invoker) invoker(this, target, value);
}

void TweenCallback::clearRecord(TweenCallback* record) {
    if ((record->flags & FLAG_OWNING) && record->owned) {
        record->owned->destroy(record->ownedObject(), !record->owned->inStorage);
    }
    zeroRecord(record);
}

TemplateBlockPool<TweenCallback>& TweenCallback::Pool() {
    static TemplateBlockPool<TweenCallback> pool(zeroRecord, nullptr, clearRecord, destroyRecord);
    return pool;
}

} // namespace Tarn
