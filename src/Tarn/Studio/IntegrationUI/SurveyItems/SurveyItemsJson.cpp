// The survey items in the project file: point clouds, street views and vector maps. Every kind
// writes the item keys, the asset reference under "asset" and its scene node's local transform
// under "transform"; a point cloud adds its two display records, a vector map its colour.

#include "Tarn/Studio/IntegrationUI/SurveyItems/SurveyItems.h"

#include "Tarn/Studio/IntegrationUI/ProjectFile/AssetItemRecord.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"

#include <string>

namespace Tarn::Studio::IntegrationUI {

using Json::Value;

namespace {

/**
 * The members of one point-cloud display record under keys made of the prefix and each field's
 * key ("preference.main." + "pointSize", ...). The division-box switch and the take-from-data
 * flag are not written.
 */
void WritePreference(const PointCloudDisplayPreference& preference, const char* prefix,
                     Json::RecordWriter& out) {
    // A null prefix counts as an empty one, which leaves the bare field names as keys. With the
    // prefix "preference.main." the first key becomes "preference.main.pointSize".
    const std::string base(prefix != nullptr ? prefix : "");
    out.member(base + "pointSize", preference.pointSize);
    out.member(base + "opacity", preference.opacity);
    // A vector takes two calls, the key and then its value, so nothing else may be written between
    // them.
    out.key(base + "color");
    Json::WriteVector(out, preference.color);
    out.member(base + "quality", preference.quality);
    out.key(base + "clipRangeX");
    Json::WriteVector(out, preference.clipRangeX);
    out.key(base + "clipRangeY");
    Json::WriteVector(out, preference.clipRangeY);
    out.key(base + "clipRangeZ");
    Json::WriteVector(out, preference.clipRangeZ);
    out.key(base + "colormapRange");
    Json::WriteVector(out, preference.colormapRange);
    out.member(base + "useOverrideColor", preference.useOverrideColor);
    out.member(base + "useColormap", preference.useColormap);
    out.member(base + "useDepthTest", preference.useDepthTest);
    out.member(base + "useOverrideClipRangeY", preference.useOverrideClipRangeY);
    out.member(base + "useRoundedPoint", preference.useRoundedPoint);
    out.member(base + "useAdaptivePoint", preference.useAdaptivePoint);
}

// Fills the vector from a member the caller has already looked up. The key is passed along only
// for the error text, so it has to be the same one the lookup used.
template <class Vector>
void ReadVector(Vector& vector, const Value& member, const std::string& key) {
    // A failure names the key: the vector readers only know the value.
    Json::Member(member, key.c_str(), [&vector](const Value& v) {
        // The reader reports a malformed value by returning false. Throwing here turns that into a
        // failure of the whole read instead of leaving a half-read vector unnoticed.
        if (!ProjectFileReader<Vector>{}.Read(vector, v, nullptr)) {
            throw ProjectFileError("not a vector");
        }
        // The result is dropped by the caller; the vector was filled through the captured
        // reference.
        return 0;
    });
}

/**
 * Reads one record written by WritePreference: "color" and the three clip ranges must be
 * present, everything else is read when present. Clears the take-from-data flag, so the record
 * read stays as stored when the cloud is shown. A malformed record fails the read.
 */
void ReadPointCloudPreference(PointCloudDisplayPreference& preference, const char* prefix,
                              const Value& value) {
    const std::string base(prefix != nullptr ? prefix : "");
    // Returns a new string by value. The c_str() of such a temporary lives only until the end of
    // the full expression, so use it within the call and don't keep the pointer in a variable.
    auto key = [&base](const char* name) { return base + name; };
    Json::ReadOptional(value, key("pointSize").c_str(), preference.pointSize, Json::ToFloat);
    Json::ReadOptional(value, key("opacity").c_str(), preference.opacity, Json::ToFloat);
    Json::ReadOptional(value, key("quality").c_str(), preference.quality, Json::ToInt32);
    // The key is built twice on purpose: once to find the member, which must exist, and once to
    // name it if its value turns out malformed.
    ReadVector(preference.color, Json::Require(value, key("color").c_str()), key("color"));
    ReadVector(preference.clipRangeX, Json::Require(value, key("clipRangeX").c_str()),
               key("clipRangeX"));
    ReadVector(preference.clipRangeY, Json::Require(value, key("clipRangeY").c_str()),
               key("clipRangeY"));
    ReadVector(preference.clipRangeZ, Json::Require(value, key("clipRangeZ").c_str()),
               key("clipRangeZ"));
    // Only absence is tolerated here. A range that is present but malformed still throws, just
    // like the required vectors.
    if (const Value* member = Json::Find(value, key("colormapRange").c_str())) {
        ReadVector(preference.colormapRange, *member, key("colormapRange"));
    }
    // Each row pairs a key with the address of its field, so one loop reads all the switches. The
    // names must match those in WritePreference letter for letter; a new switch needs a line there
    // and a row here, or its stored value is ignored.
    const std::pair<const char*, bool*> switches[] = {
            {"useOverrideColor", &preference.useOverrideColor},
            {"useColormap", &preference.useColormap},
            {"useDepthTest", &preference.useDepthTest},
            {"useOverrideClipRangeY", &preference.useOverrideClipRangeY},
            {"useRoundedPoint", &preference.useRoundedPoint},
            {"useAdaptivePoint", &preference.useAdaptivePoint},
    };
    for (const auto& [name, target] : switches) {
        Json::ReadOptional(value, key(name).c_str(), *target, Json::ToBool);
    }
    // Reached only when nothing above has thrown, so a failed read leaves the flag as it was.
    preference.fitOnLoad = false;
}

// The closing dot belongs to the prefix, because keys are made by plain concatenation. The two
// prefixes keep both records apart in one flat object, as in "preference.main.opacity" and
// "preference.blueprint.opacity". They are part of the file format: after a change here, the
// required "color" of files already saved would no longer be found.
constexpr const char* kMainPrefix = "preference.main.";
constexpr const char* kBlueprintPrefix = "preference.blueprint.";

} // namespace

// --- PointCloudItem --------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, PointCloudItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<PointCloudItem>) {
    // The cast and the Item tag together pick the base writer. It gets the same record writer, so
    // the item keys land in the same object as the ones below.
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    WriteTransform(item, out);
    WritePreference(item.main, kMainPrefix, out);
    WritePreference(item.blueprint, kBlueprintPrefix, out);
    out.member("coordinate", item.coordinate);
    out.member("centralize", item.centralize);
}

// Fills the item in place, part by part, with the shared parts before the display records. An
// exception partway leaves the parts read so far in the item, so a caller must not go on using it
// as if it were complete.
void ReadJson(const DeserializerBase&, PointCloudItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "point-cloud item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadAsset(item, value, provider);
    ReadTransform(item, value, provider, options);
    // Both records are needed: a file with a complete main record but no
    // "preference.blueprint.color" fails the read.
    ReadPointCloudPreference(item.main, kMainPrefix, value);
    ReadPointCloudPreference(item.blueprint, kBlueprintPrefix, value);
    Json::ReadOptional(value, "coordinate", item.coordinate, Json::ToInt32);
    Json::ReadOptional(value, "centralize", item.centralize, Json::ToBool);
}

// --- StreetViewItem --------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, StreetViewItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<StreetViewItem>) {
    // This kind has no keys of its own; the three shared parts are the whole record.
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    WriteTransform(item, out);
}

void ReadJson(const DeserializerBase&, StreetViewItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    // Checked first, so a value that is no object is refused before the item is changed.
    Json::ExpectObject(value, "street-view item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadAsset(item, value, provider);
    ReadTransform(item, value, provider, options);
}

// --- VectorMapItem ---------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, VectorMapItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<VectorMapItem>) {
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    // Here the colour stands under the plain key "color", not under a prefix as in a point cloud's
    // records.
    out.key("color");
    Json::WriteVector(out, item.color);
    WriteTransform(item, out);
}

void ReadJson(const DeserializerBase&, VectorMapItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "vector-map item");
    // Looked up before anything is read into the item, so a file without a colour fails with the
    // item untouched. A colour that is present but malformed is noticed only at ReadVector, after
    // the item keys and the asset have been read.
    const Value& color = Json::Require(value, "color");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadAsset(item, value, provider);
    ReadVector(item.color, color, "color");
    ReadTransform(item, value, provider, options);
}

} // namespace Tarn::Studio::IntegrationUI

// These stand outside the namespace with fully qualified names, one for each matching declaration
// in SurveyItems.h. A new survey kind needs both the declaring and the defining pair.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::PointCloudItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::PointCloudItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::StreetViewItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::StreetViewItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::VectorMapItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::VectorMapItem, 0)
