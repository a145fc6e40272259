#include "Tarn/Resource/DxfHeaderExtents.h"

#include <istream>
#include <string>

namespace Tarn {

namespace {

// Reads the three coordinate groups after a corner's line and the group code that follows
// them. False when the text ends or is not a group code where one is due.
bool readCorner(std::istream& in, filament::math::double3& corner) {
    for (int i = 0; i < 3; ++i) {
        int code = 0;
        if (!(in >> code)) return false;
        if (code == 10 || code == 20 || code == 30) {
            double value = 0.0;
            if (!(in >> value)) return false;
            corner[(code / 10) - 1] = value;
        }
    }
    int next = 0;
    return bool(in >> next);
}

} // namespace

bool readDxfHeaderExtents(std::istream& in, filament::math::double3& min,
                          filament::math::double3& max) {
    filament::math::double3 lo{0.0};
    filament::math::double3 hi{0.0};
    bool haveMin = false;
    bool haveMax = false;
    std::string line;
    for (int lines = 0; lines < 64 && !(haveMin && haveMax) && std::getline(in, line); ++lines) {
        if (line.size() < 7) continue;
        const auto minAt = line.find("EXTMIN");
        const auto maxAt = line.find("EXTMAX");
        // A second EXTMIN is not a maximum: both corners must be read once each.
        if (minAt != std::string::npos && minAt != 0) {
            if (!readCorner(in, lo)) return false;
            haveMin = true;
        } else if (maxAt != std::string::npos && maxAt != 0) {
            if (!readCorner(in, hi)) return false;
            haveMax = true;
        }
    }
    if (!(haveMin && haveMax)) return false;
    min = lo;
    max = hi;
    return true;
}

} // namespace Tarn
