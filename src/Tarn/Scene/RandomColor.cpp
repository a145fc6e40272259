/*
 * Turns draws from the C library's rand() into opaque, light colours through a
 * hue-saturation-value conversion. Both public functions go through Generate, which takes the next
 * row of the base table, reads its hue, shifts it, and converts back to bytes. The position in the
 * table is shared by both and lasts for the life of the process, so calls to one advance the
 * other.
 */
#include "Tarn/Scene/RandomColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Tarn {

namespace {

// A uniform draw in [0, 1].
double Uniform() { return double(std::rand()) / double(RAND_MAX); }

constexpr float kBase[10][3] = {
        {1.0f, 0.5f, 0.25f},  {1.0f, 0.25f, 0.75f}, {0.75f, 0.5f, 1.0f},  {0.5f, 0.5f, 1.0f},
        {0.25f, 0.75f, 1.0f}, {0.0f, 1.0f, 0.5f},   {1.0f, 0.75f, 0.25f}, {0.75f, 1.0f, 0.25f},
        {1.0f, 0.25f, 0.0f},  {0.75f, 1.0f, 1.0f},
};

// The hue (0-1) of an RGB colour.
double Hue(double r, double g, double b) {
    // Sorting the channels leaves the largest in r while k collects the sector offset. For (0, 1,
    // 0.5) r and g swap, k becomes -1/3, and -1/3 - 0.5/6 gives a hue of 0.4167 after abs().
    double k = 0.0;
    if (g < b) {
        std::swap(g, b);
        k = -1.0;
    }
    if (r < g) {
        std::swap(r, g);
        k = -2.0 / 6.0 - k;
    }
    const double chroma = r - std::min(g, b);
    // The small term keeps a grey, whose chroma is 0, from dividing by zero; its hue comes out as
    // 0.
    return std::abs(k + (g - b) / (6.0 * chroma + 1e-8));
}

void Generate(std::uint8_t rgba[4]) {
    static bool sCounterSeeded = false;
    static unsigned sCounter = 0;

    const double r0 = Uniform();
    std::rand(); // drawn and not used: keeps the sequence of draws
    // Only the first call makes this extra draw. It picks the starting row; after that ten calls
    // in a row use ten different rows.
    if (!sCounterSeeded) {
        sCounter = unsigned(std::rand() % 10);
        sCounterSeeded = true;
    }
    const float* base = kBase[(sCounter + 1) % 10];
    ++sCounter;
    const double u1 = Uniform();
    const double u2 = Uniform();
    Uniform(); // the third draw is not used either

    // Hue 0.4167 with u1 = 0.5 and r0 = 0.7 gives 1.1167, which wraps to 0.1167: sector 0, f =
    // 0.7. With u2 = 0 the bytes are 255, 221, 140.
    const double h = Hue(base[0], base[1], base[2]) + (-0.02 + 0.04 * u1) + r0;
    const double s = 0.45 + 0.15 * u2;
    const double v = 1.0;

    double rgb[3];
    double wrapped = std::fmod(h, 1.0);
    if (wrapped < 0.0) wrapped += 1.0; // a jitter below hue 0 wraps to the top of the circle
    const double x = wrapped * 6.0;
    const int i = int(x);
    const double f = x - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
    case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
    case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
    case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
    case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
    default: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
    }
    // Adding 0.5 rounds to nearest; a full channel gives 255.5, which still truncates to 255.
    for (int c = 0; c < 3; ++c) rgba[c] = std::uint8_t(int(rgb[c] * 255.0 + 0.5));
    rgba[3] = 255;
}

} // namespace

std::uint32_t randomColor() {
    std::uint8_t c[4];
    Generate(c);
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 |
           std::uint32_t(c[3]) << 24;
}

void randomColorBytes(std::uint8_t* rgba) { Generate(rgba); }

} // namespace Tarn
