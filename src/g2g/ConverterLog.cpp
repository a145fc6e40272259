/*
 * Fans each message out to the active streams, in the order they were activated. Registered
 * streams sit in a list that never shrinks, with a parallel list of ownership flags, so a position
 * handed out by registerStream stays valid. Activating and deactivating touch only the separate
 * active list.
 */
#include "g2g/ConverterLog.h"

#include <algorithm>
#include <ostream>

namespace g2g {

ConverterLog::~ConverterLog() {
    for (std::size_t i = 0; i < mStreams.size(); ++i) {
        if (mOwned[i]) {
            delete mStreams[i];
        }
    }
}

ConverterLog& ConverterLog::operator<<(const char* text) {
    for (std::ostream* stream : mActive) {
        *stream << text;
    }
    return *this;
}

ConverterLog& ConverterLog::operator<<(const std::string& text) {
    for (std::ostream* stream : mActive) {
        *stream << text;
    }
    return *this;
}

ConverterLog& ConverterLog::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    for (std::ostream* stream : mActive) {
        manipulator(*stream);
    }
    return *this;
}

int ConverterLog::registerStream(std::ostream* stream, bool owned) {
    // A stream registered twice keeps its first position and its first ownership flag, so it is
    // deleted once at most; the second call still reactivates it.
    auto found = std::find(mStreams.begin(), mStreams.end(), stream);
    int position = static_cast<int>(found - mStreams.begin());
    if (found == mStreams.end()) {
        mStreams.push_back(stream);
        mOwned.push_back(owned);
    }
    activate(position);
    return position;
}

void ConverterLog::deactivate(int position) {
    if (position < 0 || position >= static_cast<int>(mStreams.size())) {
        return;
    }
    std::ostream* stream = mStreams[static_cast<std::size_t>(position)];
    // The stream remains registered, so it can be activated again and, if owned, is still deleted
    // by the destructor.
    mActive.erase(std::remove(mActive.begin(), mActive.end(), stream), mActive.end());
}

void ConverterLog::activate(int position) {
    if (position < 0 || position >= static_cast<int>(mStreams.size())) {
        return;
    }
    std::ostream* stream = mStreams[static_cast<std::size_t>(position)];
    if (std::find(mActive.begin(), mActive.end(), stream) == mActive.end()) {
        mActive.push_back(stream);
    }
}

ConverterLog& GetConverterLog() {
    static ConverterLog log;
    return log;
}

} // namespace g2g
