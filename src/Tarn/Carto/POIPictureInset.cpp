// POIPictureInset: POI pictures set into the badges of their map icons.
#include "Tarn/Carto/POIPictureInset.h"

#include "Tarn/Carto/SvgShape.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarn::Carto {

namespace {

// The documents the builder takes: a 64 x 64 view box, drawn 64 pixels wide as a map icon and
// 128 wide as a distance-field icon.
constexpr double kView = 64.0;
// The map-icon packer draws a picture 1.1 times its cell with the outer 5 % cut off, so a length
// of the view box is 1.1 map-icon pixels and the middle stays the middle.
constexpr double kRasterScale = 1.1;
// Pixels left between the picture and the inner edge of the badge's outline.
constexpr double kGapToOutline = 4.8;

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

} // namespace

// The radius, in lengths of the view box, that a picture may reach on the badge of a 64-pixel
// map icon: the builder's disc of radius 32 - (t / 2 + 1), stroked t wide (1 when t is 0).
double POIPictureInset::pictureRadius(double outlineThickness) {
    const double stroke = outlineThickness > 0.0 ? outlineThickness : 1.0;
    const double inner = kView / 2.0 - (outlineThickness * 0.5 + 1.0) - stroke * 0.5;
    return (inner - kGapToOutline) / kRasterScale;
}

// Writes the picture set into a 64 x 64 document, centred, so that its farthest point lies
// `radius` from the middle; a picture that keeps away from its view box's corners is not made
// larger than its view box as wide as that circle. False when the picture does not read.
bool POIPictureInset::write(const std::string& from, const std::string& to,
                            double outlineThickness) {
    const double radius = pictureRadius(outlineThickness);
    SvgShape shape;
    tinyxml2::XMLDocument picture;
    if (!shape.load(from) || picture.LoadFile(from.c_str()) != tinyxml2::XML_SUCCESS ||
        picture.RootElement() == nullptr) {
        return false;
    }
    // How far the picture reaches from the middle of its view box, in view box sides.
    const double cx = shape.viewX() + shape.viewWidth() / 2.0;
    const double cy = shape.viewY() + shape.viewHeight() / 2.0;
    const double side = std::max(shape.viewWidth(), shape.viewHeight());
    double reach = 0.5;
    for (const SvgShape::Contour& contour : shape.contours()) {
        for (const SvgShape::Point& p : contour)
            reach = std::max(reach, std::hypot(p.x - cx, p.y - cy) / side);
    }
    const double size = radius / reach;
    tinyxml2::XMLElement* root = picture.RootElement();
    root->SetAttribute("x", Number((kView - size) / 2.0).c_str());
    root->SetAttribute("y", Number((kView - size) / 2.0).c_str());
    root->SetAttribute("width", Number(size).c_str());
    root->SetAttribute("height", Number(size).c_str());
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* svg = out.NewElement("svg");
    svg->SetAttribute("xmlns", "http://www.w3.org/2000/svg");
    svg->SetAttribute("viewBox", "0 0 64 64");
    svg->SetAttribute("width", "64");
    svg->SetAttribute("height", "64");
    svg->InsertEndChild(root->DeepClone(&out));
    out.InsertEndChild(svg);
    return out.SaveFile(to.c_str(), true) == tinyxml2::XML_SUCCESS;
}


} // namespace Tarn::Carto
