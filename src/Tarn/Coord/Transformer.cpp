#include "Tarn/Coord/Transformer.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/ProjContext.h"
#include "Tarn/Core/Logger.h"

#include <proj.h>
#include <proj_experimental.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <utility>

namespace Tarn::Coord {

namespace {

// ---------------------------------------------------------------------------------------------
// Axis order of a system

bool equalsNoCase(const char* text, const char* expected) {
    return text && strcasecmp(text, expected) == 0;
}

bool startsWithNoCase(const char* text, const char* prefix) {
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

void printProjError(PJ_CONTEXT* context, const char* function) {
    std::fprintf(stderr, "%s: %s\n", function,
                 proj_context_errno_string(context, proj_context_errno(context)));
}

// The coordinate system of a system, looking through compound systems (first component) and
// bound systems (source system). Null, with a diagnostic on standard error, when there is none.
PJ* proj_cs_get_simplecs(PJ_CONTEXT* context, const PJ* crs) {
    static constexpr const char* kFunction = "proj_cs_get_simplecs";
    const PJ* current = crs;
    PJ* owned = nullptr; // the intermediate system replacing `crs`, released on every way out
    for (;;) {
        const PJ_TYPE type = proj_get_type(current);
        PJ* next = nullptr;
        if (type == PJ_TYPE_COMPOUND_CRS) {
            next = proj_crs_get_sub_crs(context, current, 0);
            if (!next) {
                std::fprintf(stderr, "%s: proj_crs_get_sub_crs(0) returned nullptr\n", kFunction);
                printProjError(context, kFunction);
            }
        } else if (type == PJ_TYPE_BOUND_CRS) {
            next = proj_get_source_crs(context, current);
            if (!next) {
                std::fprintf(stderr, "%s: proj_get_source_crs returned nullptr\n", kFunction);
                printProjError(context, kFunction);
            }
        } else {
            PJ* cs = proj_crs_get_coordinate_system(context, current);
            if (!cs) printProjError(context, kFunction);
            proj_destroy(owned);
            return cs;
        }
        proj_destroy(owned);
        owned = next;
        if (!next) return nullptr;

        const PJ_TYPE nextType = proj_get_type(next);
        if (nextType == PJ_TYPE_GEOGRAPHIC_2D_CRS || nextType == PJ_TYPE_PROJECTED_CRS) {
            PJ* cs = proj_crs_get_coordinate_system(context, next);
            proj_destroy(owned);
            return cs;
        }
        if (nextType != PJ_TYPE_COMPOUND_CRS && nextType != PJ_TYPE_BOUND_CRS) {
            std::fprintf(stderr, "%s: un-handled CRS sub-type: %d\n", kFunction,
                         static_cast<int>(nextType));
            proj_destroy(owned);
            return nullptr;
        }
        current = next;
    }
}

// Whether a system's first axis is northing or latitude.
bool proj_crs_is_swapped(PJ_CONTEXT* context, const PJ* crs) {
    PJ* cs = proj_cs_get_simplecs(context, crs);
    if (!cs) {
        std::fprintf(stderr, "%s: proj_cs_get_simplecs returned nullptr\n", "proj_crs_is_swapped");
        return false;
    }
    bool swapped = false;
    if (proj_cs_get_axis_count(context, cs) >= 2) {
        const char* names[2] = {};
        const char* abbreviations[2] = {};
        const char* directions[2] = {};
        for (int i = 0; i < 2; ++i) {
            proj_cs_get_axis_info(context, cs, i, &names[i], &abbreviations[i], &directions[i],
                                  nullptr, nullptr, nullptr, nullptr);
        }
        if (equalsNoCase(directions[0], "north") && equalsNoCase(directions[1], "east")) {
            swapped = true;
        } else if (((equalsNoCase(directions[0], "north") &&
                     equalsNoCase(directions[1], "north")) ||
                    (equalsNoCase(directions[0], "south") &&
                     equalsNoCase(directions[1], "south"))) &&
                   startsWithNoCase(names[0], "northing") &&
                   startsWithNoCase(names[1], "easting")) {
            swapped = true;
        } else {
            swapped = startsWithNoCase(abbreviations[0], "Lat");
        }
    }
    proj_destroy(cs);
    return swapped;
}

// ---------------------------------------------------------------------------------------------
// Definitions

// Numbers written into PROJ texts always use '.' as the decimal point: printf would follow the
// process's numeric locale (set from the user's environment by GTK, for one), and PROJ reads
// "1234,5" as 1234 followed by a syntax error.
void appendFixed6(std::string& text, double value) {
    char number[400]; // the longest double in fixed notation with six decimals fits
    const auto result =
            std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 6);
    text.append(number, result.ptr);
}

void appendShortest(std::string& text, double value) {
    char number[64];
    const auto result = std::to_chars(number, number + sizeof number, value);
    text.append(number, result.ptr);
}

// The definition with its first three "%f" replaced by a, b and c (six decimals, as printf's
// "%f" in the C locale). Everything else, other "%" included, is copied as it stands: the text
// is never used as a format.
std::string fillDefinition(std::string_view definition, double a, double b, double c) {
    const double values[3] = {a, b, c};
    std::string text;
    text.reserve(definition.size() + 48);
    int used = 0;
    for (std::size_t i = 0; i < definition.size(); ++i) {
        if (used < 3 && definition[i] == '%' && i + 1 < definition.size() &&
            definition[i + 1] == 'f') {
            appendFixed6(text, values[used++]);
            ++i;
        } else {
            text += definition[i];
        }
    }
    return text;
}

// PROJ builds a system from "+proj=topocentric ... +type=crs" (a projected system over a
// geographic base) but cannot convert into it: its pipeline hands geographic coordinates to the
// topocentric step, which takes geocentric ones. Such a side is therefore run as its geocentric
// system plus an explicit topocentric step, which is what the definition means.
struct TopocentricSplit {
    PJ* geocentricCRS = nullptr;
    PJ* frame = nullptr; // geocentric X, Y, Z (metres) -> east, north, up (metres)
};

bool findParameter(PJ_CONTEXT* context, const PJ* conversion, const char* epsgCode, double& value,
                   double& unitFactor) {
    const int count = proj_coordoperation_get_param_count(context, conversion);
    for (int i = 0; i < count; ++i) {
        const char* authority = nullptr;
        const char* code = nullptr;
        double parameterValue = 0.0;
        double factor = 1.0;
        if (!proj_coordoperation_get_param(context, conversion, i, nullptr, &authority, &code,
                                           &parameterValue, nullptr, &factor, nullptr, nullptr,
                                           nullptr, nullptr)) {
            continue;
        }
        if (equalsNoCase(authority, "EPSG") && code && std::strcmp(code, epsgCode) == 0) {
            value = parameterValue;
            unitFactor = factor;
            return true;
        }
    }
    return false;
}

// The topocentric step of `crs` when it is a projected system over a geocentric/topocentric or
// geographic/topocentric conversion; an empty split otherwise.
TopocentricSplit splitTopocentric(PJ_CONTEXT* context, const PJ* crs, bool wgs84Frame) {
    TopocentricSplit split;
    if (proj_get_type(crs) != PJ_TYPE_PROJECTED_CRS) return split;
    PJ* conversion = proj_crs_get_coordoperation(context, crs);
    if (!conversion) return split;

    const char* methodAuthority = nullptr;
    const char* methodCode = nullptr;
    proj_coordoperation_get_method_info(context, conversion, nullptr, &methodAuthority,
                                        &methodCode);
    std::string step;
    if (equalsNoCase(methodAuthority, "EPSG") && methodCode) {
        double v[3] = {};
        double f[3] = {1.0, 1.0, 1.0};
        const auto writeStep = [&](const char* const(&names)[3], double scale) {
            step = "+proj=topocentric";
            for (int i = 0; i < 3; ++i) {
                step += names[i];
                appendShortest(step, v[i] * f[i] * (i < 2 ? scale : 1.0));
            }
        };
        if (std::strcmp(methodCode, "9836") == 0 &&
            findParameter(context, conversion, "8837", v[0], f[0]) &&
            findParameter(context, conversion, "8838", v[1], f[1]) &&
            findParameter(context, conversion, "8839", v[2], f[2])) {
            writeStep({" +X_0=", " +Y_0=", " +Z_0="}, 1.0);
        } else if (std::strcmp(methodCode, "9837") == 0 &&
                   findParameter(context, conversion, "8834", v[0], f[0]) &&
                   findParameter(context, conversion, "8835", v[1], f[1]) &&
                   findParameter(context, conversion, "8836", v[2], f[2])) {
            constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
            writeStep({" +lat_0=", " +lon_0=", " +h_0="}, kDegreesPerRadian);
        }
    }
    proj_destroy(conversion);
    if (step.empty()) return split;

    PJ* ellipsoid = proj_get_ellipsoid(context, crs);
    double a = 0.0, b = 0.0, rf = 0.0;
    int bComputed = 0;
    const bool haveEllipsoid =
            ellipsoid && proj_ellipsoid_get_parameters(context, ellipsoid, &a, &b, &bComputed, &rf);
    proj_destroy(ellipsoid);
    if (!haveEllipsoid) return split;

    step += " +a=";
    appendShortest(step, a);
    if (rf > 0.0 && std::isfinite(rf)) {
        step += " +rf=";
        appendShortest(step, rf);
    } else {
        step += " +b=";
        appendShortest(step, b);
    }
    split.frame = proj_create(context, step.c_str());
    if (!split.frame) return split;

    if (wgs84Frame) {
        split.geocentricCRS = proj_create(context, "EPSG:4978");
    } else {
        PJ* base = proj_crs_get_geodetic_crs(context, crs);
        PJ* datum = base ? proj_crs_get_datum_forced(context, base) : nullptr;
        if (datum) {
            split.geocentricCRS = proj_create_geocentric_crs_from_datum(context, "geocentric",
                                                                        datum, "metre", 1.0);
        }
        proj_destroy(datum);
        proj_destroy(base);
    }
    if (!split.geocentricCRS) {
        proj_destroy(split.frame);
        split.frame = nullptr;
    }
    return split;
}

const char* keyOf(const CRS* entry) { return entry ? entry->key.c_str() : "(none)"; }

// The coordinate (x, y, z, no time) handed to proj_trans. PJ_COORD goes to PROJ by value, on the
// stack: written as four 8-byte pieces and copied in 16-byte halves, it stalls the processor
// (failed store forwarding) for longer than everything else a conversion does around PROJ, so
// each half is written whole.
inline PJ_COORD makeCoord(double x, double y, double z) {
    PJ_COORD c;
#if defined(__SSE2__)
    _mm_storeu_pd(&c.v[0], _mm_set_pd(y, x));
    _mm_storeu_pd(&c.v[2], _mm_set_pd(HUGE_VAL, z));
#else
    c = proj_coord(x, y, z, HUGE_VAL);
#endif
    return c;
}

// A conversion with ENU sides: into the input side's geocentric system, across, and out of the
// output side's.
[[gnu::noinline]] PJ_COORD throughFrames(PJ* operation, PJ_DIRECTION direction, PJ* inFrame,
                                         PJ* outFrame, double x, double y, double z) {
    PJ_COORD c = proj_coord(x, y, z, HUGE_VAL);
    if (inFrame) c = proj_trans(inFrame, PJ_INV, c);
    c = proj_trans(operation, direction, c);
    if (outFrame) c = proj_trans(outFrame, PJ_FWD, c);
    return c;
}

[[gnu::noinline, gnu::cold]] void logUnconverted(double x, double y) {
    Logger::Instance().Log(LogLevel::Debug,
                           "Transformer::transform() -> point cannot be converted : {}, {}", x, y);
}

// The same for the coordinate handed to PROJ, which stays in memory anyway: the common
// conversion then keeps no input in a register across the call. Returns false, the result of
// the conversion.
[[gnu::noinline, gnu::cold]] bool failUnconverted(const PJ_COORD& c) {
    logUnconverted(c.v[0], c.v[1]);
    return false;
}

// ---------------------------------------------------------------------------------------------
// State

// What the common conversion needs in one direction (no topocentric step, no axis exchange):
// the input side's origin to add, the output side's to subtract. A side that takes no offsets
// has -0 to add and +0 to subtract, which leave every value as it is, so that this conversion
// needs no test for it. Pairs are stored as the processor loads them.
struct alignas(16) PlainDirection {
    double addedXY[2] = {-0.0, -0.0};
    double addedZ[2] = {-0.0, -0.0};        // z, then -0 for the time
    double zAndTime2D[2] = {0.0, HUGE_VAL}; // z = 0 plus the added z, no time
    double subtractedXY[2] = {0.0, 0.0};
    double subtractedZ = 0.0;

    void setAdded(const Transformer::Origin& origin) {
        addedXY[0] = origin[0];
        addedXY[1] = origin[1];
        addedZ[0] = origin[2];
        zAndTime2D[0] = 0.0 + origin[2];
    }
    void setSubtracted(const Transformer::Origin& origin) {
        subtractedXY[0] = origin[0];
        subtractedXY[1] = origin[1];
        subtractedZ = origin[2];
    }
};

} // namespace

struct Transformer::State {
    // Bit m set when a conversion with the order mask m (modulo 32, whose low two bits are the
    // only ones there are) must take the whole path (`transform`): when the transformer
    // converts nothing, has a topocentric step or would exchange a side's axes.
    std::uint32_t notPlain = ~0u;

    bool isWhole(int mask) const { return (notPlain & (1u << (unsigned(mask) & 31u))) != 0; }
    PJ* visualOperation = nullptr; // every conversion runs through it
    PlainDirection plainForward;
    PlainDirection plainInverse;

    PJ_CONTEXT* context = nullptr;
    PJ* sourceObject = nullptr;
    PJ* targetObject = nullptr;
    bool sourceSwapped = false;
    bool targetSwapped = false;
    bool sourceOffset = false;
    bool targetOffset = false;
    PJ* geocentric = nullptr; // EPSG:4979 -> EPSG:4978, made for the first ENU origin
    PJ* operation = nullptr;
    bool sharedContext = false;
    const CRS* source = nullptr;
    const CRS* target = nullptr;
    Origin sourceOrigin{};
    Origin targetOrigin{};
    // Topocentric steps of ENU sides (null for other sides): the side's PROJ object is then its
    // geocentric system, and the step converts between it and east, north, up.
    PJ* sourceFrame = nullptr;
    PJ* targetFrame = nullptr;
    bool valid = false;

    PJ* makeCRSObject(const CRS& entry, const Origin& origin, PJ*& frame);
};

PJ* Transformer::State::makeCRSObject(const CRS& entry, const Origin& origin, PJ*& frame) {
    double a = origin[0], b = origin[1], c = origin[2];
    const bool enu = entry.type == CRSType::Topocentric;
    if (enu) {
        if (!geocentric) {
            geocentric = proj_create_crs_to_crs(context, "EPSG:4979", "EPSG:4978", nullptr);
        }
        if (!geocentric) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "Transformer::makeCRSObject() -> no geocentric conversion for the origin : {}",
                    entry.key);
            return nullptr;
        }
        // EPSG:4979 takes latitude first.
        const PJ_COORD xyz = proj_trans(geocentric, PJ_FWD, proj_coord(b, a, c, HUGE_VAL));
        if (!std::isfinite(xyz.xyz.x) || !std::isfinite(xyz.xyz.y) || !std::isfinite(xyz.xyz.z)) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "Transformer::makeCRSObject() -> origin cannot be converted : {}, {}, {}", a, b,
                    c);
            return nullptr;
        }
        a = xyz.xyz.x;
        b = xyz.xyz.y;
        c = xyz.xyz.z;
    }
    const std::string text = fillDefinition(entry.definition, a, b, c);
    // PROJ would complain on standard error while it prepares a topocentric system, or its
    // conversion, for direct use (not needed here, see splitTopocentric); a rejected definition
    // is logged below.
    const PJ_LOG_LEVEL logLevel = proj_log_level(context, PJ_LOG_TELL);
    proj_log_level(context, PJ_LOG_NONE);
    PJ* object = proj_create(context, text.c_str());
    TopocentricSplit split = object ? splitTopocentric(context, object, enu) : TopocentricSplit{};
    proj_log_level(context, logLevel);
    if (!object) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Transformer::makeCRSObject() -> PROJ rejects the system : {} ({})",
                               text,
                               proj_context_errno_string(context, proj_context_errno(context)));
        return nullptr;
    }
    if (split.frame) {
        proj_destroy(object);
        frame = split.frame;
        return split.geocentricCRS;
    }
    if (enu) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Transformer::makeCRSObject() -> not a topocentric system : {}",
                               text);
        proj_destroy(object);
        return nullptr;
    }
    return object;
}

Transformer::Transformer() = default;

Transformer::~Transformer() { destroy(this); }

std::unique_ptr<Transformer> Transformer::create(const CRS* source, const CRS* target,
                                                 const Origin& sourceOrigin,
                                                 const Origin& targetOrigin, bool sharedContext) {
    std::unique_ptr<Transformer> transformer(new Transformer());
    transformer->mState = std::make_unique<State>();
    State& s = *transformer->mState;
    s.source = source;
    s.target = target;
    s.sourceOrigin = sourceOrigin;
    s.targetOrigin = targetOrigin;
    s.sharedContext = sharedContext;
    transformer->initialize();
    return transformer;
}

std::unique_ptr<Transformer> Transformer::create(const CRS* source, const CRS* target,
                                                 const Origin2D& sourceOrigin,
                                                 const Origin2D& targetOrigin, bool sharedContext) {
    return create(source, target, Origin{sourceOrigin[0], sourceOrigin[1], 0.0},
                  Origin{targetOrigin[0], targetOrigin[1], 0.0}, sharedContext);
}

void Transformer::initialize() {
    State& s = *mState;
    s.context = s.sharedContext ? sharedProjContext() : createProjContext();
    if (!s.context) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Transformer::initialize() -> no PROJ context : {} -> {}",
                               keyOf(s.source), keyOf(s.target));
        return;
    }
    if (!s.source || !s.target) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Transformer::initialize() -> missing system : {} -> {}",
                               keyOf(s.source), keyOf(s.target));
        return;
    }
    s.sourceObject = s.makeCRSObject(*s.source, s.sourceOrigin, s.sourceFrame);
    s.targetObject = s.makeCRSObject(*s.target, s.targetOrigin, s.targetFrame);
    if (!s.sourceObject || !s.targetObject) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "Transformer::initialize() -> system cannot be created, conversions will fail : "
                "{} -> {}",
                keyOf(s.source), keyOf(s.target));
        return;
    }
    s.operation = proj_create_crs_to_crs_from_pj(s.context, s.sourceObject, s.targetObject, nullptr,
                                                 nullptr);
    if (s.operation) s.visualOperation = proj_normalize_for_visualization(s.context, s.operation);
    s.sourceSwapped = proj_crs_is_swapped(s.context, s.sourceObject);
    s.targetSwapped = proj_crs_is_swapped(s.context, s.targetObject);
    s.sourceOffset = s.source->type == CRSType::Authorized;
    s.targetOffset = s.target->type == CRSType::Authorized;
    s.valid = s.visualOperation != nullptr;
    if (s.sourceOffset) {
        s.plainForward.setAdded(s.sourceOrigin);
        s.plainInverse.setSubtracted(s.sourceOrigin);
    }
    if (s.targetOffset) {
        s.plainForward.setSubtracted(s.targetOrigin);
        s.plainInverse.setAdded(s.targetOrigin);
    }
    s.notPlain = 0;
    for (unsigned mask = 0; mask < 32; ++mask) {
        const bool whole = !s.valid || s.sourceFrame || s.targetFrame ||
                           (s.sourceSwapped && !(mask & KeepSourceOrder)) ||
                           (s.targetSwapped && !(mask & KeepTargetOrder));
        if (whole) s.notPlain |= 1u << mask;
    }
    if (!s.valid) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "Transformer::initialize() -> no operation between the systems, conversions "
                "will fail : {} -> {}",
                keyOf(s.source), keyOf(s.target));
    }
}

void Transformer::destroy(Transformer* transformer) {
    if (!transformer || !transformer->mState) return;
    State& s = *transformer->mState;
    for (PJ* object : {s.visualOperation, s.operation, s.geocentric, s.sourceFrame, s.targetFrame,
                       s.sourceObject, s.targetObject}) {
        proj_destroy(object);
    }
    if (!s.sharedContext && s.context) proj_context_destroy(s.context);
    // A blank state rather than none: it converts nothing and answers as a transformer that
    // was never initialised, and the conversions need not test for its absence.
    s = State{};
}

// One conversion; the direction is a template argument so that choosing the input and output
// sides costs nothing per point.
template <bool Forward> bool Transformer::transform(double x, double y, double z, double& outX,
                                                    double& outY, double& outZ, int mask) const {
    const State& s = *mState;
    const bool inSwapped = Forward ? s.sourceSwapped : s.targetSwapped;
    const bool outSwapped = Forward ? s.targetSwapped : s.sourceSwapped;
    const bool inOffset = Forward ? s.sourceOffset : s.targetOffset;
    const bool outOffset = Forward ? s.targetOffset : s.sourceOffset;
    const Origin& inOrigin = Forward ? s.sourceOrigin : s.targetOrigin;
    const Origin& outOrigin = Forward ? s.targetOrigin : s.sourceOrigin;
    PJ* const inFrame = Forward ? s.sourceFrame : s.targetFrame;
    PJ* const outFrame = Forward ? s.targetFrame : s.sourceFrame;
    constexpr int inBit = Forward ? KeepSourceOrder : KeepTargetOrder;
    constexpr int outBit = Forward ? KeepTargetOrder : KeepSourceOrder;

    const bool keepIn = (mask & inBit) != 0 || !inSwapped;
    if (inOffset) {
        x += inOrigin[0];
        y += inOrigin[1];
        z += inOrigin[2];
    }
    if (!keepIn) std::swap(x, y);

    PJ_COORD c;
    if (!inFrame && !outFrame) [[likely]] {
        c = proj_trans(s.visualOperation, Forward ? PJ_FWD : PJ_INV, makeCoord(x, y, z));
    } else {
        c = throughFrames(s.visualOperation, Forward ? PJ_FWD : PJ_INV, inFrame, outFrame, x, y, z);
    }
    // PROJ reports a point it cannot convert with HUGE_VAL; a NaN (from a NaN input) is no
    // coordinate either.
    if (!std::isfinite(c.v[0]) || !std::isfinite(c.v[1])) [[unlikely]] {
        logUnconverted(x, y);
        return false;
    }

    const bool keepOut = (mask & outBit) != 0 || !outSwapped;
    const double first = keepOut ? c.v[0] : c.v[1];
    const double second = keepOut ? c.v[1] : c.v[0];
    if (outOffset) {
        outX = first - outOrigin[0];
        outY = second - outOrigin[1];
        outZ = c.v[2] - outOrigin[2];
    } else {
        outX = first;
        outY = second;
        outZ = c.v[2];
    }
    return true;
}

namespace {

[[gnu::noinline, gnu::cold]] bool reportUnusable(const Transformer* transformer,
                                                 const char* method) {
    Logger::Instance().Log(LogLevel::Debug,
                           "Transformer::{}() -> no conversion between the systems : {} -> {}",
                           method, keyOf(Transformer::getSource(transformer)),
                           keyOf(Transformer::getTarget(transformer)));
    return false;
}

inline bool checkUsable(const Transformer* transformer, const char* method) {
    if (Transformer::isValid(transformer)) [[likely]]
        return true;
    return reportUnusable(transformer, method);
}

} // namespace

// The common conversion: the origins added and removed, PROJ between, and nothing else. It
// runs for every point an editor converts, so it is kept to what PROJ needs: the coordinate is
// written in two 16-byte halves (see makeCoord), and one test finds both a failure (HUGE_VAL)
// and a NaN. Taken only when the state allows it (`State::isWhole` false for the mask);
// `transform` does every other conversion.
template <bool Forward, bool ThreeD>
[[gnu::always_inline]] inline bool Transformer::convertPlain(const State& s, double x, double y,
                                                             double z, double& outX, double& outY,
                                                             double* outZ) {
    const PlainDirection& plain = Forward ? s.plainForward : s.plainInverse;
    PJ_COORD in;
#if defined(__SSE2__)
    _mm_storeu_pd(&in.v[0], _mm_add_pd(_mm_set_pd(y, x), _mm_load_pd(plain.addedXY)));
    if constexpr (ThreeD) {
        _mm_storeu_pd(&in.v[2], _mm_add_pd(_mm_set_pd(HUGE_VAL, z), _mm_load_pd(plain.addedZ)));
    } else {
        _mm_storeu_pd(&in.v[2], _mm_load_pd(plain.zAndTime2D));
    }
#else
    in = proj_coord(x + plain.addedXY[0], y + plain.addedXY[1],
                    ThreeD ? z + plain.addedZ[0] : plain.zAndTime2D[0], HUGE_VAL);
#endif
    const PJ_COORD c = proj_trans(s.visualOperation, Forward ? PJ_FWD : PJ_INV, in);
#if defined(__SSE2__)
    __m128d xy = _mm_loadu_pd(&c.v[0]);
    const __m128d zeroWhenFinite = _mm_sub_pd(xy, xy);
    if (_mm_movemask_pd(_mm_cmpunord_pd(zeroWhenFinite, zeroWhenFinite)) != 0) [[unlikely]] {
        return failUnconverted(in);
    }
    xy = _mm_sub_pd(xy, _mm_load_pd(plain.subtractedXY));
    _mm_storel_pd(&outX, xy);
    _mm_storeh_pd(&outY, xy);
#else
    if (!std::isfinite(c.v[0]) || !std::isfinite(c.v[1])) [[unlikely]] {
        return failUnconverted(in);
    }
    outX = c.v[0] - plain.subtractedXY[0];
    outY = c.v[1] - plain.subtractedXY[1];
#endif
    if constexpr (ThreeD) *outZ = c.v[2] - plain.subtractedZ;
    return true;
}

// Every other conversion, and the report of an unusable transformer; apart, so that the common
// conversion keeps nothing for it.
template <bool Forward>
[[gnu::noinline]] bool Transformer::convertWhole(const Transformer* transformer, double x, double y,
                                                 double z, double& outX, double& outY, double* outZ,
                                                 int mask, const char* method) {
    if (!checkUsable(transformer, method)) return false;
    double discarded = 0.0;
    return transformer->transform<Forward>(x, y, z, outX, outY, outZ ? *outZ : discarded, mask);
}

bool Transformer::forward2D(const Transformer* transformer, double x, double y, double& outX,
                            double& outY, int mask) {
    if (!transformer || transformer->mState->isWhole(mask)) [[unlikely]]
        return convertWhole<true>(transformer, x, y, 0.0, outX, outY, nullptr, mask, "forward2D");
    return convertPlain<true, false>(*transformer->mState, x, y, 0.0, outX, outY, nullptr);
}

bool Transformer::forward3D(const Transformer* transformer, double x, double y, double z,
                            double& outX, double& outY, double& outZ, int mask) {
    if (!transformer || transformer->mState->isWhole(mask)) [[unlikely]]
        return convertWhole<true>(transformer, x, y, z, outX, outY, &outZ, mask, "forward3D");
    return convertPlain<true, true>(*transformer->mState, x, y, z, outX, outY, &outZ);
}

bool Transformer::inverse2D(const Transformer* transformer, double x, double y, double& outX,
                            double& outY, int mask) {
    if (!transformer || transformer->mState->isWhole(mask)) [[unlikely]]
        return convertWhole<false>(transformer, x, y, 0.0, outX, outY, nullptr, mask, "inverse2D");
    return convertPlain<false, false>(*transformer->mState, x, y, 0.0, outX, outY, nullptr);
}

bool Transformer::inverse3D(const Transformer* transformer, double x, double y, double z,
                            double& outX, double& outY, double& outZ, int mask) {
    if (!transformer || transformer->mState->isWhole(mask)) [[unlikely]]
        return convertWhole<false>(transformer, x, y, z, outX, outY, &outZ, mask, "inverse3D");
    return convertPlain<false, true>(*transformer->mState, x, y, z, outX, outY, &outZ);
}

const CRS* Transformer::getSource(const Transformer* transformer) {
    return transformer && transformer->mState ? transformer->mState->source : nullptr;
}

const CRS* Transformer::getTarget(const Transformer* transformer) {
    return transformer && transformer->mState ? transformer->mState->target : nullptr;
}

bool Transformer::isSourceSwapped(const Transformer* transformer) {
    return transformer && transformer->mState && transformer->mState->sourceSwapped;
}

bool Transformer::isTargetSwapped(const Transformer* transformer) {
    return transformer && transformer->mState && transformer->mState->targetSwapped;
}

bool Transformer::isValid(const Transformer* transformer) {
    return transformer && transformer->mState && transformer->mState->valid;
}

} // namespace Tarn::Coord
