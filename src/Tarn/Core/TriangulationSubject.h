#pragma once

#include <string>

namespace Tarn {

/**
 * Names, on this thread while it lives, what the polygon triangulator works on, so that its
 * warnings say which item or feature they concern. The name is made only when a warning is
 * written, so a scope costs nothing on the way of a polygon that triangulates cleanly. Scopes
 * nest; the innermost one names.
 */
class TriangulationSubject {
public:
    /// Makes the name of `subject` when a warning needs it.
    using Namer = std::string (*)(const void* subject);

    TriangulationSubject(const void* subject, Namer namer);
    /// A fixed name (not copied: it must outlive the scope).
    explicit TriangulationSubject(const std::string& name);
    ~TriangulationSubject();
    TriangulationSubject(const TriangulationSubject&) = delete;
    TriangulationSubject& operator=(const TriangulationSubject&) = delete;

    /// The innermost subject's name on this thread, or empty.
    static std::string currentName();

private:
    const void* mSubject = nullptr;
    Namer mNamer = nullptr;
    const std::string* mName = nullptr;
    TriangulationSubject* mPrevious = nullptr;
};

} // namespace Tarn
