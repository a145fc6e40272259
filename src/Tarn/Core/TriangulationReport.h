#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tarn {

/**
 * Gathers, on this thread while it lives, the polygons the triangulator could not cover exactly,
 * so that one run over many (an import, an export) can say so in one line instead of one line
 * per polygon. While a report is open the triangulator writes no line of its own. Reports nest;
 * the innermost one gathers.
 *
 * Usage:
 *     TriangulationReport report;
 *     ... triangulate ...
 *     if (report.count() > 0) Log(..., "Class::Method() -> {}", report.summary(file));
 */
class TriangulationReport {
public:
    /// How many names the summary lists before it stops.
    static constexpr std::size_t kListedNames = 5;

    TriangulationReport();
    ~TriangulationReport();
    TriangulationReport(const TriangulationReport&) = delete;
    TriangulationReport& operator=(const TriangulationReport&) = delete;

    /// Records a polygon that came out with its area off, under the name `name()` makes (empty
    /// for one without a name); false (nothing recorded) when no report is open on this thread.
    template <typename MakeName> static bool note(MakeName&& name) {
        TriangulationReport* report = current();
        if (report == nullptr) {
            return false;
        }
        report->add(name());
        return true;
    }

    /// Polygons recorded.
    std::size_t count() const { return mCount; }
    /// The names of the first named polygons recorded (at most kListedNames).
    const std::vector<std::string>& firstNames() const { return mNames; }
    /// The line that tells them: "35 polygons triangulated with their area off : where (first:
    /// a, b, c, …)", the singular for one, the names left out when none had one and the ellipsis
    /// when more were recorded than are listed.
    std::string summary(const std::string& where) const;

private:
    static TriangulationReport* current();
    void add(std::string name);

    std::size_t mCount = 0;
    std::vector<std::string> mNames;
    TriangulationReport* mPrevious = nullptr;
};

} // namespace Tarn
