/*
 * Keeps a thread's open reports as a linked stack: gOpen points at the innermost, and each report
 * remembers the one it covered. Recording counts every polygon but stores only the first few
 * names, and the summary line is built from both.
 */
#include "Tarn/Core/TriangulationReport.h"

#include <utility>

namespace Tarn {

namespace {
thread_local TriangulationReport* gOpen = nullptr;
} // namespace

TriangulationReport::TriangulationReport() : mPrevious(gOpen) { gOpen = this; }

// Reports must end in the reverse order of their creation, or gOpen would be left pointing at one
// already destroyed.
TriangulationReport::~TriangulationReport() { gOpen = mPrevious; }

TriangulationReport* TriangulationReport::current() { return gOpen; }

void TriangulationReport::add(std::string name) {
    ++mCount;
    if (!name.empty() && mNames.size() < kListedNames) {
        mNames.push_back(std::move(name));
    }
}

std::string TriangulationReport::summary(const std::string& where) const {
    std::string text =
            mCount == 1 ? std::string("1 polygon triangulated with its area off : ")
                        : std::to_string(mCount) + " polygons triangulated with their area off : ";
    text += where;
    if (!mNames.empty()) {
        text += " (first: ";
        for (std::size_t i = 0; i < mNames.size(); ++i) {
            text += i == 0 ? "" : ", ";
            text += mNames[i];
        }
        if (mCount > mNames.size()) {
            text += ", \xE2\x80\xA6"; // an ellipsis: more than are listed
        }
        text += ")";
    }
    return text;
}

} // namespace Tarn
