/*
 * Turns the metadata.json of a container into a Metadata object. Load() opens the container and
 * its stream, parses the JSON and passes it to ReadDocument(), which reads the keys through Reader
 * objects and the attribute list through ReadAttribute(). The first required key that is missing
 * or of the wrong kind is logged and ends the load, so a caller gets a completely read object or
 * null.
 */
#include "Tarn/PointCloud/Metadata.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/FileHandleStream.h"
#include "Tarn/PointCloud/PotreeContainer.h"
#include "Tarn/PointCloud/PotreeOctree.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace Tarn {

namespace {

using nlohmann::json;

// Reads the keys of the document; a missing required key or a value of the wrong kind ends it.
class Reader {
public:
    // Only a reference is kept, so the JSON value must outlive the reader.
    explicit Reader(const json& object) : mObject(object) {}

    const json* find(const char* key) const {
        // A value that is not an object has no keys, so an attribute entry such as 5 fails at its
        // first required key.
        if (!mObject.is_object()) return nullptr;
        auto it = mObject.find(key);
        return it == mObject.end() ? nullptr : &*it;
    }
    bool string(const char* key, std::string& out) const {
        const json* v = find(key);
        if (!v || !v->is_string()) return fail(key);
        out = v->get<std::string>();
        return true;
    }
    bool int64(const char* key, std::int64_t& out) const {
        const json* v = find(key);
        if (!v || !v->is_number()) return fail(key);
        if (v->is_number_float()) {
            const double d = v->get<double>();
            // Casting a double outside the 64-bit range is undefined; the limits lie just inside
            // it, at about 9.22e18. A count written as 1.5e3 passes and gives 1500.
            if (!(d > -9.2e18 && d < 9.2e18)) return fail(key);
            out = std::int64_t(d);
        } else {
            out = v->is_number_unsigned() ? std::int64_t(v->get<std::uint64_t>())
                                          : v->get<std::int64_t>();
        }
        return true;
    }
    // Besides numbers this takes true and false as 1 and 0. A float goes through 64 bits first
    // because a direct cast to 32 is undefined when the value does not fit; 4294967298.0 ends up
    // as 2.
    bool int32(const char* key, std::int32_t& out) const {
        const json* v = find(key);
        if (!v || !(v->is_number() || v->is_boolean())) return fail(key);
        if (v->is_boolean()) out = v->get<bool>() ? 1 : 0;
        else if (v->is_number_float()) {
            const double d = v->get<double>();
            if (!(d > -9.2e18 && d < 9.2e18)) return fail(key);
            out = std::int32_t(std::int64_t(d));           // truncated to 32 bits
        } else out = std::int32_t(v->get<std::int64_t>()); // truncated to 32 bits
        return true;
    }
    bool number(const char* key, double& out) const {
        const json* v = find(key);
        if (!v || !v->is_number()) return fail(key);
        out = v->get<double>();
        return true;
    }
    /// Element 0 is required; elements 1 and 2 are NaN when the array is shorter.
    bool vector(const char* key, std::array<double, 3>& out) const {
        const json* v = find(key);
        if (!v || !v->is_array() || v->empty()) return fail(key);
        // [1] gives 1, NaN, NaN, while [1, "a"] fails; entries after the third are ignored.
        for (std::size_t i = 0; i < 3; ++i) {
            if (i >= v->size()) {
                out[i] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            if (!(*v)[i].is_number()) return fail(key);
            out[i] = (*v)[i].get<double>();
        }
        return true;
    }
    bool object(const char* key, const json*& out) const {
        // The pointer leads into the parsed document and may be used only after a true result,
        // since it is also set when the value is of the wrong kind.
        out = find(key);
        if (!out || !out->is_object()) return fail(key);
        return true;
    }

private:
    // Returning false lets callers join reads with && and stop at the first bad key, so one
    // failure gives one log line.
    static bool fail(const char* key) {
        Logger::Instance().Log(LogLevel::Warning, "Metadata::Load() -> missing or invalid key : {}",
                               key);
        return false;
    }
    const json& mObject;
};

bool ReadAttribute(const json& element, Metadata::Attribute& a) {
    const Reader r(element);
    // On failure the fields before the bad key are already filled, so the caller must drop the
    // attribute.
    return r.string("name", a.name) && r.string("description", a.description) &&
           r.int32("size", a.size) && r.int32("numElements", a.numElements) &&
           r.int32("elementSize", a.elementSize) && r.string("type", a.type) &&
           r.vector("min", a.min) && r.vector("max", a.max);
}

bool ReadDocument(const json& document, Metadata& m) {
    const Reader r(document);
    const json* hierarchy = nullptr;
    const json* box = nullptr;
    if (!(r.string("version", m.version) && r.string("name", m.name) &&
          r.string("description", m.description) && r.int64("points", m.points) &&
          r.string("projection", m.projection) && r.object("hierarchy", hierarchy))) {
        return false;
    }
    const Reader h(*hierarchy);
    if (!(h.int32("firstChunkSize", m.firstChunkSize) && h.int32("stepSize", m.stepSize) &&
          h.int32("depth", m.depth) && r.vector("offset", m.offset) && r.vector("scale", m.scale) &&
          r.number("spacing", m.spacing) && r.object("boundingBox", box))) {
        return false;
    }
    if (m.depth > PotreeOctree::MAX_DEPTH) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Metadata::Load() -> hierarchy depth {} is beyond {}", m.depth,
                               PotreeOctree::MAX_DEPTH);
        return false;
    }
    const Reader b(*box);
    if (!(b.vector("min", m.boundingBoxMin) && b.vector("max", m.boundingBoxMax) &&
          r.string("encoding", m.encoding))) {
        return false;
    }
    const json* attributes = r.find("attributes");
    // The list may be absent, which leaves the attributes empty, but a null or another value that
    // is not an array is refused below.
    if (!attributes) return true;
    if (!attributes->is_array()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Metadata::Load() -> missing or invalid key : attributes");
        return false;
    }
    for (const json& element : *attributes) {
        Metadata::Attribute a;
        // One bad entry refuses the whole document.
        if (!ReadAttribute(element, a)) return false;
        m.attributes.push_back(std::move(a));
    }
    return true;
}

} // namespace

std::unique_ptr<Metadata> Metadata::Load(const std::string& path) {
    // Declared before the stream and so destroyed after it, because the stream keeps a pointer to
    // the container.
    PotreeContainer container;
    if (!container.open(path)) {
        Logger::Instance().Log(LogLevel::Warning, "Metadata::Load() -> failed to open file : {}",
                               path);
        return nullptr;
    }
    FileHandleStream stream(container);
    if (!stream.open("metadata.json")) {
        Logger::Instance().Log(LogLevel::Warning, "Metadata::Load() -> failed to open file : {}",
                               path);
        return nullptr;
    }
    json document;
    if (!stream.readJson(document)) return nullptr;
    auto metadata = std::make_unique<Metadata>();
    // A partly filled object is freed here and does not reach the caller.
    if (!ReadDocument(document, *metadata)) return nullptr;
    return metadata;
}

} // namespace Tarn
