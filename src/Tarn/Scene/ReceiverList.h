#pragma once

#include <mutex>
#include <vector>

namespace Tarn {

/**
 * A list of receivers that may grow while it is dispatched: additions take the list's mutex
 * and mark it changed; a dispatch refreshes its copy under the mutex and calls out without it,
 * so a receiver may add another from its callback (seen from the next dispatch on).
 */
template <typename T> class ReceiverList {
public:
    void add(T* item) {
        std::lock_guard lock(mMutex);
        mItems.push_back(item);
        mChanged = true;
    }

    /// The items to call in this dispatch, in the order they were added.
    void copyForDispatch(std::vector<T*>& out) {
        {
            std::lock_guard lock(mMutex);
            if (mChanged) {
                mDispatch = mItems;
                mChanged = false;
            }
        }
        out = mDispatch;
    }

    /// Every item added so far (a copy taken under the mutex).
    std::vector<T*> items() const {
        std::lock_guard lock(mMutex);
        return mItems;
    }

private:
    mutable std::mutex mMutex;
    std::vector<T*> mItems;
    std::vector<T*> mDispatch; // touched by the dispatching thread only
    bool mChanged = false;
};

} // namespace Tarn
