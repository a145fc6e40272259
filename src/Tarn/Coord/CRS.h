#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tarn::Coord {

/**
 * The kind of a coordinate reference system, stored in projects as its number.
 *  - Authorized: created by PROJ from its key or definition; local coordinates are offsets from
 *    an origin.
 *  - Topocentric: a local east-north-up frame at an origin, built from the ENU template.
 *  - Orthographic: an orthographic system given by a definition.
 *  - User: a system given by a PROJ string.
 */
enum class CRSType : std::int32_t {
    Authorized = 0,
    Topocentric = 1,
    Orthographic = 2,
    User = 3,
};

/// The display text of a kind ("Authorized", "ENU (Topcentric)", "Orthographic",
/// "User (proj-string)"); project files use the texts of kinds 1 to 3 as keys of user entries.
/// Returns the empty text for a number outside 0-3.
const char* crsTypeName(std::int32_t type);

/**
 * One entry of the coordinate reference system catalog (CRSRegistry). Entries are read-only for
 * everyone but the catalog, which owns them; their addresses never change, so other code keeps
 * plain pointers to them.
 */
struct CRS {
    /// Authority name as PROJ gives it ("EPSG", "OGC", ...); empty for the ENU entry.
    std::string authName;
    /// Code within the authority ("4326", "CRS84").
    std::string code;
    /// PROJ's name of the system.
    std::string name;
    /// OGC URN (makeUrn), unless the override table replaced it.
    std::string urn;
    /// authName ":" code: the catalog's lookup key and the form projects store.
    std::string key;
    /// The text handed to PROJ: the key for database entries, a template with three "%f"
    /// placeholders (the origin) for the ENU entry, anything for user entries.
    std::string definition;
    /// Display text: "[" key "] " name, followed by the override suffixes.
    std::string label;
    /// The code as a decimal number when it is all digits (0 when empty), else 2147483647.
    std::int32_t codeNumber = INT32_MAX;
    /// 0 unless the override table sets it; orders the catalog and selects favourites.
    std::int32_t priority = 0;
    CRSType type = CRSType::Authorized;
    /// The preferred equivalent entry; set only for entries named by the override table (the
    /// named entry, else the entry itself). Not owned.
    const CRS* normalized = nullptr;
    /// True for projected systems, false for geographic ones.
    bool projected = true;

    /// The codeNumber of a code: its decimal value when every character is a digit, 0 for an empty
    /// code, 2147483647 otherwise (also for digit strings beyond the 32-bit range).
    static std::int32_t codeNumberOf(std::string_view code);
};

/// The OGC URN of an entry: "urn:ogc:def:crs:" authName ":" version ":" code, the version being
/// "1.3" for the authority "OGC" and empty otherwise ("urn:ogc:def:crs:EPSG::4326").
std::string makeUrn(std::string_view authName, std::string_view code);

} // namespace Tarn::Coord
