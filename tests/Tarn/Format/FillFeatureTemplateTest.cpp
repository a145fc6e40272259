/*
 * Tests the filling of an area with copies of a template. Three points span the area: columns run
 * from the first point to the second, rows from the second to the third. The options object
 * carries the settings in and the counts, axes and flags out, and the copies go to the vector it
 * points to. The tests go from the counts alone, through the exact place of each copy, to
 * templates without extent and calls without options.
 */
#include "Tarn/Format/FillFeatureTemplate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using filament::math::double3;
using Tarn::Impl::FeatureD;
using Tarn::Impl::FeatureF;
using Tarn::Impl::FeatureFillOptions;
using Tarn::Impl::FeatureSegment;
using Tarn::Impl::fillFeatureTemplate;

// A unit square template north of its origin (plan y up is -z), as the stamping templates lie.
template <typename F = FeatureD> F unitTemplate(double size = 1.0) {
    F f;
    f.flags = F::KindPolygons;
    f.vertices = {{0, 0, 0}, {size, 0, 0}, {size, 0, -size}, {0, 0, -size}};
    f.segments = {{0, 4, FeatureSegment::Contour, -1}};
    return f;
}

TEST(FillFeatureTemplate, CountsFlagsAndAxes) {
    struct Case {
        const char* name;
        double lenU, lenV, padding;
        int32_t columns, rows;
        bool raised, clamped;
    };
    // A cell of 1 with padding 0.5 has a pitch of 1.5. A length of 5.6 holds 3 pitches with 1.1
    // left, enough for one more copy without its gap, so 4 columns; 5.2 leaves only 0.7, so 3. A
    // length of 0.5 holds no copy and is raised to 1, and 40 is cut to 32. Two equal points give
    // no direction, so nothing is placed and both flags are set.
    const Case cases[] = {
            {"5 x 3 cells", 5.0, 3.0, 0.0, 5, 3, false, false},
            {"padding: the last copy fits without its gap", 5.6, 3.0, 0.5, 4, 2, false, false},
            {"padding: the rest is too small", 5.2, 3.0, 0.5, 3, 2, false, false},
            {"shorter than a cell", 0.5, 3.0, 0.0, 1, 3, true, false},
            {"too long", 40.0, 3.0, 0.0, 32, 3, false, true},
            {"first and second point equal", 0.0, 3.0, 0.0, 0, 0, true, true},
            {"second and third point equal", 5.0, 0.0, 0.0, 0, 0, true, true},
    };
    const FeatureD unit = unitTemplate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two stale entries make the zero-length cases meaningful: a fill that did not clear
        // the vector would leave 2 results instead of 0.
        std::vector<FeatureD> results(2); // emptied by every fill
        FeatureFillOptions<double> options;
        options.padding[0] = options.padding[1] = c.padding;
        options.results = &results;
        const double3 a{1, 0, 0};
        const double3 b = a + double3{c.lenU, 0, 0};
        const double3 cc = b + double3{0, 0, -c.lenV};
        fillFeatureTemplate(unit, a, b, cc, &options);
        EXPECT_EQ(options.columns, c.columns);
        EXPECT_EQ(options.rows, c.rows);
        EXPECT_EQ(options.raised, c.raised);
        EXPECT_EQ(options.clamped, c.clamped);
        EXPECT_EQ(results.size(), size_t(c.columns) * size_t(c.rows));
        if (c.columns > 0) {
            EXPECT_EQ(options.columnAxis, (double3{1, 0, 0}));
            EXPECT_EQ(options.rowAxis, (double3{0, 0, -1}));
        } else {
            EXPECT_EQ(options.columnAxis, double3{});
            EXPECT_EQ(options.rowAxis, double3{});
        }
    }
}

TEST(FillFeatureTemplate, CopiesRowByRowFromTheFirstPoint) {
    std::vector<FeatureD> results;
    FeatureFillOptions<double> options;
    options.margin[0] = 0.5;
    options.margin[1] = 0.25;
    options.padding[0] = 1.0;
    options.scale[0] = 2.0;
    options.results = &results;
    // Columns along +x from (10, 0, 0), rows towards plan north (-z).
    fillFeatureTemplate(unitTemplate(), {10, 0, 0}, {16, 0, 0}, {16, 0, -2.5}, &options);
    // Cells 2 x 1, pitch 3 along: (6 - 0.5) / 3 = 1 rest 2.5 >= 2: 2 columns; (2.5 - 0.25) / 1: 2
    // rows.
    ASSERT_EQ(options.columns, 2);
    ASSERT_EQ(options.rows, 2);
    ASSERT_EQ(results.size(), 4u);
    // Copy (column, row) starts at x = 10 + 0.5 + 3 * column and z = -(0.25 + row). The column
    // changes fastest, so the second entry is the next column and the third begins the next row.
    const double3 expectedFirstCorner[] = {
            {10.5, 0, -0.25}, {13.5, 0, -0.25}, {10.5, 0, -1.25}, {13.5, 0, -1.25}};
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].segments, unitTemplate().segments);
        EXPECT_EQ(results[i].vertices[0], expectedFirstCorner[i]);
        // Only the first axis is scaled, so the opposite corner lies 2 along x but still 1 along
        // -z.
        EXPECT_EQ(results[i].vertices[2], expectedFirstCorner[i] + double3(2, 0, -1));
    }
}

TEST(FillFeatureTemplate, DegenerateTemplatesAndMissingOptions) {
    // A template without x extent and without padding has no pitch: the minimum applies.
    FeatureD flat = unitTemplate();
    // With every x at zero the template keeps its depth of 1, so the rows are still counted
    // normally: 3 / 1 = 3.
    for (auto& v : flat.vertices) v.x = 0.0;
    FeatureFillOptions<double> options;
    options.minColumns = 2;
    fillFeatureTemplate(flat, {0, 0, 0}, {5, 0, 0}, {5, 0, -3}, &options);
    EXPECT_EQ(options.columns, 2);
    EXPECT_EQ(options.rows, 3);
    EXPECT_TRUE(options.raised);
    EXPECT_FALSE(options.clamped);

    // Without options nothing is written anywhere (and nothing crashes).
    fillFeatureTemplate(unitTemplate(), {0, 0, 0}, {5, 0, 0}, {5, 0, -3},
                        static_cast<FeatureFillOptions<double>*>(nullptr));

    // The float record fills alike.
    std::vector<FeatureF> results;
    FeatureFillOptions<float> floats;
    floats.results = &results;
    fillFeatureTemplate(unitTemplate<FeatureF>(), {0, 0, 0}, {5, 0, 0}, {5, 0, -3}, &floats);
    // 5 columns by 3 rows make 15 copies, and the last one, column 4 of row 2, starts at (4, 0,
    // -2).
    EXPECT_EQ(results.size(), 15u);
    EXPECT_EQ(results.back().vertices[0], (filament::math::float3{4, 0, -2}));
}

} // namespace
