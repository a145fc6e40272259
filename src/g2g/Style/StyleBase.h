#pragma once

namespace g2g::Style {

/// The root of the converter's styles; deleted through its virtual destructor.
class StyleBase {
public:
    virtual ~StyleBase();
};

} // namespace g2g::Style
