/*
 * Measures a template's extent in x and z, works out how many copies fit along two directions, and
 * writes counts, axes, flags and the shifted copies to the options. The template is first placed
 * once at the grid's corner, then each copy is that placed feature moved by whole pitches. Old
 * results are emptied before any early return that follows the null check, so a caller does not
 * see copies of a previous fill.
 */
#include "Tarn/Format/FillFeatureTemplate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarn::Impl {

namespace {

using filament::math::double3;

// How many cells of `cell` with `pitch` (cell plus gap) fit into `available`: whole pitches,
// plus one when the rest still holds a cell without its gap. A zero or undefined pitch fits
// fewer than any bound (the lowest int).
int32_t fitCount(double available, double pitch, double cell) {
    constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
    if (!(pitch != 0.0) || std::isnan(pitch)) return kNone;
    const double whole = std::floor(available / pitch);
    // With pitch 3 and cell 2, a length of 10 gives 3 whole pitches and a rest of 1, so 3 copies;
    // a length of 11 leaves a rest of 2, which holds a fourth copy without its gap.
    double n = whole + (std::fmod(available, pitch) >= cell ? 1.0 : 0.0);
    if (std::isnan(n)) return kNone;
    // Clamped while still a double, because casting a value outside the int range is undefined.
    n = std::clamp(n, double(kNone), double(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(n);
}

template <typename T> void fill(const Feature<T, uint32_t>& feature, const double3& a,
                                const double3& b, const double3& c,
                                FeatureFillOptions<T>* options) {
    using F = Feature<T, uint32_t>;
    using Vertex = typename F::Vertex;
    if (options == nullptr) return;

    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::lowest()};
    for (const Vertex& v : feature.vertices) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], double(v[k]));
            hi[k] = std::max(hi[k], double(v[k]));
        }
    }
    const double scaleU = double(options->scale[0]);
    const double scaleV = double(options->scale[1]);
    // A negative scale gives the same cell size as a positive one.
    const double cellU = std::abs((hi[0] - lo[0]) * scaleU);
    const double cellV = std::abs((hi[2] - lo[2]) * scaleV);

    if (options->results != nullptr) options->results->clear();

    const double3 du = b - a;
    const double3 dv = c - b;
    const double lenU = std::sqrt(du.x * du.x + du.y * du.y + du.z * du.z);
    const double lenV = std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
    // A direction this short cannot be normalised. Both flags are set together with zero counts,
    // which marks the case for the caller.
    if (lenU < 1e-4 || lenV < 1e-4) {
        options->columns = 0;
        options->rows = 0;
        options->raised = true;
        options->clamped = true;
        options->columnAxis = {};
        options->rowAxis = {};
        return;
    }
    const double3 u = du / lenU;
    const double3 v = dv / lenV;

    const double pitchU = cellU + double(options->padding[0]);
    const double pitchV = cellV + double(options->padding[1]);
    const int32_t nU = fitCount(lenU - double(options->margin[0]), pitchU, cellU);
    const int32_t nV = fitCount(lenV - double(options->margin[1]), pitchV, cellV);
    // The minimum is applied before the maximum, so the maximum wins if the two contradict each
    // other.
    const int32_t wantU = std::max(nU, options->minColumns);
    const int32_t wantV = std::max(nV, options->minRows);
    options->columns = std::min(options->maxColumns, wantU);
    options->rows = std::min(options->maxRows, wantV);
    options->raised = nU < options->minColumns || nV < options->minRows;
    options->clamped = wantU > options->maxColumns || wantV > options->maxRows;
    options->columnAxis = Vertex(T(u.x), T(u.y), T(u.z));
    options->rowAxis = Vertex(T(v.x), T(v.y), T(v.z));
    if (options->columns <= 0 || options->rows <= 0) return;

    // The placed template: one scratch copy for the process, so its storage is reused.
    static F placed;
    // The whole feature is copied, so segments and flags travel with it and only the vertices are
    // rewritten below.
    placed = feature;
    const double3 origin = a + u * double(options->margin[0]) + v * double(options->margin[1]);
    for (Vertex& vertex : placed.vertices) {
        const double3 p = origin + u * std::abs(double(vertex.x) * scaleU) +
                          v * std::abs(double(vertex.z) * scaleV);
        vertex = Vertex(T(p.x), T(p.y), T(p.z));
    }
    if (options->results == nullptr) return;
    std::vector<F>& results = *options->results;
    results.reserve(size_t(options->rows) * size_t(options->columns));
    for (int32_t i = 0; i < options->rows; ++i) {
        for (int32_t j = 0; j < options->columns; ++j) {
            results.push_back(placed);
            // Each shift is computed from the indices rather than added up, so rounding errors do
            // not grow along the grid: with pitch 3, column 2 is moved by 6.
            const double3 shift = u * (pitchU * j) + v * (pitchV * i);
            for (Vertex& vertex : results.back().vertices) {
                vertex = Vertex(T(double(vertex.x) + shift.x), T(double(vertex.y) + shift.y),
                                T(double(vertex.z) + shift.z));
            }
        }
    }
}

} // namespace

void fillFeatureTemplate(const FeatureD& feature, const double3& a, const double3& b,
                         const double3& c, FeatureFillOptions<double>* options) {
    fill(feature, a, b, c, options);
}

void fillFeatureTemplate(const FeatureF& feature, const double3& a, const double3& b,
                         const double3& c, FeatureFillOptions<float>* options) {
    fill(feature, a, b, c, options);
}

} // namespace Tarn::Impl
