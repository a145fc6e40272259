#include "Tarn/Carto/SvgShape.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Core/Logger.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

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
    // The endpoint form of an elliptical arc, turned into its centre form. False, drawing
    // nothing, when that form is not finite (ends and radii far beyond any drawing overflow).
    bool arc(Point p0, double rx, double ry, double angle, bool large, bool sweep, Point p1) {
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0.0 || ry == 0.0 || (p0.x == p1.x && p0.y == p1.y)) {
            line(p1);
            return true;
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
        for (double v : {rx, ry, cx, cy, a0, da}) {
            if (!std::isfinite(v)) return false;
        }
        const int steps = std::max(4, int(std::ceil(std::fabs(da) / (kPi / 16))));
        for (int i = 1; i <= steps; ++i) {
            const double a = a0 + da * i / steps;
            const double ex = rx * std::cos(a), ey = ry * std::sin(a);
            line(i == steps ? p1 : Point{c * ex - s * ey + cx, s * ex + c * ey + cy});
        }
        return true;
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
            ok = ok &&
                 path.arc(cur, a[0], a[1], a[2], a[3] != 0.0, a[4] != 0.0, {ox + a[5], oy + a[6]});
            if (!ok) break;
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
    std::string fillPaint = "black";
    bool evenOdd = false;
    bool stroke = false;
    std::string strokePaint;
    double strokeWidth = 1.0;
    enum Join { Miter, Round, Bevel } join = Miter;
    enum Cap { Butt, RoundCap, Square } cap = Butt;
    double miterLimit = 4.0;
    std::vector<double> dashes;
    double dashOffset = 0.0;
    std::string color = "black"; // currentColor
    double fillOpacity = 1.0, strokeOpacity = 1.0;
    // Not inherited in SVG; carried into the children of the element that sets them, whose
    // layers they then apply to one by one.
    double opacity = 1.0;
    std::string clipPath, mask;
};

std::string Trimmed(std::string text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && space(text[i])) ++i;
    return text.substr(i);
}

// The id of a "url(#id)" reference, or of "#id"; empty otherwise.
std::string ReferencedId(const std::string& value) {
    std::string v = Trimmed(value);
    if (v.rfind("url(", 0) == 0) {
        const std::size_t close = v.find(')');
        v = Trimmed(v.substr(4, close == std::string::npos ? std::string::npos : close - 4));
        if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"')) v = v.substr(1, v.size() - 2);
    }
    return v.size() > 1 && v[0] == '#' ? v.substr(1) : std::string();
}

void ApplyProperty(Style& style, const std::string& name, const std::string& value) {
    const auto number = [&](double fallback) {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || !std::isfinite(v)) return fallback;
        return *end == '%' ? v / 100.0 : v;
    };
    if (value == "inherit") return;
    if (name == "fill") {
        style.fill = value != "none" && value != "transparent";
        if (style.fill) style.fillPaint = value;
    } else if (name == "fill-rule") {
        style.evenOdd = value == "evenodd";
    } else if (name == "stroke") {
        style.stroke = value != "none" && value != "transparent";
        if (style.stroke) style.strokePaint = value;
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
    } else if (name == "stroke-dasharray") {
        style.dashes.clear();
        Numbers n{value.c_str()};
        double v;
        bool valid = true;
        while (n.next(v)) {
            valid = valid && v >= 0.0;
            style.dashes.push_back(v);
        }
        double total = 0.0;
        for (double d : style.dashes) total += d;
        // "none", a negative length or nothing to draw: a solid line.
        if (!valid || total <= 0.0) style.dashes.clear();
        // An odd list is repeated to make an even one.
        if (style.dashes.size() % 2 == 1) {
            const std::size_t count = style.dashes.size();
            for (std::size_t i = 0; i < count; ++i) style.dashes.push_back(style.dashes[i]);
        }
    } else if (name == "stroke-dashoffset") {
        style.dashOffset = number(0.0);
    } else if (name == "color") {
        style.color = value;
    } else if (name == "fill-opacity") {
        style.fillOpacity = std::clamp(number(1.0), 0.0, 1.0);
    } else if (name == "stroke-opacity") {
        style.strokeOpacity = std::clamp(number(1.0), 0.0, 1.0);
    } else if (name == "opacity") {
        style.opacity *= std::clamp(number(1.0), 0.0, 1.0);
    } else if (name == "clip-path") {
        style.clipPath = ReferencedId(value);
    } else if (name == "mask") {
        style.mask = ReferencedId(value);
    } else if (name == "display") {
        if (value == "none") style.visible = false;
    } else if (name == "visibility") {
        if (value == "hidden" || value == "collapse") style.visible = false;
    }
}

// The declarations of a style attribute or a rule: "name: value; ...".
void ApplyDeclarations(Style& style, const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string declaration = text.substr(start, end - start);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string::npos) {
            std::string value = Trimmed(declaration.substr(colon + 1));
            const std::size_t important = value.find("!important");
            if (important != std::string::npos) value = Trimmed(value.substr(0, important));
            ApplyProperty(style, Trimmed(declaration.substr(0, colon)), value);
        }
        start = end + 1;
    }
}

// One rule of a <style> sheet with a simple selector: an element name, classes and an id, each
// optional ("path", ".a", "#b", "circle.a.b"). Selectors with combinators are not read.
struct CssRule {
    std::string element, id;
    std::vector<std::string> classes;
    int specificity = 0;
    std::size_t order = 0;
    std::string declarations;
    bool matches(const tinyxml2::XMLElement* e) const {
        if (!element.empty() && element != "*" && element != e->Name()) return false;
        if (!id.empty() && (!e->Attribute("id") || id != e->Attribute("id"))) return false;
        if (!classes.empty()) {
            const char* attribute = e->Attribute("class");
            if (!attribute) return false;
            std::vector<std::string> own;
            std::string word;
            for (const char* c = attribute;; ++c) {
                if (*c == 0 || std::isspace(static_cast<unsigned char>(*c))) {
                    if (!word.empty()) own.push_back(word);
                    word.clear();
                    if (*c == 0) break;
                } else {
                    word += *c;
                }
            }
            for (const std::string& c : classes)
                if (std::find(own.begin(), own.end(), c) == own.end()) return false;
        }
        return true;
    }
};

void ParseStyleSheet(std::string text, std::vector<CssRule>& rules) {
    // Comments out first.
    for (std::size_t open; (open = text.find("/*")) != std::string::npos;) {
        const std::size_t close = text.find("*/", open + 2);
        text.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find('{', at);
        if (open == std::string::npos) return;
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) return;
        const std::string selectors = text.substr(at, open - at);
        const std::string declarations = text.substr(open + 1, close - open - 1);
        at = close + 1;
        std::size_t start = 0;
        while (start <= selectors.size()) {
            std::size_t comma = selectors.find(',', start);
            if (comma == std::string::npos) comma = selectors.size();
            const std::string selector = Trimmed(selectors.substr(start, comma - start));
            start = comma + 1;
            if (selector.empty() || selector.find_first_of(" >+~[:@") != std::string::npos)
                continue;
            CssRule rule;
            rule.declarations = declarations;
            rule.order = rules.size();
            std::size_t i = 0;
            while (i < selector.size() && selector[i] != '.' && selector[i] != '#') ++i;
            rule.element = selector.substr(0, i);
            if (!rule.element.empty() && rule.element != "*") rule.specificity += 1;
            while (i < selector.size()) {
                const char kind = selector[i++];
                const std::size_t from = i;
                while (i < selector.size() && selector[i] != '.' && selector[i] != '#') ++i;
                const std::string name = selector.substr(from, i - from);
                if (kind == '.') {
                    rule.classes.push_back(name);
                    rule.specificity += 10;
                } else {
                    rule.id = name;
                    rule.specificity += 100;
                }
            }
            rules.push_back(std::move(rule));
        }
    }
}

constexpr const char* kPresentationAttributes[] = {"fill",
                                                   "fill-rule",
                                                   "stroke",
                                                   "stroke-width",
                                                   "stroke-linejoin",
                                                   "stroke-linecap",
                                                   "stroke-miterlimit",
                                                   "stroke-dasharray",
                                                   "stroke-dashoffset",
                                                   "color",
                                                   "fill-opacity",
                                                   "stroke-opacity",
                                                   "opacity",
                                                   "clip-path",
                                                   "mask",
                                                   "display",
                                                   "visibility"};

// The element's own properties over the inherited ones: presentation attributes, then the
// rules of the style sheets that match it (by specificity, then order), then the declarations
// of its style attribute. Opacity, clip path and mask start over for every element and are
// then combined with the ancestors'.
Style ElementStyle(const tinyxml2::XMLElement* e, Style style, const std::vector<CssRule>& rules) {
    const double inheritedOpacity = style.opacity;
    const std::string inheritedClip = style.clipPath, inheritedMask = style.mask;
    style.opacity = 1.0;
    style.clipPath.clear();
    style.mask.clear();
    for (const char* name : kPresentationAttributes) {
        if (const char* v = e->Attribute(name)) ApplyProperty(style, name, Trimmed(v));
    }
    std::vector<const CssRule*> matched;
    for (const CssRule& rule : rules)
        if (rule.matches(e)) matched.push_back(&rule);
    std::stable_sort(matched.begin(), matched.end(), [](const CssRule* a, const CssRule* b) {
        return a->specificity < b->specificity;
    });
    for (const CssRule* rule : matched) ApplyDeclarations(style, rule->declarations);
    if (const char* css = e->Attribute("style")) ApplyDeclarations(style, css);
    style.opacity *= inheritedOpacity;
    if (style.clipPath.empty()) style.clipPath = inheritedClip;
    if (style.mask.empty()) style.mask = inheritedMask;
    return style;
}

// "#rgb", "#rrggbb", "rgb(r, g, b)" (numbers or percentages) and the basic colour names; false
// for anything else.
bool ParseColour(const std::string& text, float rgba[4]) {
    const std::string v = Trimmed(text);
    rgba[3] = 1.0f;
    if (!v.empty() && v[0] == '#') {
        const auto hex = [&](std::size_t i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(v[i])));
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        for (std::size_t i = 1; i < v.size(); ++i)
            if (hex(i) < 0) return false;
        if (v.size() == 4) {
            for (int k = 0; k < 3; ++k) rgba[k] = float(hex(1 + k) * 17) / 255.0f;
            return true;
        }
        if (v.size() == 7) {
            for (int k = 0; k < 3; ++k)
                rgba[k] = float(hex(1 + 2 * k) * 16 + hex(2 + 2 * k)) / 255.0f;
            return true;
        }
        return false;
    }
    if (v.rfind("rgb(", 0) == 0 || v.rfind("rgba(", 0) == 0) {
        const char* p = v.c_str() + v.find('(') + 1;
        for (int k = 0; k < 4; ++k) {
            while (*p == ' ' || *p == ',') ++p;
            char* end = nullptr;
            const double n = std::strtod(p, &end);
            if (end == p) {
                if (k == 3) break;
                return false;
            }
            const bool percent = *end == '%';
            rgba[k] = float(std::clamp(k == 3 ? (percent ? n / 100.0 : n)
                                              : (percent ? n / 100.0 : n / 255.0),
                                       0.0, 1.0));
            p = end + (percent ? 1 : 0);
        }
        return true;
    }
    static const struct {
        const char* name;
        std::uint8_t r, g, b;
    } kNames[] = {{"black", 0, 0, 0},        {"white", 255, 255, 255}, {"red", 255, 0, 0},
                  {"green", 0, 128, 0},      {"blue", 0, 0, 255},      {"yellow", 255, 255, 0},
                  {"orange", 255, 165, 0},   {"gray", 128, 128, 128},  {"grey", 128, 128, 128},
                  {"silver", 192, 192, 192}, {"maroon", 128, 0, 0},    {"purple", 128, 0, 128},
                  {"fuchsia", 255, 0, 255},  {"magenta", 255, 0, 255}, {"lime", 0, 255, 0},
                  {"olive", 128, 128, 0},    {"navy", 0, 0, 128},      {"teal", 0, 128, 128},
                  {"aqua", 0, 255, 255},     {"cyan", 0, 255, 255}};
    std::string lower = v;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& n : kNames) {
        if (lower == n.name) {
            rgba[0] = n.r / 255.0f;
            rgba[1] = n.g / 255.0f;
            rgba[2] = n.b / 255.0f;
            return true;
        }
    }
    return false;
}

double SignedArea(const Contour& c) {
    double area = 0.0;
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
        area += c[j].x * c[i].y - c[i].x * c[j].y;
    return area * 0.5;
}

// 1 or -1 when every corner of a contour turns the one way (by the sign of the cross product),
// with its area of that sign; 0 when it turns both ways or has no area. Such a contour winds
// around every point not on it in that sense or not at all.
int ConvexTurn(const Contour& c) {
    const std::size_t n = c.size();
    if (n < 3) return 0;
    int turn = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % n];
        const Point& d = c[(i + 2) % n];
        const double cross = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
        const int t = cross > 0.0 ? 1 : cross < 0.0 ? -1 : 0;
        if (t == 0) continue;
        if (turn != 0 && t != turn) return 0;
        turn = t;
    }
    const double area = SignedArea(c);
    return (area > 0.0 && turn > 0) || (area < 0.0 && turn < 0) ? turn : 0;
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

// The length of a subpath (closed ones back to their start).
double PathLength(const Subpath& path) {
    double total = 0.0;
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        total += std::hypot(path.points[i].x - path.points[i - 1].x,
                            path.points[i].y - path.points[i - 1].y);
    }
    if (path.closed && path.points.size() > 1) {
        total += std::hypot(path.points.front().x - path.points.back().x,
                            path.points.front().y - path.points.back().y);
    }
    return total;
}

// How many dashes and gaps a dash pattern cuts a subpath into (infinite when the length is not
// finite).
double DashPieces(const Subpath& path, const std::vector<double>& dashes) {
    double period = 0.0;
    for (double d : dashes) period += d;
    const double total = PathLength(path);
    if (!std::isfinite(total)) return HUGE_VAL;
    return total / period * double(dashes.size());
}

// The dashes of a subpath: open runs of the dash lengths, skipping the gaps, from the offset on.
std::vector<Subpath> Dashed(const Subpath& path, const std::vector<double>& dashes, double offset) {
    std::vector<Subpath> out;
    Contour points = path.points;
    if (path.closed && points.size() > 1) points.push_back(points.front());
    if (points.size() < 2) return out;
    double period = 0.0;
    for (double d : dashes) period += d;
    double phase = std::fmod(offset, period);
    if (phase < 0.0) phase += period;
    std::size_t index = 0;
    while (phase >= dashes[index]) {
        phase -= dashes[index];
        index = (index + 1) % dashes.size();
    }
    double left = dashes[index] - phase; // of the current dash or gap
    bool on = index % 2 == 0;
    Subpath current{{}, false};
    if (on) current.points.push_back(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) {
        Point a = points[i - 1];
        const Point b = points[i];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        while (length > left) {
            const double t = left / length;
            const Point cut{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            if (on) {
                current.points.push_back(cut);
                if (current.points.size() > 1) out.push_back(std::move(current));
                current = Subpath{{}, false};
            } else {
                current.points.push_back(cut);
            }
            on = !on;
            length -= left;
            a = cut;
            index = (index + 1) % dashes.size();
            left = dashes[index];
        }
        left -= length;
        if (on) current.points.push_back(b);
    }
    if (on && current.points.size() > 1) out.push_back(std::move(current));
    return out;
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

const char* Href(const tinyxml2::XMLElement* e) {
    const char* href = e->Attribute("href");
    return href ? href : e->Attribute("xlink:href");
}

// The subpaths of a basic element, in its own user units.
void ElementPaths(const tinyxml2::XMLElement* e, std::vector<Subpath>& paths) {
    const char* name = e->Name();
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
        if (r > 0.0) paths.push_back(Ellipse(Attribute(e, "cx"), Attribute(e, "cy"), r, r));
    } else if (std::strcmp(name, "ellipse") == 0) {
        const double rx = Attribute(e, "rx"), ry = Attribute(e, "ry");
        if (rx > 0.0 && ry > 0.0)
            paths.push_back(Ellipse(Attribute(e, "cx"), Attribute(e, "cy"), rx, ry));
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
}

// A length of a viewport: a number (in the units Length reads) or a percentage of `whole`, the
// viewport it sits in; `whole` when not given. 0 for a length of zero or less.
double ViewportLength(const char* text, double whole) {
    if (!text) return whole;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v)) return whole;
    if (v <= 0.0) return 0.0;
    return *end == '%' ? v / 100.0 * whole : Length(text, whole);
}

// The map of an element's view box onto the viewport (x, y, width, height), as its
// "preserveAspectRatio" asks ("xMidYMid meet" when not given): the box scaled to fit ("meet")
// or to fill ("slice") and aligned at its minimum, middle or maximum on each axis, or stretched
// ("none"). False when the element has no usable view box; `box` then stays as it was.
bool ViewBoxMatrix(const tinyxml2::XMLElement* e, double x, double y, double width, double height,
                   Matrix& out, double box[2]) {
    const char* text = e->Attribute("viewBox");
    if (!text) return false;
    Numbers n{text};
    double v[4];
    if (!(n.next(v[0]) && n.next(v[1]) && n.next(v[2]) && n.next(v[3])) || v[2] <= 0.0 ||
        v[3] <= 0.0) {
        return false;
    }
    double sx = width / v[2], sy = height / v[3];
    double alignX = 0.5, alignY = 0.5;
    bool slice = false, stretch = false;
    if (const char* ratio = e->Attribute("preserveAspectRatio")) {
        const std::string value = Trimmed(ratio);
        stretch = value.rfind("none", 0) == 0;
        slice = value.find("slice") != std::string::npos;
        if (value.rfind("xMin", 0) == 0) alignX = 0.0;
        if (value.rfind("xMax", 0) == 0) alignX = 1.0;
        if (value.find("YMin") != std::string::npos) alignY = 0.0;
        if (value.find("YMax") != std::string::npos) alignY = 1.0;
    }
    if (!stretch) sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
    out = {sx,
           0,
           0,
           sy,
           x - v[0] * sx + alignX * (width - v[2] * sx),
           y - v[1] * sy + alignY * (height - v[3] * sy)};
    box[0] = v[2];
    box[1] = v[3];
    return true;
}

Matrix Inverse(const Matrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    if (std::abs(det) < 1e-300) return {0, 0, 0, 0, 0, 0};
    const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
    return {a, b, c, d, -(a * m.e + c * m.f), -(b * m.e + d * m.f)};
}

} // namespace

// Reads a document into a shape: the id index and style sheets of the whole document, and the
// layers, clip paths and masks of what it draws.
struct SvgShapeReader {
    std::unordered_map<std::string, const tinyxml2::XMLElement*> ids;
    std::vector<CssRule> rules;
    SvgShape& shape;
    std::unordered_map<std::string, std::int32_t> clips, masks;
    int depth = 0;
    // What the document has drawn so far (elements visited and points made, across the clip
    // paths and masks it reads too): a few references that each use the one before several
    // times multiply into millions of elements, which are not drawn.
    std::size_t ownWork = 0;
    std::size_t* work = &ownWork;
    static constexpr std::size_t kMaxWork = 1000000;
    static constexpr std::size_t kLayerWork = 64;
    bool overBudget() const { return *work > kMaxWork; }
    // The dashes and gaps the document's dash patterns have cut its strokes into so far (across
    // its clip paths and masks too), and whether a stroke was drawn solid for going past them:
    // an icon shows a few hundred dashes at most, and a pattern finer than it can show (a
    // hundredth of a unit along thousands) would make a contour of every dash.
    std::size_t ownDashPieces = 0;
    std::size_t* dashPieces = &ownDashPieces;
    bool ownSolidDashes = false;
    bool* solidDashes = &ownSolidDashes;
    static constexpr std::size_t kMaxDashPieces = 16384;
    // The size of the viewport being drawn into, for the lengths of nested viewports.
    double viewport[2];

    explicit SvgShapeReader(SvgShape& target)
        : shape(target), viewport{target.mViewWidth, target.mViewHeight} {}

    void index(const tinyxml2::XMLElement* e) {
        for (; e; e = e->NextSiblingElement()) {
            if (const char* id = e->Attribute("id")) ids.emplace(id, e);
            if (std::strcmp(e->Name(), "style") == 0 && e->GetText())
                ParseStyleSheet(e->GetText(), rules);
            index(e->FirstChildElement());
        }
    }

    const tinyxml2::XMLElement* byId(const std::string& id) const {
        const auto found = ids.find(id);
        return found == ids.end() ? nullptr : found->second;
    }

    void addLayer(std::vector<Contour>& pieces, bool evenOdd, SvgShape::Paint paint) {
        if (pieces.empty()) return;
        // A layer costs a pass over the picture when painted: it counts as many points.
        *work += kLayerWork;
        for (const Contour& c : pieces) *work += c.size();
        if (overBudget()) {
            pieces.clear();
            return;
        }
        for (Contour& c : pieces) {
            shape.mContours.push_back(std::move(c));
            shape.mContourLayer.push_back(static_cast<std::uint32_t>(shape.mLayerEvenOdd.size()));
        }
        shape.mLayerEvenOdd.push_back(evenOdd);
        shape.mLayerPaint.push_back(std::move(paint));
        pieces.clear();
    }

    // The stops of a gradient, from its own children or those of the gradient it refers to.
    void gradientStops(const tinyxml2::XMLElement* g, std::vector<SvgShape::Paint::Stop>& stops,
                       int hops = 0) const {
        for (const tinyxml2::XMLElement* s = g->FirstChildElement("stop"); s;
             s = s->NextSiblingElement("stop")) {
            SvgShape::Paint::Stop stop{};
            const char* offset = s->Attribute("offset");
            double o = offset ? std::strtod(offset, nullptr) : 0.0;
            if (offset && std::strchr(offset, '%')) o /= 100.0;
            stop.offset = float(std::clamp(o, 0.0, 1.0));
            if (!stops.empty()) stop.offset = std::max(stop.offset, stops.back().offset);
            std::string colour = s->Attribute("stop-color") ? s->Attribute("stop-color") : "black";
            std::string opacity = s->Attribute("stop-opacity") ? s->Attribute("stop-opacity") : "1";
            if (const char* css = s->Attribute("style")) {
                const std::string text(css);
                for (const char* key : {"stop-color", "stop-opacity"}) {
                    const std::size_t at = text.find(key);
                    if (at == std::string::npos) continue;
                    const std::size_t colon = text.find(':', at);
                    const std::size_t end = text.find(';', colon);
                    const std::string value = Trimmed(text.substr(colon + 1, end - colon - 1));
                    (std::strcmp(key, "stop-color") == 0 ? colour : opacity) = value;
                }
            }
            if (!ParseColour(colour, stop.rgba)) stop.rgba[0] = stop.rgba[1] = stop.rgba[2] = 0.0f;
            stop.rgba[3] = float(std::clamp(std::strtod(opacity.c_str(), nullptr), 0.0, 1.0));
            stops.push_back(stop);
        }
        if (stops.empty() && hops < 8) {
            if (const char* href = Href(g)) {
                if (const tinyxml2::XMLElement* next = byId(ReferencedId(href)))
                    gradientStops(next, stops, hops + 1);
            }
        }
    }

    // A gradient attribute, looked up along the gradient's references.
    const char* gradientAttribute(const tinyxml2::XMLElement* g, const char* name) const {
        for (int hops = 0; g && hops < 8; ++hops) {
            if (const char* v = g->Attribute(name)) return v;
            const char* href = Href(g);
            g = href ? byId(ReferencedId(href)) : nullptr;
        }
        return nullptr;
    }

    double gradientNumber(const tinyxml2::XMLElement* g, const char* name, double fallback) const {
        const char* v = gradientAttribute(g, name);
        if (!v) return fallback;
        char* end = nullptr;
        const double n = std::strtod(v, &end);
        if (end == v) return fallback;
        return *end == '%' ? n / 100.0 : n;
    }

    // The paint of a fill or stroke value for contours of the element's user space (bounding
    // box `box`: x0, y0, x1, y1) drawn through `matrix`.
    SvgShape::Paint paint(const std::string& value, const Style& style, double opacity,
                          const Matrix& matrix, const double box[4]) const {
        SvgShape::Paint p;
        p.opacity = float(opacity * style.opacity);
        const std::string v = Trimmed(value);
        const std::string id = v.rfind("url(", 0) == 0 ? ReferencedId(v) : std::string();
        const tinyxml2::XMLElement* g = id.empty() ? nullptr : byId(id);
        if (g && (std::strcmp(g->Name(), "linearGradient") == 0 ||
                  std::strcmp(g->Name(), "radialGradient") == 0)) {
            gradientStops(g, p.stops);
            if (p.stops.empty()) {
                p.opacity = 0.0f;
                return p;
            }
            if (p.stops.size() == 1) {
                std::copy(p.stops[0].rgba, p.stops[0].rgba + 4, p.rgba);
                return p;
            }
            const bool linear = std::strcmp(g->Name(), "linearGradient") == 0;
            const char* units = gradientAttribute(g, "gradientUnits");
            const bool userSpace = units && std::strcmp(units, "userSpaceOnUse") == 0;
            p.kind = linear ? SvgShape::Paint::Linear : SvgShape::Paint::Radial;
            if (linear) {
                p.x1 = gradientNumber(g, "x1", 0.0);
                p.y1 = gradientNumber(g, "y1", 0.0);
                p.x2 = gradientNumber(g, "x2", 1.0);
                p.y2 = gradientNumber(g, "y2", 0.0);
            } else {
                p.x1 = gradientNumber(g, "cx", 0.5);
                p.y1 = gradientNumber(g, "cy", 0.5);
                p.x2 = gradientNumber(g, "r", 0.5);
            }
            // User units of the document -> the gradient's own space: undo the element's
            // transform, the bounding box (for box units) and the gradient's transform.
            Matrix toUser = matrix;
            if (!userSpace) {
                toUser = toUser * Matrix{box[2] - box[0], 0, 0, box[3] - box[1], box[0], box[1]};
            }
            toUser = toUser * ParseTransform(gradientAttribute(g, "gradientTransform"));
            const Matrix inverse = Inverse(toUser);
            const double m[6] = {inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f};
            std::copy(m, m + 6, p.toGradient);
            return p;
        }
        std::string colour = v;
        if (colour == "currentColor" || colour == "currentcolor") colour = style.color;
        // A reference that names no gradient: its fallback colour, else nothing.
        if (v.rfind("url(", 0) == 0) {
            const std::size_t close = colour.find(')');
            colour = close == std::string::npos ? "none" : Trimmed(colour.substr(close + 1));
        }
        if (!ParseColour(colour, p.rgba)) p.opacity = 0.0f;
        return p;
    }

    // The index of a clip path or mask made into a shape of its own, drawn through the matrix of
    // the element that uses it; -1 when the id names none.
    std::int32_t reference(const std::string& id, const Matrix& matrix, bool isMask) {
        if (id.empty() || depth > 8) return -1;
        const tinyxml2::XMLElement* e = byId(id);
        if (!e || std::strcmp(e->Name(), isMask ? "mask" : "clipPath") != 0) return -1;
        auto& cache = isMask ? masks : clips;
        const std::string key = id + "@" + std::to_string(matrix.a) + "," +
                                std::to_string(matrix.b) + "," + std::to_string(matrix.c) + "," +
                                std::to_string(matrix.d) + "," + std::to_string(matrix.e) + "," +
                                std::to_string(matrix.f);
        if (const auto found = cache.find(key); found != cache.end()) return found->second;
        // Each placement of a clip path or mask reads it again, with a copy of the document's ids.
        *work += ids.size() + rules.size();
        if (overBudget()) return -1;
        SvgShape part;
        part.mViewX = shape.mViewX;
        part.mViewY = shape.mViewY;
        part.mViewWidth = shape.mViewWidth;
        part.mViewHeight = shape.mViewHeight;
        SvgShapeReader reader(part);
        reader.ids = ids;
        reader.rules = rules;
        reader.depth = depth + 1;
        reader.work = work;
        reader.dashPieces = dashPieces;
        reader.solidDashes = solidDashes;
        Style base;
        base.clipPath = ReferencedId(e->Attribute("clip-path") ? e->Attribute("clip-path") : "");
        const Matrix inner = matrix * ParseTransform(e->Attribute("transform"));
        reader.collect(e->FirstChildElement(), base, inner);
        part.finish();
        auto& list = isMask ? shape.mMasks : shape.mClips;
        const std::int32_t index = static_cast<std::int32_t>(list.size());
        list.push_back(std::move(part));
        cache.emplace(key, index);
        return index;
    }

    // Walks the elements with the style and transform they inherit.
    void collect(const tinyxml2::XMLElement* e, const Style& parentStyle,
                 const Matrix& parentMatrix) {
        for (; e; e = e->NextSiblingElement()) {
            if (++*work > kMaxWork) return;
            const char* name = e->Name();
            if (IsContainerOfDefinitions(name)) continue;
            const Style style = ElementStyle(e, parentStyle, rules);
            if (!style.visible) continue;
            Matrix matrix = parentMatrix * ParseTransform(e->Attribute("transform"));
            if (std::strcmp(name, "g") == 0 || std::strcmp(name, "a") == 0) {
                collect(e->FirstChildElement(), style, matrix);
                continue;
            }
            if (std::strcmp(name, "svg") == 0) {
                collectViewport(e, style, matrix, e->Attribute("width"), e->Attribute("height"));
                continue;
            }
            if (std::strcmp(name, "use") == 0) {
                const char* href = Href(e);
                const tinyxml2::XMLElement* target = href ? byId(ReferencedId(href)) : nullptr;
                if (!target || depth > 8 || target == e) continue;
                matrix = matrix * Matrix{1, 0, 0, 1, Attribute(e, "x"), Attribute(e, "y")};
                ++depth;
                if (std::strcmp(target->Name(), "symbol") == 0 ||
                    std::strcmp(target->Name(), "svg") == 0) {
                    // Sized by the <use> (icon sprite sheets place their symbols so), else by
                    // the target itself.
                    const char* width = e->Attribute("width") ? e->Attribute("width")
                                                              : target->Attribute("width");
                    const char* height = e->Attribute("height") ? e->Attribute("height")
                                                                : target->Attribute("height");
                    const Style own = ElementStyle(target, style, rules);
                    if (own.visible) collectViewport(target, own, matrix, width, height);
                } else {
                    // The target alone, not its following siblings.
                    Style own = ElementStyle(target, style, rules);
                    if (own.visible)
                        collectOne(target, own,
                                   matrix * ParseTransform(target->Attribute("transform")));
                }
                --depth;
                continue;
            }
            collectOne(e, style, matrix);
        }
    }

    // The content of an element that makes a viewport (a nested <svg>, or a <symbol> or <svg>
    // placed by <use>): at the element's x and y, width by height (those of the viewport it sits
    // in when not given), with its view box fitted in; without one its content is only moved to
    // (x, y). A zero width or height draws nothing. The content is not clipped to the viewport.
    void collectViewport(const tinyxml2::XMLElement* e, const Style& style, const Matrix& matrix,
                         const char* widthText, const char* heightText) {
        const double width = ViewportLength(widthText, viewport[0]);
        const double height = ViewportLength(heightText, viewport[1]);
        if (width <= 0.0 || height <= 0.0) return;
        const double x = Attribute(e, "x"), y = Attribute(e, "y");
        const double outer[2] = {viewport[0], viewport[1]};
        double box[2] = {width, height};
        Matrix inner;
        if (!ViewBoxMatrix(e, x, y, width, height, inner, box)) inner = Matrix{1, 0, 0, 1, x, y};
        viewport[0] = box[0];
        viewport[1] = box[1];
        collect(e->FirstChildElement(), style, matrix * inner);
        viewport[0] = outer[0];
        viewport[1] = outer[1];
    }

    void collectOne(const tinyxml2::XMLElement* e, const Style& style, const Matrix& matrix) {
        const char* name = e->Name();
        if (std::strcmp(name, "g") == 0 || std::strcmp(name, "a") == 0) {
            collect(e->FirstChildElement(), style, matrix);
            return;
        }
        std::vector<Subpath> paths;
        ElementPaths(e, paths);
        if (paths.empty()) return;
        double box[4] = {1e300, 1e300, -1e300, -1e300};
        for (const Subpath& path : paths) {
            for (const Point& q : path.points) {
                box[0] = std::min(box[0], q.x);
                box[1] = std::min(box[1], q.y);
                box[2] = std::max(box[2], q.x);
                box[3] = std::max(box[3], q.y);
            }
        }
        const std::int32_t clip = reference(style.clipPath, matrix, false);
        const std::int32_t mask = reference(style.mask, matrix, true);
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
            SvgShape::Paint p = paint(style.fillPaint, style, style.fillOpacity, matrix, box);
            p.clip = clip;
            p.mask = mask;
            addLayer(pieces, style.evenOdd, std::move(p));
        }
        if (style.stroke && style.strokeWidth > 0.0) {
            for (const Subpath& path : paths) {
                if (style.dashes.empty()) {
                    StrokePieces(path, style, pieces);
                    continue;
                }
                const double count = DashPieces(path, style.dashes);
                if (!(count <= double(kMaxDashPieces - *dashPieces))) {
                    *solidDashes = true;
                    StrokePieces(path, style, pieces);
                    continue;
                }
                *dashPieces += static_cast<std::size_t>(count);
                for (const Subpath& dash : Dashed(path, style.dashes, style.dashOffset))
                    StrokePieces(dash, style, pieces);
            }
            for (Contour& c : pieces) {
                for (Point& q : c) q = matrix.apply(q);
            }
            SvgShape::Paint p = paint(style.strokePaint, style, style.strokeOpacity, matrix, box);
            p.clip = clip;
            p.mask = mask;
            addLayer(pieces, false, std::move(p));
        }
    }
};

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
    if (!std::isfinite(mViewX) || !std::isfinite(mViewY) || !(w >= kMinViewSize) ||
        !(h >= kMinViewSize) || !(w <= kMaxViewSize) || !(h <= kMaxViewSize)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "SvgShape::parse() -> the view box {} {} {} {} lies outside what an "
                               "icon can be drawn from, and the drawing is not drawn",
                               mViewX, mViewY, w, h);
        *this = SvgShape{};
        return false;
    }
    mViewWidth = w;
    mViewHeight = h;
    SvgShapeReader reader(*this);
    reader.index(root);
    const Style style = ElementStyle(root, Style{}, reader.rules);
    if (style.visible) reader.collect(root->FirstChildElement(), style, Matrix{});
    if (reader.overBudget()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "SvgShape::parse() -> the drawing repeats its elements past {} "
                               "elements and points, and is not drawn",
                               SvgShapeReader::kMaxWork);
        *this = SvgShape{};
        return false;
    }
    if (*reader.solidDashes) {
        Logger::Instance().Log(LogLevel::Warning,
                               "SvgShape::parse() -> the dash patterns cut the strokes into more "
                               "than {} dashes and gaps, and the strokes past them are drawn solid",
                               SvgShapeReader::kMaxDashPieces);
    }
    if (mContours.empty()) {
        *this = SvgShape{};
        return false;
    }
    if (const char* why = outOfRange()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "SvgShape::parse() -> {}, and the drawing is not drawn", why);
        *this = SvgShape{};
        return false;
    }
    finish();
    return true;
}

const char* SvgShape::outOfRange() const {
    // Every point within a million view sizes of the view box.
    const double reach = kMaxCoordinate * std::max(mViewWidth, mViewHeight);
    const double cx = mViewX + mViewWidth / 2.0, cy = mViewY + mViewHeight / 2.0;
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    bool first = true;
    for (const Contour& c : mContours) {
        for (const Point& p : c) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return "a coordinate is not finite";
            if (!(std::abs(p.x - cx) <= reach) || !(std::abs(p.y - cy) <= reach))
                return "a coordinate lies more than a million view sizes away";
            if (first) {
                left = right = p.x;
                top = bottom = p.y;
                first = false;
            }
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    // A drawing scaled down past a billionth of its view is nothing an icon shows, and its
    // extent is too small to index.
    const double least = kMinScale * std::max(mViewWidth, mViewHeight);
    const double width = right - left, height = bottom - top;
    if ((width > 0.0 && width < least) || (height > 0.0 && height < least))
        return "the drawing is scaled below a billionth of its view";
    return nullptr;
}

namespace {

/// The band of a height: the index of `offset` in bands of `height`, within [0, count - 1]; a
/// NaN (a height of no size, or a coordinate beyond any range) is the first band.
std::size_t BandIndex(double offset, double height, std::size_t count) {
    const double v = offset / height;
    if (!(v >= 0.0)) return 0;
    return v >= double(count - 1) ? count - 1 : static_cast<std::size_t>(v);
}

// What the edge from a to p adds to the winding number around (x, y): 1 when it crosses the
// line through the point upwards to the point's right, -1 downwards, else 0.
int WindingStep(const Point& a, const Point& p, double x, double y) {
    const double side = (p.x - a.x) * (y - a.y) - (x - a.x) * (p.y - a.y);
    if (a.y <= y) return p.y > y && side > 0 ? 1 : 0;
    return p.y <= y && side < 0 ? -1 : 0;
}

} // namespace

void SvgShape::finish() {
    if (!mContours.empty()) indexCells();
    // A layer is one way until one of its contours turns both ways or against another. The
    // turn of each contour of a one-way layer is kept for the index of covered cells.
    std::vector<int> turn(mLayerEvenOdd.size(), 0);
    std::vector<int> contourTurn(mContours.size(), 0);
    mLayerOneWay.assign(mLayerEvenOdd.size(), 1);
    for (std::size_t k = 0; k < mContours.size(); ++k) {
        const std::uint32_t layer = mContourLayer[k];
        if (mLayerEvenOdd[layer] || !mLayerOneWay[layer]) {
            mLayerOneWay[layer] = 0;
            continue;
        }
        const int t = ConvexTurn(mContours[k]);
        if (t == 0 || (turn[layer] != 0 && turn[layer] != t)) mLayerOneWay[layer] = 0;
        turn[layer] = t;
        contourTurn[k] = t;
    }
    if (!mContours.empty()) indexCover(contourTurn);
    mInkIsOutline = computeInkIsOutline();
}

void SvgShape::indexCover(const std::vector<int>& contourTurn) {
    const std::size_t cells = mRows * mColumns;
    mCoverStart.assign(cells + 1, 0);
    mCellCover.clear();
    for (std::size_t cell = 0; cell < cells; ++cell) {
        mCoverStart[cell] = std::uint32_t(mCellCover.size());
        // The cell a little widened, as the point tests place points in it.
        const std::size_t r = cell / mColumns, col = cell % mColumns;
        const double top = mGridTop + mCellHeight * double(r);
        const double left = mGridLeft + mCellWidth * double(col);
        const double ex = mCellWidth * 1e-6, ey = mCellHeight * 1e-6;
        const Point corners[4] = {{left - ex, top - ey},
                                  {left + mCellWidth + ex, top - ey},
                                  {left + mCellWidth + ex, top + mCellHeight + ey},
                                  {left - ex, top + mCellHeight + ey}};
        std::uint32_t covered = std::uint32_t(-1);
        for (std::uint32_t k = mCellStart[cell]; k < mCellStart[cell + 1]; ++k) {
            const std::uint32_t contour = mCellEdges[k].contour;
            if (k > mCellStart[cell] && mCellEdges[k - 1].contour == contour) continue;
            const std::uint32_t layer = mContourLayer[contour];
            if (!mLayerOneWay[layer] || layer == covered) continue;
            // A convex contour holds the cell when every corner lies strictly on its inner side
            // of every edge.
            const Contour& c = mContours[contour];
            const int turn = contourTurn[contour];
            bool holds = true;
            for (std::size_t i = 0, j = c.size() - 1; holds && i < c.size(); j = i++) {
                const Point& a = c[j];
                const Point& b = c[i];
                for (const Point& q : corners) {
                    const double cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
                    if (!(cross * turn > 0.0)) {
                        holds = false;
                        break;
                    }
                }
            }
            if (!holds) continue;
            // Its winding number, as the point tests count it, at the cell's centre.
            const double x = left + mCellWidth * 0.5, y = top + mCellHeight * 0.5;
            int winding = 0;
            for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
                winding += WindingStep(c[j], c[i], x, y);
            if (winding == 0) continue;
            mCellCover.push_back({layer, winding});
            covered = layer;
        }
    }
    mCoverStart[cells] = std::uint32_t(mCellCover.size());
}

void SvgShape::indexCells() {
    std::size_t edges = 0;
    double top = mContours[0][0].y, bottom = top, left = mContours[0][0].x, right = left;
    // The left-to-right extent of every contour.
    std::vector<std::pair<double, double>> extent(mContours.size());
    for (std::size_t k = 0; k < mContours.size(); ++k) {
        const Contour& c = mContours[k];
        edges += c.size();
        extent[k] = {c[0].x, c[0].x};
        for (const Point& p : c) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
            extent[k].first = std::min(extent[k].first, p.x);
            extent[k].second = std::max(extent[k].second, p.x);
        }
        left = std::min(left, extent[k].first);
        right = std::max(right, extent[k].second);
    }
    // About eight edges a row, and a column for every few contours: a drawing of a few shapes
    // is one column, a row of thousands of dashes has a few of them in each cell. Within four
    // million entries: edges that cross many rows, of contours that cross many columns, halve
    // the finer of the two until they fit.
    constexpr std::size_t kMaxEntries = 4000000;
    std::size_t rows = std::clamp<std::size_t>(edges / 8, 1, 1024);
    std::size_t columns = std::clamp<std::size_t>(mContours.size() / 4, 1, 1024);
    // Calls cells(contour, index, first row, last row, first column, last column) for every
    // edge, with the rows its ends reach and the columns its contour reaches; stops early when
    // it returns false.
    const auto eachEdge = [&](const auto& cells) {
        const auto band = [](double v, double origin, double size, std::size_t count) {
            return BandIndex(v - origin, size, count);
        };
        for (std::size_t k = 0; k < mContours.size(); ++k) {
            const Contour& c = mContours[k];
            const std::size_t first = band(extent[k].first, left, mCellWidth, columns);
            const std::size_t last = band(extent[k].second, left, mCellWidth, columns);
            for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
                const std::size_t from = band(std::min(c[i].y, c[j].y), top, mCellHeight, rows);
                const std::size_t to = band(std::max(c[i].y, c[j].y), top, mCellHeight, rows);
                if (!cells(k, i, from, to, first, last)) return;
            }
        }
    };
    while (true) {
        mCellHeight = bottom > top ? (bottom - top) / double(rows) : 1.0;
        mCellWidth = right > left ? (right - left) / double(columns) : 1.0;
        std::size_t entries = 0;
        eachEdge([&](std::size_t, std::size_t, std::size_t from, std::size_t to, std::size_t first,
                     std::size_t last) {
            entries += (to - from + 1) * (last - first + 1);
            return entries <= kMaxEntries;
        });
        if (entries <= kMaxEntries || (rows == 1 && columns == 1)) break;
        if (rows >= columns) {
            rows = (rows + 1) / 2;
        } else {
            columns = (columns + 1) / 2;
        }
    }
    mRows = rows;
    mColumns = columns;
    mGridTop = top;
    mGridLeft = left;
    // Counted per cell, then placed.
    mCellStart.assign(rows * columns + 1, 0);
    std::vector<std::uint32_t> next;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (std::size_t cell = 0; cell < rows * columns; ++cell)
                mCellStart[cell + 1] += mCellStart[cell];
            mCellEdges.resize(mCellStart.back());
            next.assign(mCellStart.begin(), mCellStart.end() - 1);
        }
        eachEdge([&](std::size_t k, std::size_t i, std::size_t from, std::size_t to,
                     std::size_t first, std::size_t last) {
            for (std::size_t r = from; r <= to; ++r) {
                for (std::size_t col = first; col <= last; ++col) {
                    const std::size_t cell = r * columns + col;
                    if (pass == 0) {
                        ++mCellStart[cell + 1];
                    } else {
                        mCellEdges[next[cell]++] = {static_cast<std::uint32_t>(k),
                                                    static_cast<std::uint32_t>(i)};
                    }
                }
            }
            return true;
        });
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
    thread_local std::vector<std::pair<std::uint32_t, int>> winding;
    windings(x, y, winding);
    for (const auto& [layer, w] : winding) {
        if (mLayerEvenOdd[layer] ? (w & 1) != 0 : w != 0) return true;
    }
    return false;
}

void SvgShape::windings(double x, double y,
                        std::vector<std::pair<std::uint32_t, int>>& winding) const {
    winding.clear();
    if (mCellStart.empty() || y < mGridTop || y > mGridTop + mCellHeight * double(mRows)) return;
    // Every layer's winding number, 0 between queries, and the layers this one changed.
    thread_local std::vector<int> count;
    thread_local std::vector<std::uint32_t> touched;
    if (count.size() < mLayerEvenOdd.size()) count.resize(mLayerEvenOdd.size(), 0);
    touched.clear();
    // Only the edges of the point's cell can cross the line through the point on the way out of
    // a contour that winds around it.
    const std::size_t column = BandIndex(x - mGridLeft, mCellWidth, mColumns);
    const std::size_t cell = BandIndex(y - mGridTop, mCellHeight, mRows) * mColumns + column;
    // The cell's edges come contour by contour, in the order of the layers: a contour's own
    // winding number is summed before it counts for its layer, and once a contour of a one-way
    // layer winds around the point the layer covers it, whatever its other contours add.
    // Layers one of whose contours holds the point's whole cell cover the point: their edges
    // are passed over (the point lies within the cell: left or right of the grid it does not).
    const double left = mGridLeft + mCellWidth * double(column);
    const bool inCell = x >= left && x <= left + mCellWidth;
    const CellCover* cover = mCellCover.data() + (inCell ? mCoverStart[cell] : 0);
    const CellCover* const coverEnd = mCellCover.data() + (inCell ? mCoverStart[cell + 1] : 0);
    const std::uint32_t end = mCellStart[cell + 1];
    for (std::uint32_t k = mCellStart[cell]; k < end;) {
        const std::uint32_t contour = mCellEdges[k].contour;
        const std::uint32_t layer = mContourLayer[contour];
        while (cover != coverEnd && cover->layer < layer) ++cover;
        int turns = 0;
        if (cover != coverEnd && cover->layer == layer) {
            turns = cover->winding;
        } else {
            const Contour& c = mContours[contour];
            for (; k < end && mCellEdges[k].contour == contour; ++k) {
                const std::uint32_t index = mCellEdges[k].index;
                turns += WindingStep(c[index == 0 ? c.size() - 1 : index - 1], c[index], x, y);
            }
            if (turns == 0) continue;
        }
        if (count[layer] == 0) touched.push_back(layer);
        count[layer] += turns;
        if (!mLayerOneWay[layer]) continue;
        k = std::uint32_t(std::partition_point(mCellEdges.begin() + k, mCellEdges.begin() + end,
                                               [&](const CellEdge& e) {
                                                   return mContourLayer[e.contour] == layer;
                                               }) -
                          mCellEdges.begin());
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const std::uint32_t layer : touched) {
        if (count[layer] != 0) winding.emplace_back(layer, count[layer]);
        count[layer] = 0;
    }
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
    return coverageOf(false, width, height, scale, tx, ty);
}

std::vector<std::uint8_t> SvgShape::coverageOf(bool ofInk, int width, int height, double scale,
                                               double tx, double ty) const {
    std::vector<std::uint8_t> out(std::size_t(std::max(width, 0)) * std::max(height, 0), 0);
    if (width <= 0 || height <= 0 || scale <= 0.0) return out;
    constexpr int kSub = 4;
    std::vector<std::pair<double, double>> inside;
    std::vector<int> counts(std::size_t(width), 0);
    for (int py = 0; py < height; ++py) {
        std::fill(counts.begin(), counts.end(), 0);
        for (int sy = 0; sy < kSub; ++sy) {
            const double y = (py + (sy + 0.5) / kSub - ty) / scale + mViewY;
            if (ofInk) {
                inkSpans(y, inside);
            } else {
                spans(y, inside);
            }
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

void SvgShape::Paint::at(double x, double y, float out[4]) const {
    if (kind == Colour) {
        std::copy(rgba, rgba + 4, out);
        return;
    }
    const double* m = toGradient;
    const double gx = m[0] * x + m[2] * y + m[4], gy = m[1] * x + m[3] * y + m[5];
    double t = 0.0;
    if (kind == Linear) {
        const double dx = x2 - x1, dy = y2 - y1, l2 = dx * dx + dy * dy;
        t = l2 > 0.0 ? ((gx - x1) * dx + (gy - y1) * dy) / l2 : 0.0;
    } else {
        t = x2 > 0.0 ? std::hypot(gx - x1, gy - y1) / x2 : 1.0;
    }
    // Padded at both ends, linear between stops (in premultiplied colour).
    t = std::clamp(t, 0.0, 1.0);
    std::size_t i = 0;
    while (i < stops.size() && stops[i].offset < t) ++i;
    const Stop& b = stops[std::min(i, stops.size() - 1)];
    const Stop& a = stops[i == 0 ? 0 : i - 1];
    const double span = b.offset - a.offset;
    const float f = span > 0.0 ? float((t - a.offset) / span) : 1.0f;
    const float alpha = a.rgba[3] + (b.rgba[3] - a.rgba[3]) * f;
    for (int k = 0; k < 3; ++k) {
        const float pa = a.rgba[k] * a.rgba[3], pb = b.rgba[k] * b.rgba[3];
        const float premultiplied = pa + (pb - pa) * f;
        out[k] = alpha > 0.0f ? premultiplied / alpha : 0.0f;
    }
    out[3] = alpha;
}

void SvgShape::layerSamples(std::uint32_t layer, int width, int height, double scale, double tx,
                            double ty, std::vector<std::uint8_t>& out) const {
    out.assign(std::size_t(width) * height, 0);
    constexpr int kSub = 4;
    const bool evenOdd = mLayerEvenOdd[layer] != 0;
    struct Crossing {
        double x;
        int direction;
        bool operator<(const Crossing& o) const { return x < o.x; }
    };
    std::vector<Crossing> crossings;
    // The contours of a layer are stored together, in the order of their layers.
    const auto own = std::equal_range(mContourLayer.begin(), mContourLayer.end(), layer);
    const std::size_t ownFirst = std::size_t(own.first - mContourLayer.begin());
    const std::size_t ownLast = std::size_t(own.second - mContourLayer.begin());
    for (int py = 0; py < height; ++py) {
        for (int sy = 0; sy < kSub; ++sy) {
            const double y = (py + (sy + 0.5) / kSub - ty) / scale + mViewY;
            crossings.clear();
            for (std::size_t k = ownFirst; k < ownLast; ++k) {
                const Contour& c = mContours[k];
                for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
                    const Point& a = c[j];
                    const Point& b = c[i];
                    if ((a.y <= y) == (b.y <= y)) continue;
                    crossings.push_back(
                            {a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), b.y > a.y ? 1 : -1});
                }
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].direction;
                if (evenOdd ? (winding & 1) == 0 : winding == 0) continue;
                const double from =
                        std::clamp((crossings[i].x - mViewX) * scale + tx, -1.0, width + 1.0);
                const double to =
                        std::clamp((crossings[i + 1].x - mViewX) * scale + tx, -1.0, width + 1.0);
                const int first = std::max(0, int(std::ceil(from * kSub - 0.5)));
                const int last = std::min(width * kSub, int(std::ceil(to * kSub - 0.5)));
                for (int s = first; s < last; ++s) ++out[std::size_t(py) * width + s / kSub];
            }
        }
    }
}

std::vector<std::uint8_t> SvgShape::render(int width, int height, double scale, double tx,
                                           double ty) const {
    std::vector<std::uint8_t> out(std::size_t(std::max(width, 0)) * std::max(height, 0) * 4, 0);
    if (width <= 0 || height <= 0 || scale <= 0.0) return out;
    const std::size_t count = std::size_t(width) * height;
    std::vector<float> premultiplied(count * 4, 0.0f);
    std::vector<std::uint8_t> samples;
    std::vector<std::vector<std::uint8_t>> clipCoverage(mClips.size());
    std::vector<std::vector<std::uint8_t>> maskPixels(mMasks.size());
    for (std::uint32_t layer = 0; layer < mLayerPaint.size(); ++layer) {
        const Paint& paint = mLayerPaint[layer];
        if (paint.opacity <= 0.0f) continue;
        layerSamples(layer, width, height, scale, tx, ty, samples);
        const std::vector<std::uint8_t>* clip = nullptr;
        if (paint.clip >= 0 && std::size_t(paint.clip) < mClips.size()) {
            auto& c = clipCoverage[std::size_t(paint.clip)];
            if (c.empty())
                c = mClips[std::size_t(paint.clip)].coverage(width, height, scale, tx, ty);
            clip = &c;
        }
        const std::vector<std::uint8_t>* mask = nullptr;
        if (paint.mask >= 0 && std::size_t(paint.mask) < mMasks.size()) {
            auto& m = maskPixels[std::size_t(paint.mask)];
            if (m.empty()) m = mMasks[std::size_t(paint.mask)].render(width, height, scale, tx, ty);
            mask = &m;
        }
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                const std::size_t i = std::size_t(py) * width + px;
                float cover = samples[i] / 16.0f;
                if (cover <= 0.0f) continue;
                if (clip) cover *= (*clip)[i] / 255.0f;
                if (mask) {
                    const std::uint8_t* m = &(*mask)[i * 4];
                    // Luminance (linear coefficients of sRGB) times alpha.
                    cover *= (0.2125f * m[0] + 0.7154f * m[1] + 0.0721f * m[2]) / 255.0f *
                             (m[3] / 255.0f);
                }
                if (cover <= 0.0f) continue;
                float colour[4];
                paint.at((px + 0.5 - tx) / scale + mViewX, (py + 0.5 - ty) / scale + mViewY,
                         colour);
                const float a = colour[3] * paint.opacity * cover;
                float* d = &premultiplied[i * 4];
                for (int k = 0; k < 3; ++k) d[k] = colour[k] * a + d[k] * (1.0f - a);
                d[3] = a + d[3] * (1.0f - a);
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const float* d = &premultiplied[i * 4];
        const float a = std::clamp(d[3], 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            out[i * 4 + k] = a > 0.0f ? static_cast<std::uint8_t>(std::lround(
                                                std::clamp(d[k] / a, 0.0f, 1.0f) * 255.0f))
                                      : 0;
        }
        out[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
    }
    return out;
}

} // namespace Tarn::Carto
