#pragma once

#include <math/vec3.h>

#include "Tarn/Core/Feature.h"
#include "Tarn/Format/FeatureFillOptions.h"

namespace Tarn::Impl {

/**
 * Lays copies of `feature` in a grid inside the area that a, b and c span: a to b gives the
 * column direction, b to c the row direction. Each direction holds as many copies of the
 * template's scaled size (x extent along the columns, z extent along the rows) as fit after the
 * margin with the padding between them, the last one without its trailing gap, bounded by the
 * options' minimum and maximum (`raised` and `clamped` tell which bound applied). Counts, axes
 * and flags go to the options, the copies to `options->results` when set.
 *
 * The template's coordinates are distances from its origin: each vertex (x, y, z) lands at
 * origin + columnAxis * |x * scale[0]| + rowAxis * |z * scale[1]|, so the templates, which lie
 * north of their origin (z <= 0), come out on the row side. Without options nothing happens.
 * Main thread only: one scratch copy is shared by all calls.
 */
void fillFeatureTemplate(const FeatureD& feature, const filament::math::double3& a,
                         const filament::math::double3& b, const filament::math::double3& c,
                         FeatureFillOptions<double>* options);
void fillFeatureTemplate(const FeatureF& feature, const filament::math::double3& a,
                         const filament::math::double3& b, const filament::math::double3& c,
                         FeatureFillOptions<float>* options);

} // namespace Tarn::Impl
