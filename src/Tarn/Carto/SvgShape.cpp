#include "Tarn/Carto/SvgShape.h"

#include "Tarn/AtlasData.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tarn::Carto {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCurveSteps = 16;

using Point = SvgShape::Point;
using Contour = SvgShape::Contour;

// Reads the numbers and flags of path data and point lists.
struct Numbers {
    const char* p;
    void skip() {
        while (*p && (std::isspace(static_cast<unsigned char>(*p)) || *p == ',')) ++p;
    }
    bool next(double& v) {
        skip();
        if (!*p) return false;
        char* end = nullptr;
        v = std::strtod(p, &end);
        if (end == p) return false;
        p = end;
        return std::isfinite(v);
    }
    // Arc flags may be written without separators ("a1 1 0 011 1").
    bool flag(double& v) {
        skip();
        if (*p != '0' && *p != '1') return false;
        v = *p++ - '0';
        return true;
    }
    bool startsNumber() {
        skip();
        return *p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.');
    }
};

double Length(const char* text, double fallback) {
    if (!text) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v) || v <= 0.0) return fallback;
    if (std::strncmp(end, "mm", 2) == 0) return v * 96.0 / 25.4;
    if (std::strncmp(end, "cm", 2) == 0) return v * 96.0 / 2.54;
    if (std::strncmp(end, "in", 2) == 0) return v * 96.0;
    if (std::strncmp(end, "pt", 2) == 0) return v * 96.0 / 72.0;
    if (*end == '%') return fallback;
    return v;
}

double Attribute(const tinyxml2::XMLElement* e, const char* name, double fallback = 0.0) {
    const char* text = e->Attribute(name);
    if (!text) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end == text || !std::isfinite(v) ? fallback : v;
}

class PathBuilder {
public:
    explicit PathBuilder(std::vector<Contour>& out) : mOut(out) {}

    void move(Point p) {
        close();
        mCurrent = {p};
        mStart = p;
    }
    void line(Point p) {
        if (mCurrent.empty()) mCurrent.push_back(mStart);
        mCurrent.push_back(p);
    }
    void cubic(Point p0, Point c1, Point c2, Point p3) {
        for (int i = 1; i <= kCurveSteps; ++i) {
            const double t = double(i) / kCurveSteps, u = 1.0 - t;
            line({u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                  u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y});
        }
    }
    void quadratic(Point p0, Point c, Point p2) {
        for (int i = 1; i <= kCurveSteps; ++i) {
            const double t = double(i) / kCurveSteps, u = 1.0 - t;
            line({u * u * p0.x + 2 * u * t * c.x + t * t * p2.x, u * u * p0.y + 2 * u * t * c.y + t * t * p2.y});
        }
    }
    // The endpoint form of an elliptical arc, turned into its centre form.
    void arc(Point p0, double rx, double ry, double angle, bool large, bool sweep, Point p1) {
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0.0 || ry == 0.0 || (p0.x == p1.x && p0.y == p1.y)) {
            line(p1);
            return;
        }
        const double phi = angle * kPi / 180.0, c = std::cos(phi), s = std::sin(phi);
        const double dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
        const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
        const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
        if (lambda > 1.0) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        double k = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
        if (large == sweep) k = -k;
        const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
        const double cx = c * cx1 - s * cy1 + (p0.x + p1.x) / 2, cy = s * cx1 + c * cy1 + (p0.y + p1.y) / 2;
        const double a0 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
        double da = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - a0;
        if (sweep && da < 0) da += 2 * kPi;
        if (!sweep && da > 0) da -= 2 * kPi;
        const int steps = std::max(4, int(std::ceil(std::fabs(da) / (kPi / 16))));
        for (int i = 1; i <= steps; ++i) {
            const double a = a0 + da * i / steps;
            const double ex = rx * std::cos(a), ey = ry * std::sin(a);
            line(i == steps ? p1 : Point{c * ex - s * ey + cx, s * ex + c * ey + cy});
        }
    }
    void close() {
        if (mCurrent.size() >= 3) mOut.push_back(std::move(mCurrent));
        mCurrent.clear();
    }
    Point start() const { return mStart; }

private:
    std::vector<Contour>& mOut;
    Contour mCurrent;
    Point mStart;
};

void ParsePathData(const char* d, std::vector<Contour>& out) {
    PathBuilder path(out);
    Numbers n{d};
    Point cur, lastControl;
    char command = 0, previous = 0;
    while (true) {
        n.skip();
        if (!*n.p) break;
        if (std::isalpha(static_cast<unsigned char>(*n.p))) {
            command = *n.p++;
        } else if (!command) {
            break;
        }
        const bool rel = std::islower(static_cast<unsigned char>(command));
        const double ox = rel ? cur.x : 0.0, oy = rel ? cur.y : 0.0;
        double a[7];
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        bool ok = true;
        switch (upper) {
            case 'M':
                ok = n.next(a[0]) && n.next(a[1]);
                if (!ok) break;
                cur = {ox + a[0], oy + a[1]};
                path.move(cur);
                command = rel ? 'l' : 'L';  // further pairs are lines
                break;
            case 'L':
                ok = n.next(a[0]) && n.next(a[1]);
                if (ok) path.line(cur = {ox + a[0], oy + a[1]});
                break;
            case 'H':
                ok = n.next(a[0]);
                if (ok) path.line(cur = {ox + a[0], cur.y});
                break;
            case 'V':
                ok = n.next(a[0]);
                if (ok) path.line(cur = {cur.x, oy + a[0]});
                break;
            case 'C':
            case 'S': {
                Point c1 = cur;
                if (upper == 'C') {
                    ok = n.next(a[0]) && n.next(a[1]);
                    c1 = {ox + a[0], oy + a[1]};
                } else if (previous == 'C' || previous == 'S') {
                    c1 = {2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y};
                }
                ok = ok && n.next(a[2]) && n.next(a[3]) && n.next(a[4]) && n.next(a[5]);
                if (!ok) break;
                const Point c2{ox + a[2], oy + a[3]}, end{ox + a[4], oy + a[5]};
                path.cubic(cur, c1, c2, end);
                lastControl = c2;
                cur = end;
                break;
            }
            case 'Q':
            case 'T': {
                Point c = cur;
                if (upper == 'Q') {
                    ok = n.next(a[0]) && n.next(a[1]);
                    c = {ox + a[0], oy + a[1]};
                } else if (previous == 'Q' || previous == 'T') {
                    c = {2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y};
                }
                ok = ok && n.next(a[2]) && n.next(a[3]);
                if (!ok) break;
                const Point end{ox + a[2], oy + a[3]};
                path.quadratic(cur, c, end);
                lastControl = c;
                cur = end;
                break;
            }
            case 'A':
                ok = n.next(a[0]) && n.next(a[1]) && n.next(a[2]) && n.flag(a[3]) && n.flag(a[4]) &&
                     n.next(a[5]) && n.next(a[6]);
                if (!ok) break;
                path.arc(cur, a[0], a[1], a[2], a[3] != 0.0, a[4] != 0.0, {ox + a[5], oy + a[6]});
                cur = {ox + a[5], oy + a[6]};
                break;
            case 'Z':
                path.close();
                cur = path.start();
                path.move(cur);
                previous = 'Z';
                if (n.startsNumber()) ok = false;  // numbers after Z are no command
                command = 0;
                continue;
            default:
                ok = false;
        }
        if (!ok) break;  // the rest of malformed data is ignored, as renderers do
        previous = upper;
    }
    path.close();
}

void Ellipse(double cx, double cy, double rx, double ry, std::vector<Contour>& out) {
    if (rx <= 0.0 || ry <= 0.0) return;
    Contour c;
    const int steps = 64;
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * kPi * i / steps;
        c.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    out.push_back(std::move(c));
}

void Collect(const tinyxml2::XMLElement* e, std::vector<Contour>& out) {
    for (; e; e = e->NextSiblingElement()) {
        const char* name = e->Name();
        if (std::strcmp(name, "path") == 0) {
            if (const char* d = e->Attribute("d")) ParsePathData(d, out);
        } else if (std::strcmp(name, "rect") == 0) {
            const double x = Attribute(e, "x"), y = Attribute(e, "y");
            const double w = Attribute(e, "width"), h = Attribute(e, "height");
            if (w > 0.0 && h > 0.0) out.push_back({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
        } else if (std::strcmp(name, "circle") == 0) {
            const double r = Attribute(e, "r");
            Ellipse(Attribute(e, "cx"), Attribute(e, "cy"), r, r, out);
        } else if (std::strcmp(name, "ellipse") == 0) {
            Ellipse(Attribute(e, "cx"), Attribute(e, "cy"), Attribute(e, "rx"), Attribute(e, "ry"), out);
        } else if (std::strcmp(name, "polygon") == 0) {
            Numbers n{e->Attribute("points") ? e->Attribute("points") : ""};
            Contour c;
            double x, y;
            while (n.next(x) && n.next(y)) c.push_back({x, y});
            if (c.size() >= 3) out.push_back(std::move(c));
        } else if (std::strcmp(name, "g") == 0) {
            Collect(e->FirstChildElement(), out);
        }
    }
}

} // namespace

bool SvgShape::parse(const char* text, std::size_t size) {
    *this = SvgShape{};
    if (!text) return false;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text, size) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "svg") != 0) return false;
    double w = Length(root->Attribute("width"), 0.0), h = Length(root->Attribute("height"), 0.0);
    if (const char* box = root->Attribute("viewBox")) {
        Numbers n{box};
        double v[4];
        if (n.next(v[0]) && n.next(v[1]) && n.next(v[2]) && n.next(v[3]) && v[2] > 0.0 && v[3] > 0.0) {
            mViewX = v[0];
            mViewY = v[1];
            w = v[2];
            h = v[3];
        }
    }
    if (w <= 0.0 || h <= 0.0) return false;
    mViewWidth = w;
    mViewHeight = h;
    Collect(root->FirstChildElement(), mContours);
    if (mContours.empty()) {
        *this = SvgShape{};
        return false;
    }
    return true;
}

bool SvgShape::load(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        *this = SvgShape{};
        return false;
    }
    return parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool SvgShape::inside(double x, double y) const {
    int winding = 0;
    for (const Contour& c : mContours) {
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            const Point& a = c[j];
            const Point& b = c[i];
            if (a.y <= y) {
                if (b.y > y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) > 0) ++winding;
            } else if (b.y <= y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

std::vector<std::uint8_t> SvgShape::coverage(int width, int height, double scale, double tx, double ty) const {
    std::vector<std::uint8_t> out(std::size_t(std::max(width, 0)) * std::max(height, 0), 0);
    if (width <= 0 || height <= 0 || scale <= 0.0) return out;
    constexpr int kSub = 4;
    std::vector<std::pair<double, int>> crossings;
    std::vector<int> counts(std::size_t(width), 0);
    for (int py = 0; py < height; ++py) {
        std::fill(counts.begin(), counts.end(), 0);
        for (int sy = 0; sy < kSub; ++sy) {
            const double y = (py + (sy + 0.5) / kSub - ty) / scale + mViewY;
            crossings.clear();
            for (const Contour& c : mContours) {
                for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
                    const Point& a = c[j];
                    const Point& b = c[i];
                    if ((a.y <= y) == (b.y <= y)) continue;
                    const double x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
                    crossings.emplace_back((x - mViewX) * scale + tx, b.y > a.y ? 1 : -1);
                }
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
                winding += crossings[k].second;
                if (winding == 0) continue;
                // Sub-samples at x = px + (sx + 0.5) / kSub inside [from, to).
                const double from = crossings[k].first, to = crossings[k + 1].first;
                const int first = std::max(0, int(std::ceil(from * kSub - 0.5)));
                const int last = std::min(width * kSub, int(std::ceil(to * kSub - 0.5)));
                for (int s = first; s < last; ++s) ++counts[std::size_t(s / kSub)];
            }
        }
        for (int px = 0; px < width; ++px) {
            out[std::size_t(py) * width + px] = static_cast<std::uint8_t>((counts[std::size_t(px)] * 255 + 8) / 16);
        }
    }
    return out;
}

} // namespace Tarn::Carto
