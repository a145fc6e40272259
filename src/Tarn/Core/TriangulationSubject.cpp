/*
 * Keeps a thread's open scopes as a linked stack through mPrevious, so they must end in the
 * reverse order of their creation; a lookup reads only the innermost scope.
 */
#include "Tarn/Core/TriangulationSubject.h"

namespace Tarn {

namespace {
thread_local TriangulationSubject* gCurrent = nullptr;
} // namespace

TriangulationSubject::TriangulationSubject(const void* subject, Namer namer)
    : mSubject(subject), mNamer(namer), mPrevious(gCurrent) {
    gCurrent = this;
}

TriangulationSubject::TriangulationSubject(const std::string& name)
    : mName(&name), mPrevious(gCurrent) {
    gCurrent = this;
}

TriangulationSubject::~TriangulationSubject() { gCurrent = mPrevious; }

std::string TriangulationSubject::currentName() {
    const TriangulationSubject* current = gCurrent;
    if (current == nullptr) return {};
    if (current->mName != nullptr) return *current->mName;
    // A subject given with a null namer yields an empty name.
    return current->mNamer != nullptr ? current->mNamer(current->mSubject) : std::string();
}

} // namespace Tarn
