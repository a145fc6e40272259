/*
 * Stateless helpers behind catalog entries: they turn a kind's number into display text, a code
 * into a number to rank by, and an authority and code into a URN.
 */
#include "Tarn/Coord/CRS.h"

#include <charconv>

namespace Tarn::Coord {

const char* crsTypeName(std::int32_t type) {
    // A text's position is its CRSType number, and a reworded text no longer matches the keys in
    // saved projects.
    static constexpr const char* names[] = {"Authorized", "ENU (Topcentric)", "Orthographic",
                                            "User (proj-string)"};
    return type >= 0 && type < 4 ? names[type] : "";
}

std::int32_t CRS::codeNumberOf(std::string_view code) {
    if (code.empty()) return 0;
    // Catches signs too, since from_chars accepts a leading minus: "-5" ranks as non-numeric,
    // while "0042" gives 42.
    for (char c : code) {
        if (c < '0' || c > '9') return INT32_MAX;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    // Too many digits for 32 bits: rank it with the non-numeric codes rather than wrap around.
    if (error != std::errc() || end != code.data() + code.size()) return INT32_MAX;
    return value;
}

std::string makeUrn(std::string_view authName, std::string_view code) {
    std::string urn = "urn:ogc:def:crs:";
    urn += authName;
    urn += ':';
    // "OGC" with "CRS84" gives "urn:ogc:def:crs:OGC:1.3:CRS84"; other authorities keep the version
    // field empty, hence two colons in a row.
    if (authName == "OGC") urn += "1.3";
    urn += ':';
    urn += code;
    return urn;
}

} // namespace Tarn::Coord
