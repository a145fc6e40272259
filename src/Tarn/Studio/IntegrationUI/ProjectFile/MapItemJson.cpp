// The map content of a layer in the project file: geometry items, POIs, annotations and the
// route graph's nodes and edges.

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/KeptPropertiesOrder.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;
using filament::math::double3;

namespace {

using Feature = Impl::FeatureD;

/// Writes a plan position flat: the height component is always written as 0.0.
void WriteFlat(Json::RecordWriter& out, const char* key, double3 position) {
    // The position is passed by value, so zeroing the height here leaves the caller's label or
    // node position alone.
    position.y = 0.0;
    out.key(key);
    Json::WriteVector(out, position);
}

// Starts from zero and lets the double3 reader fill the value in. Unlike WriteFlat it does not
// flatten: whatever height the reader takes from the file goes on to the label, the node or the
// vertex list.
double3 ReadPosition(const Value& member, Provider* provider, void* options) {
    double3 position{0.0};
    ProjectFileReader<double3>{}.Read(position, member, provider, options);
    return position;
}

// Gives the item's plan shape, having the item initialize itself first when it has none yet. Both
// the writer and the reader of geometry items come through here, so saving an item can initialize
// it too. If one initialize does not bring a shape, the call throws instead of returning null.
Plan::Shape& ShapeOf(GeometryItem& item) {
    if (item.GetPlanShape() == nullptr) {
        item.initialize();
    }
    if (item.GetPlanShape() == nullptr) {
        throw ProjectFileError("geometry item without a plan shape");
    }
    return *item.GetPlanShape();
}

/// "featureType" of a shape's kind bits: the first of points, lines, polygons, single vertices.
std::int32_t FeatureTypeOf(std::uint32_t kind) {
    // The order of the tests decides for a shape with several kind bits: points and polygons
    // together give 1, not 3. The 0 for no kind bit lies outside the 1 to 4 the reader acts on, so
    // such a shape's kind bits are left as they are when it is read back.
    if (kind & Feature::KindPoints) return 1;
    if (kind & Feature::KindLines) return 2;
    if (kind & Feature::KindPolygons) return 3;
    if (kind & Feature::KindSingleVertex) return 4;
    return 0;
}

/// The shape kind bit and the kind bit of the one default segment of a "featureType" (1 to 4).
struct FeatureKind {
    // The first value goes into the shape's flags, the second into a segment's kind. Both are bit
    // values, not the small numbers the file holds.
    std::uint32_t shape;
    std::int32_t segment;
};
// Indexed by "featureType" minus 1, so the rows must stay in the order of the numbers
// FeatureTypeOf returns: 2 in the file picks row 1, lines with a line strip.
constexpr FeatureKind kFeatureKinds[4] = {
        {Feature::KindPoints, Impl::FeatureSegment::Points},
        {Feature::KindLines, Impl::FeatureSegment::LineStrip},
        {Feature::KindPolygons, Impl::FeatureSegment::Contour},
        {Feature::KindSingleVertex, Impl::FeatureSegment::SingleVertex},
};

/// "type" of a segment: the smallest n from 1 to 7 whose bit 1 << n is set, else 0.
std::int32_t SegmentTypeOf(std::int32_t kind) {
    // The search starts at bit 1, so a kind of 1 (bit 0 alone) gives 0. A kind of 8 gives 3, and a
    // kind of 12 (bits 2 and 3) gives 2, since the lowest bit wins and the higher one is not
    // written. ReadSegment turns the number back into a single bit.
    for (std::int32_t n = 1; n <= 7; ++n) {
        if (kind & (1 << n)) {
            return n;
        }
    }
    return 0;
}

// Turns one "segments" element into a segment, the reverse of what the geometry writer puts out.
// All four members are required. The two counts are the limits for the checks below, so the vertex
// list must be complete before the first call.
Impl::FeatureSegment ReadSegment(const Value& element, std::size_t vertexCount,
                                 std::size_t segmentCount) {
    Json::ExpectObject(element, "\"segments\" element");
    Impl::FeatureSegment segment;
    segment.offset = Json::Member(Json::Require(element, "offset"), "offset", Json::ToInt32);
    segment.count = Json::Member(Json::Require(element, "count"), "count", Json::ToInt32);
    const std::int32_t type = Json::Member(Json::Require(element, "type"), "type", Json::ToInt32);
    segment.parent = Json::Member(Json::Require(element, "parent"), "parent", Json::ToInt32);
    // The reverse of SegmentTypeOf: 3 becomes 1 << 3, that is 8. Taking the unsigned number modulo
    // 32 keeps the shift defined for whatever the file holds: 35 also gives 8, and -1 gives bit
    // 31.
    segment.kind = std::int32_t(1u << (static_cast<std::uint32_t>(type) % 32u));
    // Triangulation and the plan views index the vertex list and the segment list with these.
    const auto vertices = static_cast<std::int64_t>(vertexCount);
    // The sum is made in 64 bits, because an offset near the 32-bit limit plus a count would
    // overflow and could slip under the bound. With 6 vertices, offset 4 and count 3 is refused (7
    // > 6), while offset 6 and count 0 passes as an empty segment at the end.
    if (segment.offset < 0 || segment.count < 0 ||
        std::int64_t(segment.offset) + segment.count > vertices) {
        throw ProjectFileError("\"segments\": segment outside the vertex list : offset " +
                               std::to_string(segment.offset) + ", count " +
                               std::to_string(segment.count) + " of " +
                               std::to_string(vertexCount));
    }
    // A parent of -1 means none, as in the default segments made by the reader. The upper bound is
    // the size of the whole array, not the number read so far, so a segment may name a parent that
    // stands after it.
    if (segment.parent < -1 || segment.parent >= static_cast<std::int64_t>(segmentCount)) {
        throw ProjectFileError("\"segments\": parent out of range : " +
                               std::to_string(segment.parent));
    }
    return segment;
}

/// The watched reference of an annotation, set as an asset reference is: only a change of
/// target forces a refresh.
void SetAnnotationTarget(AnnotationItem& annotation, Item* target) {
    if (annotation.object.item != target) {
        annotation.object.Set(target);
    }
}

/**
 * In a whole file (mode Load) a reference to a graph node that no element of the file defines
 * is dropped when the read ends, with a log line, instead of failing the load: `drop` unlinks
 * the node and the placeholder made for it is destroyed. Imports (which may name nodes of
 * stages read later) keep the placeholder.
 */
template <class Drop> void DropIfNeverDefined(GraphNodeItem* node, Provider* provider, Drop drop) {
    // Only a placeholder met in a whole-file load needs a second look. A null reference, a read
    // without a provider and a node already defined leave nothing to defer.
    if (node == nullptr || provider == nullptr || provider->GetMode() != ResolveMode::Load ||
        !provider->IsUndefined(node)) {
        return;
    }
    provider->Defer([node, provider, drop]() {
        // Asked again at the end of the read, because an element further on may have defined the
        // node in the meantime. The drop runs before Discard so that the caller can still use the
        // pointer, for example as the key to erase.
        if (provider->IsUndefined(node)) {
            drop(node);
            provider->Discard(node);
        }
    });
}

// The form in which this code writes ids for annotation targets and joints. It also breaks ties in
// the joint order and names the node in the log.
std::string UUIDText(const Identifiable& object) { return EncodeBase64(object.GetUUID()); }

} // namespace

// --- What an imported feature carried ------------------------------------------------------

namespace {

/// "featureProperties" (an object, in the feature's order) and "featureId" (a string or a
/// number), each when the item keeps one.
void WriteKeptFeature(Json::RecordWriter& out, const std::string& properties,
                      const std::string& id) {
    // Parsing is told not to throw: text that is not valid JSON gives a discarded value, which is
    // no object, so the member is left out and the save goes on. The ordered value type matters,
    // since the plain one would sort the members again.
    if (!properties.empty()) {
        const OrderedValue kept = OrderedValue::parse(properties, nullptr, false);
        if (kept.is_object()) {
            out.key("featureProperties");
            out.tree(kept);
        }
    }
    // The id is kept as JSON text, not as bare characters, so the number 7 and the string "7" stay
    // different through a save and a load.
    if (!id.empty()) {
        const OrderedValue kept = OrderedValue::parse(id, nullptr, false);
        if (kept.is_string() || kept.is_number()) {
            out.key("featureId");
            out.tree(kept);
        }
    }
}

/// Reads what WriteKeptFeature wrote. The file's tree sorts object members; the properties come
/// back in the order the file holds them (KeptPropertiesOrder), as they were imported.
void ReadKeptFeature(const Value& value, KeptText& properties, KeptText& id) {
    // A missing member, or one of the wrong type, empties the kept text instead of failing the
    // load. The table gives the texts of equal objects in turn, so ask for the text just once for
    // each object read; a second call could take the text meant for a later item.
    const Value* kept = Json::Find(value, "featureProperties");
    properties =
            kept != nullptr && kept->is_object() ? KeptPropertiesOrder::Text(*kept) : std::string();
    const Value* keptId = Json::Find(value, "featureId");
    // dump keeps the quotes of a string id, which WriteKeptFeature needs to parse it back as a
    // string.
    id = keptId != nullptr && (keptId->is_string() || keptId->is_number()) ? keptId->dump()
                                                                           : std::string();
}

} // namespace

// --- GeometryItem ----------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, GeometryItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<GeometryItem>) {
    // The members of the base item go first into the same record. This function neither opens nor
    // closes the object, so the caller must have begun it.
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    const Feature& shape = ShapeOf(item).data;
    // Plan shapes are stored flat: x and z, and a zero height.
    out.key("vertices");
    out.beginArray();
    for (const double3& vertex : shape.vertices) {
        out.beginArray();
        // Adding 0.0 turns a negative zero into a plain zero and changes no other number, so equal
        // shapes do not differ in the file by a sign.
        out.number(vertex.x + 0.0);
        out.number(0.0);
        out.number(vertex.z + 0.0);
        out.endArray();
    }
    out.endArray();
    WriteKeptFeature(out, item.featureProperties, item.featureId);
    const std::size_t segments = shape.segments.size();
    // A polygon with exactly one segment is the default form and gets neither "featureType" nor
    // "segments". The reader takes the missing "featureType" as this case, so the two sides must
    // change together.
    if ((shape.flags & Feature::KindPolygons) != 0 && segments == 1) {
        return;
    }
    out.member("featureType", FeatureTypeOf(shape.flags));
    // A lone segment is not written out: the reader makes one from "featureType" that spans all
    // vertices. Only two or more segments need their own list.
    if (segments <= 1) {
        return;
    }
    out.key("segments");
    out.beginArray();
    for (const Impl::FeatureSegment& segment : shape.segments) {
        out.beginObject();
        out.member("offset", segment.offset);
        out.member("count", segment.count);
        out.member("type", SegmentTypeOf(segment.kind));
        out.member("parent", segment.parent);
        out.endObject();
    }
    out.endArray();
}

// Checks the required members, reads the base item, then builds the new shape data apart and swaps
// it in at the very end. The base members are already set when a bad vertex or segment throws;
// only the shape is held back until everything has been read.
void ReadJson(const DeserializerBase&, GeometryItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "geometry item");
    const Value& vertices = Json::RequireArray(value, "vertices");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);

    // Read into a copy: a malformed file leaves the shape as it was.
    Plan::Shape& shape = ShapeOf(item);
    Feature data;
    // Starts from the present flags so that bits outside the kind mask survive the read. The kind
    // bits are replaced further down.
    data.flags = shape.data.flags;
    data.vertices.reserve(vertices.size());
    for (const Value& element : vertices) {
        data.vertices.push_back(ReadPosition(element, provider, options));
    }
    const std::int32_t allVertices = static_cast<std::int32_t>(data.vertices.size());

    if (const Value* featureType = Json::Find(value, "featureType")) {
        const std::int32_t f = Json::Member(*featureType, "featureType", Json::ToInt32);
        const Value* segments = Json::Find(value, "segments");
        if (segments != nullptr) {
            if (!segments->is_array()) {
                throw ProjectFileError(std::string("\"segments\": type must be array, but is ") +
                                       segments->type_name());
            }
            // The vertices are all read by now, so each segment can be checked against the final
            // vertex count as it is added.
            for (const Value& element : *segments) {
                data.segments.push_back(
                        ReadSegment(element, data.vertices.size(), segments->size()));
            }
        }
        // Any other number changes no kind bit and adds no default segment; segments listed in the
        // file are still kept.
        if (f >= 1 && f <= 4) {
            const FeatureKind& kind = kFeatureKinds[f - 1];
            data.flags = (data.flags & ~std::uint32_t(Feature::KindMask)) | kind.shape;
            // An empty shape gets no default segment, so it is written again as it was read.
            if (segments == nullptr && allVertices > 0) {
                // Without a "segments" member one segment covers the whole shape: "featureType" 2
                // with 5 vertices gives offset 0, count 5, a line strip and no parent.
                data.segments.push_back({0, allVertices, kind.segment, -1});
            }
        }
    } else {
        // The counterpart of the writer's early return: without "featureType" the shape is a
        // polygon with one contour over all vertices, and a "segments" member is not looked at.
        data.flags = (data.flags & ~std::uint32_t(Feature::KindMask)) | Feature::KindPolygons;
        // With no vertices the polygon is left with no segments. The next save then writes
        // "featureType" 3 and no "segments", which reads back as the same empty polygon.
        if (allVertices > 0) {
            data.segments.push_back({0, allVertices, Impl::FeatureSegment::Contour, -1});
        }
    }

    ReadKeptFeature(value, item.featureProperties, item.featureId);

    // The old content is cleared before the new data moves in, and the geometry is updated last,
    // once the new data is in place and marked as changed.
    shape.clear();
    shape.data = std::move(data);
    shape.markChanged();
    shape.updateGeometry();
}

// --- POIItem ---------------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, POIItem& poi, Json::RecordWriter& out, void* options,
                 ProjectFileRecordTag<POIItem>) {
    WriteRecord(self, static_cast<Item&>(poi), out, options, ProjectFileRecordTag<Item>{});
    out.key("text.full");
    Json::WriteLocaleString(out, poi.textFull);
    out.key("text.display");
    Json::WriteLocaleString(out, poi.textDisplay);
    out.member("visibility", poi.visibility);
    out.member("display", poi.display);
    out.member("category", poi.category);
    out.member("geometry", Json::ReferenceText(poi.geometry));
    // A POI without a label still gets a "center", at the origin, so the member is present in
    // every POI record.
    const double3 center = poi.GetLabel() != nullptr ? poi.GetLabel()->getPosition() : double3(0.0);
    WriteFlat(out, "center", center);
    out.member("usage", poi.usage);
    // Looked up from the category at each save instead of being stored with the POI; a category
    // the catalog does not know gives 0.
    const CategoryEntry* entry = CategoryCatalog::Get().FindByKey(poi.category);
    out.member("dpcode", entry != nullptr ? entry->dpCode : 0);
    WriteKeptFeature(out, poi.featureProperties, poi.featureId);
}

void ReadJson(const DeserializerBase&, POIItem& poi, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "POI");
    // Both texts are required and fetched before anything is read into the POI, so a record that
    // lacks one throws while the POI is still unchanged.
    const Value& textFull = Json::Require(value, "text.full");
    const Value& textDisplay = Json::Require(value, "text.display");
    ProjectFileReader<Item>{}.Read(poi, value, provider, options);
    ProjectFileReader<LocaleString>{}.Read(poi.textFull, textFull, provider, options);
    ProjectFileReader<LocaleString>{}.Read(poi.textDisplay, textDisplay, provider, options);
    Json::ReadOptional(value, "category", poi.category, Json::ToInt32);
    Json::ReadOptional(value, "visibility", poi.visibility, Json::ToInt32);
    Json::ReadOptional(value, "display", poi.display, Json::ToInt32);
    if (const Value* geometry = Json::Find(value, "geometry")) {
        poi.SetGeometry(Json::ResolveReference<GeometryItem>(*geometry, provider));
    }
    Json::ReadOptional(value, "usage", poi.usage, Json::ToUInt32);
    if (const Value* center = Json::Find(value, "center")) {
        const double3 position = ReadPosition(*center, provider, options);
        // The position is read even when there is no label to take it, so a malformed "center"
        // does not go unnoticed; the value itself is then dropped.
        if (poi.GetLabel() != nullptr) {
            poi.GetLabel()->setPosition(position);
        }
    }
    // "dpcode" follows from the category and is never read.
    ReadKeptFeature(value, poi.featureProperties, poi.featureId);
}

// --- AnnotationItem --------------------------------------------------------------------------

namespace {
/// Anchor of a new annotation (the centre of the box's bottom face); others are written.
constexpr std::uint8_t kDefaultAnchor = 22;
} // namespace

void WriteRecord(const SerializerBase& self, AnnotationItem& annotation, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<AnnotationItem>) {
    WriteRecord(self, static_cast<Item&>(annotation), out, options, ProjectFileRecordTag<Item>{});
    out.member("classId", annotation.classId);
    out.member("object",
               annotation.object.isValid() ? UUIDText(*annotation.object.item) : std::string());
    out.key("color");
    Json::WriteVector(out, annotation.color);
    // An annotation without a scene node is written with the identity transform, which is what a
    // default mat4 holds.
    const filament::math::mat4 transform = annotation.node() != nullptr
                                                   ? annotation.node()->getTransform()
                                                   : filament::math::mat4();
    out.key("transform");
    Json::WriteVector(out, transform);
    // The default is left out. The reader does not touch the anchor when the member is missing, so
    // the round trip relies on a new annotation starting with this same value.
    if (annotation.anchor != kDefaultAnchor) {
        out.member("anchor", annotation.anchor);
    }
}

void ReadJson(const DeserializerBase&, AnnotationItem& annotation, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "annotation");
    const Value& color = Json::Require(value, "color");
    ProjectFileReader<Item>{}.Read(annotation, value, provider, options);
    Json::ReadOptional(value, "classId", annotation.classId, Json::ToString);

    if (const Value* object = Json::Find(value, "object")) {
        Item* target = Json::ResolveReference<Item>(*object, provider);
        // The answer is final when the target was found, when there is no provider to defer to, or
        // when the reference is nil and so names nothing. Only a real id that is not known yet
        // waits.
        if (target != nullptr || provider == nullptr ||
            Provider::ReadReference(*object).uuid.isNil()) {
            SetAnnotationTarget(annotation, target);
        } else {
            // The target may stand later in the file: resolve once everything is read.
            AnnotationItem* self = &annotation;
            // The reference is copied into the closure, which runs after this function has
            // returned; the annotation is held by plain pointer and must still exist then. If the
            // id cannot be resolved at that point either, the target becomes null.
            provider->Defer([self, provider, reference = *object]() {
                SetAnnotationTarget(*self, Json::ResolveReference<Item>(reference, provider));
            });
        }
    }

    ProjectFileReader<filament::math::float4>{}.Read(annotation.color, color, provider, options);
    if (const Value* member = Json::Find(value, "transform")) {
        filament::math::mat4 transform;
        ProjectFileReader<filament::math::mat4>{}.Read(transform, *member, provider, options);
        if (annotation.node() != nullptr) {
            annotation.node()->setTransform(transform);
        }
    }
    if (const Value* anchor = Json::Find(value, "anchor")) {
        const std::int32_t number = Json::Member(*anchor, "anchor", Json::ToInt32);
        // Checked while still a 32-bit number: narrowed to eight bits first, 278 would turn into
        // 22 and look like a valid anchor.
        if (number < 0 || number >= AnnotationItem::kAnchorCount) {
            throw ProjectFileError("\"anchor\": out of range : " + std::to_string(number));
        }
        annotation.anchor = static_cast<std::uint8_t>(number);
    }
}

// --- GraphNodeItem ---------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, GraphNodeItem& node, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<GraphNodeItem>) {
    WriteRecord(self, static_cast<Item&>(node), out, options, ProjectFileRecordTag<Item>{});
    out.member("weight", static_cast<double>(node.weight));
    out.member("transitType", node.transitType);
    out.member("transitConstraintType", node.transitConstraintType);
    out.member("geometry", Json::ReferenceText(node.geometry));
    out.key("joints");
    out.beginArray();
    // A node with transit type 0 still writes "joints", but as an empty array, even if its table
    // has entries.
    if (node.transitType != 0) {
        // The table is keyed by address: written by id, the file does not change from one
        // save to the next.
        std::vector<std::pair<GraphNodeItem*, float>> partners;
        for (const auto& [other, weight] : node.joints) {
            // Only partners that are alive, in the document and of the same transit type are
            // written. Joints to other nodes stay in memory but are gone after a save and a load.
            if (IsAliveAndInDocument(other) && other->transitType == node.transitType) {
                partners.emplace_back(other, weight);
            }
        }
        // Ids are compared first. The UUID text settles equal ids, so that two partners sharing an
        // id also come out in the same order each time.
        std::sort(partners.begin(), partners.end(), [](const auto& a, const auto& b) {
            return a.first->GetId() != b.first->GetId() ? a.first->GetId() < b.first->GetId()
                                                        : UUIDText(*a.first) < UUIDText(*b.first);
        });
        for (const auto& [other, weight] : partners) {
            out.beginArray();
            out.text(UUIDText(*other));
            out.number(double(weight));
            out.endArray();
        }
    }
    out.endArray();
    const double3 position =
            node.GetPlanNode() != nullptr ? node.GetPlanNode()->getPosition() : double3(0.0);
    WriteFlat(out, "position", position);
}

void ReadJson(const DeserializerBase&, GraphNodeItem& node, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "graph node");
    ProjectFileReader<Item>{}.Read(node, value, provider, options);
    Json::ReadOptional(value, "weight", node.weight, Json::ToFloat);
    Json::ReadOptional(value, "transitType", node.transitType, Json::ToInt32);
    Json::ReadOptional(value, "transitConstraintType", node.transitConstraintType, Json::ToInt32);
    if (const Value* geometry = Json::Find(value, "geometry")) {
        node.SetGeometry(Json::ResolveReference<GeometryItem>(*geometry, provider));
    }
    if (const Value* joints = Json::Find(value, "joints")) {
        if (!joints->is_array()) {
            throw ProjectFileError(std::string("\"joints\": type must be array, but is ") +
                                   joints->type_name());
        }
        for (const Value& joint : *joints) {
            // An element has one of two forms: a bare number is a reference with weight 1, and an
            // array holds the reference and then the weight. Values after the second are ignored.
            const Value* reference = &joint;
            float weight = 1.0f;
            if (joint.is_array()) {
                if (joint.size() < 2) {
                    throw ProjectFileError("\"joints\": element of fewer than two values : " +
                                           joint.dump());
                }
                reference = &joint[0];
                weight = Json::Member(joint[1], "joints", Json::ToFloat);
            } else if (!joint.is_number()) {
                throw ProjectFileError("\"joints\": element is neither a number nor an array : " +
                                       joint.dump());
            }
            GraphNodeItem* other = Json::ResolveReference<GraphNodeItem>(*reference, provider);
            // A null reference is skipped, and so is a node that already has an entry. The skip
            // also means that a repeated joint does not register a second deferred drop.
            if (other == nullptr || !node.joints.try_emplace(other, weight).second) {
                continue; // the first weight read for a node wins
            }
            GraphNodeItem* self = &node;
            DropIfNeverDefined(other, provider, [self](GraphNodeItem* missing) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "Deserializer<{}>::deserialize() -> joint to a missing graph node dropped : {}",
                        kFileFormatVersion, UUIDText(*self));
                // The table is keyed by the node's address, so the entry has to go while the
                // placeholder still exists; otherwise a later save would follow a stale key.
                self->joints.erase(missing);
            });
        }
    }
    if (const Value* position = Json::Find(value, "position")) {
        const double3 point = ReadPosition(*position, provider, options);
        if (node.GetPlanNode() != nullptr) {
            node.GetPlanNode()->setPosition(point);
        }
    }
}

// --- GraphEdgeItem ---------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, GraphEdgeItem& edge, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<GraphEdgeItem>) {
    WriteRecord(self, static_cast<Item&>(edge), out, options, ProjectFileRecordTag<Item>{});
    out.member("link.from", Json::ReferenceText(edge.from));
    out.member("link.to", Json::ReferenceText(edge.to));
    out.key("link.weights");
    Json::WriteVector(out, edge.weights);
}

void ReadJson(const DeserializerBase&, GraphEdgeItem& edge, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "graph edge");
    // Required, and fetched first, so an edge without weights throws before the edge is changed or
    // a deferred drop is registered for it.
    const Value& weights = Json::Require(value, "link.weights");
    ProjectFileReader<Item>{}.Read(edge, value, provider, options);
    GraphEdgeItem* self = &edge;
    // Both ends go through the same steps, each as a member name paired with the field it fills.
    // An end missing from the file keeps the value the edge already has.
    for (auto [key, end] :
         {std::pair{"link.from", &GraphEdgeItem::from}, std::pair{"link.to", &GraphEdgeItem::to}}) {
        const Value* member = Json::Find(value, key);
        if (member == nullptr) {
            continue;
        }
        GraphNodeItem* node = Json::ResolveReference<GraphNodeItem>(*member, provider);
        edge.*end = node;
        // An edge needs both ends: one that the file never defines takes the edge out.
        DropIfNeverDefined(node, provider, [self](GraphNodeItem* missing) {
            Json::LogDroppedEdge(*self);
            (void)missing;
            // Both ends are cleared even if only one is missing, so the edge no longer points to
            // either node. If neither end is ever defined, this may run twice for one edge; the
            // second run finds nothing left to erase from the layer.
            self->from = nullptr;
            self->to = nullptr;
            if (Layer* layer = self->GetParent()) {
                auto& items = layer->items;
                items.erase(std::remove(items.begin(), items.end(), self), items.end());
            }
            // Set whether or not the edge has a parent layer, so an edge that no layer list held
            // is marked hidden as well.
            self->state |= Statable::kHidden;
        });
    }
    ProjectFileReader<filament::math::float2>{}.Read(edge.weights, weights, provider, options);
}

} // namespace Tarn::Studio::IntegrationUI

// These stand outside the namespace, so the types are named in full from the global scope. Each
// item type handled above has one serializer and one deserializer line here.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::GeometryItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::GeometryItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::POIItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::POIItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AnnotationItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AnnotationItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::GraphNodeItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::GraphNodeItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::GraphEdgeItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::GraphEdgeItem, 0)
