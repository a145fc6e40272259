#pragma once

#include <cstddef>
#include <functional>
#include <unordered_set>
#include <vector>

namespace Tarn {

/**
 * A pool of objects made by a create hook and reused: acquiring takes the last free object (the
 * pool first doubles when none is free) and runs the on-acquire hook; releasing an object the
 * pool handed out runs the on-release hook and puts it back; releasing anything else does
 * nothing. The destroy hook ends every object when the pool ends. Single thread.
 */
template <typename T> class ObjectPool {
public:
    struct Hooks {
        std::function<T*()> create;
        std::function<void(T*)> onAcquire;
        std::function<void(T*)> onRelease;
        std::function<void(T*)> destroy;
    };

    ObjectPool(Hooks hooks, std::size_t initialCount) : mHooks(std::move(hooks)) {
        grow(initialCount);
    }
    ~ObjectPool() {
        for (T* object : mAll) {
            if (mHooks.destroy) mHooks.destroy(object);
        }
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T* acquire() {
        if (mFree.empty()) grow(mAll.empty() ? 1 : mAll.size());
        if (mFree.empty()) return nullptr;
        T* object = mFree.back();
        mFree.pop_back();
        mInUse.insert(object);
        if (mHooks.onAcquire) mHooks.onAcquire(object);
        return object;
    }

    /// True when the object was handed out by this pool and is now back.
    bool release(T* object) {
        if (mInUse.erase(object) == 0) return false;
        if (mHooks.onRelease) mHooks.onRelease(object);
        mFree.push_back(object);
        return true;
    }

    std::size_t size() const { return mAll.size(); }
    std::size_t inUse() const { return mInUse.size(); }
    const std::vector<T*>& all() const { return mAll; }

private:
    void grow(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            T* object = mHooks.create ? mHooks.create() : nullptr;
            if (!object) break;
            mAll.push_back(object);
            mFree.push_back(object);
        }
    }

    Hooks mHooks;
    std::vector<T*> mAll;
    std::vector<T*> mFree;
    std::unordered_set<T*> mInUse;
};

} // namespace Tarn
