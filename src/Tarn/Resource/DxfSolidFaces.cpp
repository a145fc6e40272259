#include "Tarn/Resource/DxfSolidFaces.h"

#include <math/vec3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace Tarn {

namespace {

using filament::math::double3;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// One group of the text: its code and its value line as written.
struct Group {
    int code;
    std::string_view value;
};

// Splits the text into groups (a code line, then a value line). False when a code line does
// not hold a number: the text is then left alone.
bool splitGroups(const std::string& text, std::vector<Group>& groups) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string code(trimmed(lines[i]));
        char* rest = nullptr;
        const long value = std::strtol(code.c_str(), &rest, 10);
        if (code.empty() || *rest != '\0') return false;
        groups.push_back({int(value), lines[i + 1]});
    }
    return true;
}

// The arbitrary axis rule of DXF: the X and Y axes of the object coordinate system whose Z axis
// is the extrusion direction.
double3 toWorld(const double3& p, const double3& extrusion) {
    const double3 az = normalize(extrusion);
    const double3 ax = (std::abs(az.x) < 1.0 / 64.0 && std::abs(az.y) < 1.0 / 64.0)
                               ? normalize(cross(double3(0, 1, 0), az))
                               : normalize(cross(double3(0, 0, 1), az));
    const double3 ay = normalize(cross(az, ax));
    return ax * p.x + ay * p.y + az * p.z;
}

void appendGroup(std::string& out, int code, std::string_view value) {
    out += std::to_string(code);
    out += '\n';
    out += value;
    out += '\n';
}

void appendNumber(std::string& out, int code, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    appendGroup(out, code, buffer);
}

// Writes one SOLID (its groups after the entity's name) as a 3DFACE.
void appendSolidAsFace(std::string& out, const Group* first, const Group* last) {
    double3 corners[4] = {};
    bool present[4] = {};
    double3 extrusion(0, 0, 1);
    appendGroup(out, 0, "3DFACE");
    for (const Group* g = first; g != last; ++g) {
        const int axis = g->code / 10 - 1;
        const int corner = g->code % 10;
        if (g->code >= 10 && g->code <= 33 && corner <= 3 && axis <= 2) {
            corners[corner][axis] = std::strtod(std::string(trimmed(g->value)).c_str(), nullptr);
            present[corner] = true;
        } else if (g->code == 210 || g->code == 220 || g->code == 230) {
            extrusion[g->code / 10 - 21] =
                    std::strtod(std::string(trimmed(g->value)).c_str(), nullptr);
        } else if (g->code != 39) {
            appendGroup(out, g->code, g->value);
        }
    }
    if (!present[3]) corners[3] = corners[2];
    const bool planView = extrusion == double3(0, 0, 1) || length(extrusion) == 0.0;
    // The outline runs 1, 2, 4, 3.
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) {
        const double3 p = planView ? corners[order[k]] : toWorld(corners[order[k]], extrusion);
        appendNumber(out, 10 + k, p.x);
        appendNumber(out, 20 + k, p.y);
        appendNumber(out, 30 + k, p.z);
    }
}

} // namespace

bool rewriteDxfSolidsAsFaces(std::string& text) {
    if (text.find("SOLID") == std::string::npos) return false;
    std::vector<Group> groups;
    if (!splitGroups(text, groups)) return false;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool rewritten = false;
    for (std::size_t i = 0; i < groups.size();) {
        if (groups[i].code == 0 && trimmed(groups[i].value) == "SOLID") {
            std::size_t end = i + 1;
            while (end < groups.size() && groups[end].code != 0) ++end;
            appendSolidAsFace(out, groups.data() + i + 1, groups.data() + end);
            rewritten = true;
            i = end;
            continue;
        }
        appendGroup(out, groups[i].code, groups[i].value);
        ++i;
    }
    if (rewritten) text = std::move(out);
    return rewritten;
}

} // namespace Tarn
