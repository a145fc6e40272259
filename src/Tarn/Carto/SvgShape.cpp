#include "Tarn/Carto/SvgShape.h"

#include "Tarn/Core/AtlasData.h"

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

// A run of points from a path or a shape: closed (by Z, or a closed shape) or open.
struct Subpath {
    Contour points;
    bool closed = false;
};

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
        return *p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' ||
                      *p == '.');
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
    explicit PathBuilder(std::vector<Subpath>& out) : mOut(out) {}

    void move(Point p) {
        finish(false);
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
                  u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y +
                          t * t * t * p3.y});
        }
    }
    void quadratic(Point p0, Point c, Point p2) {
        for (int i = 1; i <= kCurveSteps; ++i) {
            const double t = double(i) / kCurveSteps, u = 1.0 - t;
            line({u * u * p0.x + 2 * u * t * c.x + t * t * p2.x,
                  u * u * p0.y + 2 * u * t * c.y + t * t * p2.y});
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
        const double cx = c * cx1 - s * cy1 + (p0.x + p1.x) / 2,
                     cy = s * cx1 + c * cy1 + (p0.y + p1.y) / 2;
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
    // Ends the current subpath, closed (by Z) or open.
    void finish(bool closed) {
        if (mCurrent.size() >= 2) mOut.push_back({std::move(mCurrent), closed});
        mCurrent.clear();
    }
    Point start() const { return mStart; }

private:
    std::vector<Subpath>& mOut;
    Contour mCurrent;
    Point mStart;
};

void ParsePathData(const char* d, std::vector<Subpath>& out) {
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
            command = rel ? 'l' : 'L'; // further pairs are lines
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
            path.finish(true);
            cur = path.start();
            path.move(cur);
            previous = 'Z';
            if (n.startsNumber()) ok = false; // numbers after Z are no command
            command = 0;
            continue;
        default: ok = false;
        }
        if (!ok) break; // the rest of malformed data is ignored, as renderers do
        previous = upper;
    }
    path.finish(false);
}

Subpath Ellipse(double cx, double cy, double rx, double ry) {
    Subpath out{{}, true};
    if (rx <= 0.0 || ry <= 0.0) return out;
    const int steps = 64;
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * kPi * i / steps;
        out.points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return out;
}

// An affine map of user units: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // This map after m (m applies first).
    Matrix operator*(const Matrix& m) const {
        return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
    }
};

// The transform list of an attribute, applied left to right to what the element draws
// (matrix, translate, scale, rotate with an optional centre, skewX, skewY). A list that does
// not parse counts as none, as SVG renderers treat it.
Matrix ParseTransform(const char* text) {
    Matrix out;
    if (!text) return out;
    const char* p = text;
    while (true) {
        while (*p && (std::isspace(static_cast<unsigned char>(*p)) || *p == ',')) ++p;
        if (!*p) return out;
        const char* name = p;
        while (std::isalpha(static_cast<unsigned char>(*p))) ++p;
        const std::string kind(name, p);
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (kind.empty() || *p != '(') return {};
        Numbers n{p + 1};
        double v[6];
        int count = 0;
        while (count < 6 && n.next(v[count])) ++count;
        n.skip();
        if (*n.p != ')') return {};
        p = n.p + 1;
        Matrix m;
        if (kind == "matrix" && count == 6) {
            m = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (kind == "translate" && (count == 1 || count == 2)) {
            m.e = v[0];
            m.f = count == 2 ? v[1] : 0.0;
        } else if (kind == "scale" && (count == 1 || count == 2)) {
            m.a = v[0];
            m.d = count == 2 ? v[1] : v[0];
        } else if (kind == "rotate" && (count == 1 || count == 3)) {
            const double r = v[0] * kPi / 180.0, cs = std::cos(r), sn = std::sin(r);
            const double cx = count == 3 ? v[1] : 0.0, cy = count == 3 ? v[2] : 0.0;
            // Turned about (cx, cy): translate(cx, cy) rotate(r) translate(-cx, -cy).
            m = {cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy};
        } else if (kind == "skewX" && count == 1) {
            m.c = std::tan(v[0] * kPi / 180.0);
        } else if (kind == "skewY" && count == 1) {
            m.b = std::tan(v[0] * kPi / 180.0);
        } else {
            return {};
        }
        out = out * m;
    }
}

// The painting properties an element inherits from its ancestors.
struct Style {
    bool visible = true;
    bool fill = true;
    bool evenOdd = false;
    bool stroke = false;
    double strokeWidth = 1.0;
    enum Join { Miter, Round, Bevel } join = Miter;
    enum Cap { Butt, RoundCap, Square } cap = Butt;
    double miterLimit = 4.0;
};

void ApplyProperty(Style& style, const std::string& name, const std::string& value) {
    const auto number = [&](double fallback) {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        return end == value.c_str() || !std::isfinite(v) ? fallback : v;
    };
    if (name == "fill") {
        style.fill = value != "none" && value != "transparent";
    } else if (name == "fill-rule") {
        style.evenOdd = value == "evenodd";
    } else if (name == "stroke") {
        style.stroke = value != "none" && value != "transparent";
    } else if (name == "stroke-width") {
        style.strokeWidth = std::max(0.0, number(style.strokeWidth));
    } else if (name == "stroke-linejoin") {
        style.join = value == "round"   ? Style::Round
                     : value == "bevel" ? Style::Bevel
                                        : Style::Miter;
    } else if (name == "stroke-linecap") {
        style.cap = value == "round"    ? Style::RoundCap
                    : value == "square" ? Style::Square
                                        : Style::Butt;
    } else if (name == "stroke-miterlimit") {
        style.miterLimit = std::max(1.0, number(style.miterLimit));
    } else if (name == "display") {
        if (value == "none") style.visible = false;
    }
}

std::string Trimmed(std::string text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && space(text[i])) ++i;
    return text.substr(i);
}

// The element's own properties over the inherited ones: presentation attributes, then the
// declarations of its style attribute.
Style ElementStyle(const tinyxml2::XMLElement* e, Style style) {
    for (const char* name : {"fill", "fill-rule", "stroke", "stroke-width", "stroke-linejoin",
                             "stroke-linecap", "stroke-miterlimit", "display"}) {
        if (const char* v = e->Attribute(name)) ApplyProperty(style, name, Trimmed(v));
    }
    if (const char* css = e->Attribute("style")) {
        std::string text(css);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            const std::string declaration = text.substr(start, end - start);
            const std::size_t colon = declaration.find(':');
            if (colon != std::string::npos) {
                ApplyProperty(style, Trimmed(declaration.substr(0, colon)),
                              Trimmed(declaration.substr(colon + 1)));
            }
            start = end + 1;
        }
    }
    return style;
}

double SignedArea(const Contour& c) {
    double area = 0.0;
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
        area += c[j].x * c[i].y - c[i].x * c[j].y;
    return area * 0.5;
}

// The outline of a stroke as convex pieces, all turned the same way so that the non-zero rule
// joins them: a quad per segment, the joins (miter within the limit, else bevel; or round) and
// the caps of open subpaths (square or round; butt adds nothing).
void StrokePieces(const Subpath& path, const Style& style, std::vector<Contour>& out) {
    const double h = style.strokeWidth * 0.5;
    std::vector<Point> p;
    for (const Point& q : path.points) {
        if (p.empty() || q.x != p.back().x || q.y != p.back().y) p.push_back(q);
    }
    if (path.closed && p.size() > 2 && p.front().x == p.back().x && p.front().y == p.back().y)
        p.pop_back();
    if (p.size() < 2 || h <= 0.0) return;
    const std::size_t n = p.size();
    const bool closed = path.closed && n > 2;
    const std::size_t segments = closed ? n : n - 1;
    const auto direction = [&](std::size_t i) {
        const Point& a = p[i % n];
        const Point& b = p[(i + 1) % n];
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        return Point{(b.x - a.x) / l, (b.y - a.y) / l};
    };
    const auto add = [&](Contour piece) {
        const double area = SignedArea(piece);
        if (area == 0.0) return;
        if (area > 0.0) std::reverse(piece.begin(), piece.end());
        out.push_back(std::move(piece));
    };
    const auto disc = [&](Point c) {
        Contour piece;
        for (int i = 0; i < 24; ++i) {
            const double a = 2 * kPi * i / 24;
            piece.push_back({c.x + h * std::cos(a), c.y + h * std::sin(a)});
        }
        add(std::move(piece));
    };
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = p[i], b = p[(i + 1) % n], d = direction(i);
        const Point o{-d.y * h, d.x * h};
        add({{a.x + o.x, a.y + o.y},
             {b.x + o.x, b.y + o.y},
             {b.x - o.x, b.y - o.y},
             {a.x - o.x, a.y - o.y}});
    }
    for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
        const Point v = p[i], d1 = direction(i + n - 1), d2 = direction(i);
        const double cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
        if (std::fabs(cross) < 1e-12 && dot > 0.0) continue;
        // The outer side is the one the path turns away from.
        const double s = cross > 0.0 ? -h : h;
        const Point n1{-d1.y, d1.x}, n2{-d2.y, d2.x};
        const Point o1{v.x + s * n1.x, v.y + s * n1.y}, o2{v.x + s * n2.x, v.y + s * n2.y};
        if (style.join == Style::Round) {
            // The slice of the disc around the joint between the two outer corners.
            const double from = std::atan2(o1.y - v.y, o1.x - v.x);
            double turn = std::atan2(o2.y - v.y, o2.x - v.x) - from;
            if (turn > kPi) turn -= 2 * kPi;
            if (turn < -kPi) turn += 2 * kPi;
            const int steps = std::max(1, int(std::ceil(std::fabs(turn) / (2 * kPi / 24))));
            Contour slice{v};
            for (int k = 0; k <= steps; ++k) {
                const double a = from + turn * k / steps;
                slice.push_back({v.x + h * std::cos(a), v.y + h * std::sin(a)});
            }
            add(std::move(slice));
            continue;
        }
        if (style.join == Style::Miter && 1.0 + dot > 1e-12 &&
            std::sqrt(2.0 / (1.0 + dot)) <= style.miterLimit) {
            const Point m{v.x + s * (n1.x + n2.x) / (1.0 + dot),
                          v.y + s * (n1.y + n2.y) / (1.0 + dot)};
            add({v, o1, m, o2});
        } else {
            add({v, o1, o2});
        }
    }
    if (!closed) {
        const Point d0 = direction(0), dn = direction(n - 2);
        if (style.cap == Style::RoundCap) {
            disc(p.front());
            disc(p.back());
        } else if (style.cap == Style::Square) {
            for (const auto& [end, d] :
                 {std::pair{p.front(), Point{-d0.x, -d0.y}}, std::pair{p.back(), dn}}) {
                const Point o{-d.y * h, d.x * h}, e{end.x + d.x * h, end.y + d.y * h};
                add({{end.x + o.x, end.y + o.y},
                     {e.x + o.x, e.y + o.y},
                     {e.x - o.x, e.y - o.y},
                     {end.x - o.x, end.y - o.y}});
            }
        }
    }
}

// Elements whose content draws nothing by itself.
bool IsContainerOfDefinitions(const char* name) {
    for (const char* skipped :
         {"defs", "clipPath", "mask", "symbol", "marker", "pattern", "linearGradient",
          "radialGradient", "filter", "title", "desc", "metadata", "style", "script"}) {
        if (std::strcmp(name, skipped) == 0) return true;
    }
    return false;
}

// The fill of a document: contours, each in a layer with its own rule (every filled element
// and every stroke is a layer; the document covers what any layer covers).
struct Layers {
    std::vector<Contour> contours;
    std::vector<std::uint32_t> layerOf;
    std::vector<std::uint8_t> evenOdd;
    void add(std::vector<Contour>& pieces, bool rule) {
        if (pieces.empty()) return;
        for (Contour& c : pieces) {
            contours.push_back(std::move(c));
            layerOf.push_back(static_cast<std::uint32_t>(evenOdd.size()));
        }
        evenOdd.push_back(rule);
        pieces.clear();
    }
};

// Walks the elements with the style and transform they inherit.
void Collect(const tinyxml2::XMLElement* e, const Style& parentStyle, const Matrix& parentMatrix,
             Layers& out) {
    for (; e; e = e->NextSiblingElement()) {
        const char* name = e->Name();
        if (IsContainerOfDefinitions(name)) continue;
        const Style style = ElementStyle(e, parentStyle);
        if (!style.visible) continue;
        const Matrix matrix = parentMatrix * ParseTransform(e->Attribute("transform"));
        if (std::strcmp(name, "g") == 0 || std::strcmp(name, "a") == 0) {
            Collect(e->FirstChildElement(), style, matrix, out);
            continue;
        }
        std::vector<Subpath> paths;
        if (std::strcmp(name, "path") == 0) {
            if (const char* d = e->Attribute("d")) ParsePathData(d, paths);
        } else if (std::strcmp(name, "rect") == 0) {
            const double x = Attribute(e, "x"), y = Attribute(e, "y");
            const double w = Attribute(e, "width"), h = Attribute(e, "height");
            // Rounded corners: a radius given alone serves both axes; each is at most half the side.
            double rx = Attribute(e, "rx", -1.0), ry = Attribute(e, "ry", -1.0);
            if (rx < 0.0) rx = ry;
            if (ry < 0.0) ry = rx;
            rx = std::clamp(rx, 0.0, w * 0.5);
            ry = std::clamp(ry, 0.0, h * 0.5);
            if (w > 0.0 && h > 0.0 && (rx == 0.0 || ry == 0.0)) {
                paths.push_back({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true});
            } else if (w > 0.0 && h > 0.0) {
                Subpath round{{}, true};
                const Point centres[4] = {{x + w - rx, y + ry},
                                          {x + w - rx, y + h - ry},
                                          {x + rx, y + h - ry},
                                          {x + rx, y + ry}};
                for (int corner = 0; corner < 4; ++corner) {
                    for (int k = 0; k <= 8; ++k) {
                        const double a = kPi * (corner - 1) * 0.5 + kPi * 0.5 * k / 8;
                        round.points.push_back({centres[corner].x + rx * std::cos(a),
                                                centres[corner].y + ry * std::sin(a)});
                    }
                }
                paths.push_back(std::move(round));
            }
        } else if (std::strcmp(name, "circle") == 0) {
            const double r = Attribute(e, "r");
            paths.push_back(Ellipse(Attribute(e, "cx"), Attribute(e, "cy"), r, r));
        } else if (std::strcmp(name, "ellipse") == 0) {
            paths.push_back(Ellipse(Attribute(e, "cx"), Attribute(e, "cy"), Attribute(e, "rx"),
                                    Attribute(e, "ry")));
        } else if (std::strcmp(name, "line") == 0) {
            paths.push_back({{{Attribute(e, "x1"), Attribute(e, "y1")},
                              {Attribute(e, "x2"), Attribute(e, "y2")}},
                             false});
        } else if (std::strcmp(name, "polygon") == 0 || std::strcmp(name, "polyline") == 0) {
            Numbers n{e->Attribute("points") ? e->Attribute("points") : ""};
            Subpath path{{}, std::strcmp(name, "polygon") == 0};
            double x, y;
            while (n.next(x) && n.next(y)) path.points.push_back({x, y});
            paths.push_back(std::move(path));
        }
        std::vector<Contour> pieces;
        if (style.fill) {
            // A filled line has no area: only subpaths of three points or more are filled.
            for (const Subpath& path : paths) {
                if (path.points.size() < 3) continue;
                pieces.push_back(path.points);
            }
            for (Contour& c : pieces) {
                for (Point& q : c) q = matrix.apply(q);
            }
            out.add(pieces, style.evenOdd);
        }
        if (style.stroke && style.strokeWidth > 0.0) {
            for (const Subpath& path : paths) StrokePieces(path, style, pieces);
            for (Contour& c : pieces) {
                for (Point& q : c) q = matrix.apply(q);
            }
            out.add(pieces, false);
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
        if (n.next(v[0]) && n.next(v[1]) && n.next(v[2]) && n.next(v[3]) && v[2] > 0.0 &&
            v[3] > 0.0) {
            mViewX = v[0];
            mViewY = v[1];
            w = v[2];
            h = v[3];
        }
    }
    if (w <= 0.0 || h <= 0.0) return false;
    mViewWidth = w;
    mViewHeight = h;
    const Style style = ElementStyle(root, Style{});
    Layers layers;
    if (style.visible) Collect(root->FirstChildElement(), style, Matrix{}, layers);
    mContours = std::move(layers.contours);
    mContourLayer = std::move(layers.layerOf);
    mLayerEvenOdd = std::move(layers.evenOdd);
    if (mContours.empty()) {
        *this = SvgShape{};
        return false;
    }
    indexBands();
    return true;
}

void SvgShape::indexBands() {
    std::size_t edges = 0;
    double top = mContours[0][0].y, bottom = top;
    for (const Contour& c : mContours) {
        edges += c.size();
        for (const Point& p : c) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    // About eight edges a band, within 1,024 bands and four million entries.
    const std::size_t count = std::clamp<std::size_t>(
            std::min(edges / 8, 4000000 / std::max<std::size_t>(edges, 1)), 1, 1024);
    mBandTop = top;
    mBandHeight = bottom > top ? (bottom - top) / double(count) : 1.0;
    mBands.assign(count, {});
    const auto band = [&](double y) {
        return static_cast<std::size_t>(
                std::clamp((y - mBandTop) / mBandHeight, 0.0, double(count - 1)));
    };
    for (std::size_t k = 0; k < mContours.size(); ++k) {
        const Contour& c = mContours[k];
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            const std::size_t from = band(std::min(c[i].y, c[j].y)),
                              to = band(std::max(c[i].y, c[j].y));
            for (std::size_t b = from; b <= to; ++b) {
                mBands[b].push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i)});
            }
        }
    }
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
    if (mBands.empty() || y < mBandTop || y > mBandTop + mBandHeight * double(mBands.size()))
        return false;
    // Only the edges of the band of y can cross the line through the point.
    const auto b = static_cast<std::size_t>(
            std::clamp((y - mBandTop) / mBandHeight, 0.0, double(mBands.size() - 1)));
    thread_local std::vector<int> winding;
    winding.assign(mLayerEvenOdd.size(), 0);
    for (const BandEdge& e : mBands[b]) {
        const Contour& c = mContours[e.contour];
        const Point& a = c[e.index == 0 ? c.size() - 1 : e.index - 1];
        const Point& p = c[e.index];
        int& w = winding[mContourLayer[e.contour]];
        if (a.y <= y) {
            if (p.y > y && (p.x - a.x) * (y - a.y) - (x - a.x) * (p.y - a.y) > 0) ++w;
        } else if (p.y <= y && (p.x - a.x) * (y - a.y) - (x - a.x) * (p.y - a.y) < 0) {
            --w;
        }
    }
    for (std::size_t l = 0; l < winding.size(); ++l) {
        if (mLayerEvenOdd[l] ? (winding[l] & 1) != 0 : winding[l] != 0) return true;
    }
    return false;
}

void SvgShape::spans(double y, std::vector<std::pair<double, double>>& out) const {
    out.clear();
    struct Crossing {
        double x;
        int direction;
        std::uint32_t layer;
        bool operator<(const Crossing& o) const { return x < o.x; }
    };
    thread_local std::vector<Crossing> crossings;
    thread_local std::vector<int> winding;
    crossings.clear();
    for (std::size_t k = 0; k < mContours.size(); ++k) {
        const Contour& c = mContours[k];
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            const Point& a = c[j];
            const Point& b = c[i];
            if ((a.y <= y) == (b.y <= y)) continue;
            crossings.push_back({a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), b.y > a.y ? 1 : -1,
                                 mContourLayer[k]});
        }
    }
    std::sort(crossings.begin(), crossings.end());
    winding.assign(mLayerEvenOdd.size(), 0);
    int covering = 0; // layers that cover the line here
    double start = 0.0;
    for (const Crossing& c : crossings) {
        int& w = winding[c.layer];
        const bool evenOdd = mLayerEvenOdd[c.layer] != 0;
        const bool before = evenOdd ? (w & 1) != 0 : w != 0;
        w += c.direction;
        const bool after = evenOdd ? (w & 1) != 0 : w != 0;
        if (before == after) continue;
        if (after && covering++ == 0) start = c.x;
        if (!after && --covering == 0 && c.x > start) out.emplace_back(start, c.x);
    }
}

std::vector<std::uint8_t> SvgShape::coverage(int width, int height, double scale, double tx,
                                             double ty) const {
    std::vector<std::uint8_t> out(std::size_t(std::max(width, 0)) * std::max(height, 0), 0);
    if (width <= 0 || height <= 0 || scale <= 0.0) return out;
    constexpr int kSub = 4;
    std::vector<std::pair<double, double>> inside;
    std::vector<int> counts(std::size_t(width), 0);
    for (int py = 0; py < height; ++py) {
        std::fill(counts.begin(), counts.end(), 0);
        for (int sy = 0; sy < kSub; ++sy) {
            spans((py + (sy + 0.5) / kSub - ty) / scale + mViewY, inside);
            for (const auto& [x0, x1] : inside) {
                // Sub-samples at x = px + (sx + 0.5) / kSub inside [from, to).
                const double from = std::clamp((x0 - mViewX) * scale + tx, -1.0, width + 1.0);
                const double to = std::clamp((x1 - mViewX) * scale + tx, -1.0, width + 1.0);
                const int first = std::max(0, int(std::ceil(from * kSub - 0.5)));
                const int last = std::min(width * kSub, int(std::ceil(to * kSub - 0.5)));
                for (int s = first; s < last; ++s) ++counts[std::size_t(s / kSub)];
            }
        }
        for (int px = 0; px < width; ++px) {
            out[std::size_t(py) * width + px] =
                    static_cast<std::uint8_t>((counts[std::size_t(px)] * 255 + 8) / 16);
        }
    }
    return out;
}

} // namespace Tarn::Carto
