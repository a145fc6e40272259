/*
 * Checks that folding packed x, y, z triples into a box leaves three minima followed by three
 * maxima, for two points, for six and for none.
 */
#include <gtest/gtest.h>

#include "Tarn/Core/BoundsAccumulator.h"

#include <limits>

TEST(BoundsAccumulator, ExtendsOverUnrolledAndRemainingPoints) {
    Tarn::BoundsAccumulator bounds;
    const double two[6] = {1, 5, -2, 3, -1, 0};
    bounds.extend(two, 2);
    const double expected[6] = {1, -1, -2, 3, 5, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(bounds.box[k], expected[k]) << k;

    // Six points: one unrolled group of four and two more; the extremes sit in the tail.
    Tarn::BoundsAccumulator six;
    const double points[18] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, -7, 4, 4, 5, 9, -8};
    six.extend(points, 6);
    const double wide[6] = {-7, 0, -8, 5, 9, 4};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(six.box[k], wide[k]) << k;

    Tarn::BoundsAccumulator empty;
    empty.extend(points, 0);
    // With no points the minima stay at the largest double and the maxima at its negative, so
    // whichever point comes first replaces both.
    EXPECT_EQ(empty.box[0], std::numeric_limits<double>::max());
    EXPECT_EQ(empty.box[3], -std::numeric_limits<double>::max());
}
