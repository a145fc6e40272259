// GeoJSON (RFC 7946) writers of stages, layers and plan items. A stage or a set of layers is one
// FeatureCollection; every visible plan item one Feature.

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryTags.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/GeoJSONExportContext.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/GeometryParameterMap.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DomValue.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/POIFeatureReader.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StreamedDocument.h"

#include <tsl/robin_set.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using filament::math::double3;
using Shape = Impl::FeatureD;

namespace {

GeoJSONExportContext& ContextOf(void* options) {
    if (options == nullptr) {
        throw ProjectFileError("no GeoJSON export context");
    }
    return *static_cast<GeoJSONExportContext*>(options);
}

/// Logs why a feature is left out.
void TellLeftOut(const Identifiable& object, const char* why) {
    Logger::Instance().Log(LogLevel::Warning, "Serializer<{}>::serialize() -> {} left out : {}",
                           kFileFormatVersion, object.displayName(), why);
}

/// Logs why a feature is left out and leaves the value null, so that no collection takes it.
void LeaveOut(OrderedValue& value, const Identifiable& object, const char* why) {
    value = nullptr;
    TellLeftOut(object, why);
}

/// The first POI the project's link table holds for the geometry item.
const POIItem* FirstLinkedPOI(const GeometryItem& item) {
    const Project* project = item.GetOwner();
    if (project == nullptr) {
        return nullptr;
    }
    const ItemLinkTable::LinkSet* links = project->links.Find(&item);
    if (links == nullptr) {
        return nullptr;
    }
    for (Identifiable* linked : *links) {
        if (linked != nullptr && ReferenceInfo::IsAlive(linked) && linked->isPOIItem()) {
            return linked->asPOIItem();
        }
    }
    return nullptr;
}

bool DisplayCodeOf(std::int32_t category, std::int32_t& code) {
    const CategoryEntry* entry = CategoryCatalog::Get().FindByKey(category);
    if (entry != nullptr) {
        code = entry->dpCode;
    }
    return entry != nullptr;
}

/// Twice the signed area of a ring of [x, y, ...] positions: positive when it runs
/// counter-clockwise with x to the east and y to the north.
double TwiceSignedArea(const OrderedValue& ring) {
    double sum = 0.0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const OrderedValue& a = ring[i];
        const OrderedValue& b = ring[i + 1];
        sum += a[0].get<double>() * b[1].get<double>() - b[0].get<double>() * a[1].get<double>();
    }
    return sum;
}

/// Puts a closed ring in the direction GeoJSON asks for (RFC 7946: outer rings counter-clockwise,
/// holes clockwise), whichever way it was drawn. A ring without area keeps its order.
void OrientRing(OrderedValue& ring, bool counterClockwise) {
    const double area = TwiceSignedArea(ring);
    if (area != 0.0 && (area > 0.0) != counterClockwise) {
        std::reverse(ring.begin(), ring.end());
    }
}

/// The coordinates of a geometry before they are written: the converted positions, grouped into
/// runs (a line or a ring) and the runs into polygons.
struct GeometryCoordinates {
    std::vector<double> xy;            // x, y of every position
    std::vector<std::size_t> runEnds;  // the end of every run, in positions
    std::vector<std::size_t> partEnds; // the end of every polygon, in runs
    const char* type = nullptr;
    // How deep the arrays go: 1 a position (Point), 2 positions (MultiPoint, LineString), 3 runs
    // (MultiLineString, Polygon), 4 polygons (MultiPolygon).
    int depth = 0;
};

/// Puts the ring of positions [from, to) in the direction GeoJSON asks for (RFC 7946: outer
/// rings counter-clockwise, holes clockwise), whichever way it was drawn. A ring without area
/// keeps its order.
void OrientRing(std::vector<double>& xy, std::size_t from, std::size_t to, bool counterClockwise) {
    double area = 0.0;
    for (std::size_t i = from; i + 1 < to; ++i) {
        area += xy[2 * i] * xy[2 * i + 3] - xy[2 * i + 2] * xy[2 * i + 1];
    }
    if (area != 0.0 && (area > 0.0) != counterClockwise) {
        for (std::size_t i = from, j = to - 1; i < j; ++i, --j) {
            std::swap(xy[2 * i], xy[2 * j]);
            std::swap(xy[2 * i + 1], xy[2 * j + 1]);
        }
    }
}

/// The rings of the polygon whose outer ring is segment `outer`: the outer ring, then its holes.
/// A hole too short to be a ring is dropped; false when the outer ring is.
bool AddPolygon(GeoJSONExportContext& context, const Shape& shape, std::size_t outer,
                GeometryCoordinates& out, bool& converted) {
    const std::size_t firstRun = out.runEnds.size();
    auto ring = [&](const Impl::FeatureSegment& segment) {
        if (segment.count < 3 || segment.offset < 0) {
            return false;
        }
        const std::size_t from = out.xy.size() / 2;
        if (!context.appendVertices(out.xy, shape, std::uint32_t(segment.offset),
                                    std::uint32_t(segment.count), true)) {
            converted = false;
            out.xy.resize(2 * from);
            return false;
        }
        OrientRing(out.xy, from, out.xy.size() / 2, out.runEnds.size() == firstRun);
        out.runEnds.push_back(out.xy.size() / 2);
        return true;
    };
    if (!ring(shape.segments[outer])) {
        return false;
    }
    for (const Impl::FeatureSegment& segment : shape.segments) {
        if (segment.parent == std::int32_t(outer)) {
            ring(segment);
        }
    }
    if (converted) {
        out.partEnds.push_back(out.runEnds.size());
    }
    return converted;
}

/// The coordinates and type of a shape by the first rule that holds; false when it gives none.
bool ShapeCoordinates(GeoJSONExportContext& context, const Shape& shape, GeometryCoordinates& out,
                      const char*& why) {
    const std::uint32_t kind = shape.flags & Shape::KindMask;
    const std::size_t vertexCount = shape.vertices.size();
    why = "position cannot be converted";
    if ((kind & Shape::KindPoints) != 0 && vertexCount >= 1) {
        if (vertexCount == 1) {
            const double3 p = context.transformed(shape.vertices[0]);
            double x = 0.0;
            double y = 0.0;
            if (!context.convert2D(p.x, -p.z, x, y)) {
                return false;
            }
            out.xy = {x, y};
            out.type = "Point";
            out.depth = 1;
            return true;
        }
        out.type = "MultiPoint";
        out.depth = 2;
        out.runEnds.push_back(vertexCount);
        return context.appendVertices(out.xy, shape, 0, std::uint32_t(vertexCount), false);
    }
    if ((kind & Shape::KindLines) != 0 && !shape.segments.empty()) {
        for (const Impl::FeatureSegment& segment : shape.segments) {
            if (segment.count < 2 || segment.offset < 0) {
                continue; // not a line: a LineString needs two positions
            }
            if (!context.appendVertices(out.xy, shape, std::uint32_t(segment.offset),
                                        std::uint32_t(segment.count), false)) {
                return false;
            }
            out.runEnds.push_back(out.xy.size() / 2);
        }
        why = "no line of two or more vertices";
        if (out.runEnds.empty()) {
            return false;
        }
        const bool single = shape.segments.size() == 1;
        out.type = single ? "LineString" : "MultiLineString";
        out.depth = single ? 2 : 3;
        return true;
    }
    if ((kind & Shape::KindPolygons) != 0) {
        std::size_t outerCount = 0;
        for (const Impl::FeatureSegment& segment : shape.segments) {
            outerCount += segment.parent == -1 ? 1 : 0;
        }
        bool converted = true;
        for (std::size_t i = 0; i < shape.segments.size(); ++i) {
            if (shape.segments[i].parent == -1 && !AddPolygon(context, shape, i, out, converted) &&
                !converted) {
                return false;
            }
        }
        why = "no ring of three or more vertices";
        if (out.partEnds.empty()) {
            return false;
        }
        out.type = outerCount == 1 ? "Polygon" : "MultiPolygon";
        out.depth = outerCount == 1 ? 3 : 4;
        return true;
    }
    why = "empty shape";
    return false;
}

void WritePosition(Json::RecordWriter& out, const std::vector<double>& xy, std::size_t at) {
    out.beginArray();
    out.number(xy[2 * at]);
    out.number(xy[2 * at + 1]);
    out.endArray();
}

/// The positions [from, to) as an array.
void WriteRun(Json::RecordWriter& out, const std::vector<double>& xy, std::size_t from,
              std::size_t to) {
    out.beginArray();
    for (std::size_t i = from; i < to; ++i) {
        WritePosition(out, xy, i);
    }
    out.endArray();
}

/// The runs [from, to) as an array of arrays.
void WriteRuns(Json::RecordWriter& out, const GeometryCoordinates& c, std::size_t from,
               std::size_t to) {
    out.beginArray();
    for (std::size_t r = from; r < to; ++r) {
        WriteRun(out, c.xy, r == 0 ? 0 : c.runEnds[r - 1], c.runEnds[r]);
    }
    out.endArray();
}

void WriteCoordinates(Json::RecordWriter& out, const GeometryCoordinates& c) {
    switch (c.depth) {
    case 1: WritePosition(out, c.xy, 0); break;
    case 2: WriteRun(out, c.xy, 0, c.runEnds.front()); break;
    case 3:
        // A Polygon is the runs of its one polygon (holes dropped on the way are not among them).
        WriteRuns(out, c, 0, c.partEnds.empty() ? c.runEnds.size() : c.partEnds.front());
        break;
    default:
        out.beginArray();
        for (std::size_t p = 0; p < c.partEnds.size(); ++p) {
            WriteRuns(out, c, p == 0 ? 0 : c.partEnds[p - 1], c.partEnds[p]);
        }
        out.endArray();
        break;
    }
}

/// The OpenStreetMap tags of a category as an object of texts.
void WriteTags(Json::RecordWriter& out, const CategoryTagSet& tags) {
    out.beginObject();
    for (const auto& [key, value] : tags.tags) {
        out.member(key, std::string_view(value));
    }
    out.endObject();
}

/// The OpenStreetMap tags of a category number, or null when it has none.
const CategoryTagSet* TagsOfCategory(std::int32_t category) {
    const CategoryTagSet* tags = CategoryTags::Get().find(category);
    return tags != nullptr && !tags->tags.empty() ? tags : nullptr;
}

/// One of the editor's own properties of a feature: a number, a text or a category's tags.
struct OwnProperty {
    OwnProperty(std::string_view name, std::int64_t value) : key(name), number(value) {}
    OwnProperty(std::string_view name, std::string value)
        : key(name), text(std::move(value)), isText(true) {}
    OwnProperty(std::string_view name, const CategoryTagSet& value) : key(name), tags(&value) {}

    std::string_view key;
    std::int64_t number = 0;
    std::string text;
    const CategoryTagSet* tags = nullptr;
    bool isText = false;
    bool written = false;
};

void WriteOwn(Json::RecordWriter& out, OwnProperty& property) {
    out.key(property.key);
    if (property.tags != nullptr) {
        WriteTags(out, *property.tags);
    } else if (property.isText) {
        out.text(property.text);
    } else {
        out.integer(property.number);
    }
    property.written = true;
}

/// The identity a reference to the object carries (id, UUID text or serial number).
OwnProperty IdentityOf(GeoJSONExportContext& context, const Identifiable& object,
                       std::string_view key = {}) {
    switch (context.identifierType) {
    case kIdentifierUUID: return OwnProperty(key, EncodeBase64(object.GetUUID()));
    case kIdentifierSerialNumber: return OwnProperty(key, context.serialNumberOf(object));
    default: return OwnProperty(key, object.GetId());
    }
}

/// "mid" (and "uuid" for identifier type 1) of the object.
void AddIdentity(GeoJSONExportContext& context, const Identifiable& object,
                 std::vector<OwnProperty>& own) {
    switch (context.identifierType) {
    case kIdentifierId: own.push_back(OwnProperty("mid", object.GetId())); break;
    case kIdentifierUUID:
        own.push_back(OwnProperty("mid", object.GetId()));
        own.push_back(OwnProperty("uuid", EncodeBase64(object.GetUUID())));
        break;
    case kIdentifierSerialNumber:
        own.push_back(OwnProperty("mid", context.serialNumberOf(object)));
        break;
    default: break;
    }
}

/// The reference to a present target under the key (-1 or "" for none).
OwnProperty ReferenceTo(GeoJSONExportContext& context, const Identifiable* target,
                        std::string_view key) {
    if (IsAliveAndVisible(target)) {
        return IdentityOf(context, *target, key);
    }
    if (context.identifierType == kIdentifierUUID) {
        return OwnProperty(key, std::string());
    }
    return OwnProperty(key, -1);
}

void WriteAll(Json::RecordWriter& out, std::vector<OwnProperty>& own) {
    for (OwnProperty& property : own) {
        WriteOwn(out, property);
    }
}

/// The feature's "id" as it was imported (RFC 7946: a string or a number), when it had one. No
/// identifier choice of the export writes that member itself (theirs go into "properties").
void WriteFeatureId(Json::RecordWriter& out, const std::string& kept) {
    if (kept.empty()) return;
    const OrderedValue id = OrderedValue::parse(kept, nullptr, false);
    if (!id.is_string() && !id.is_number()) return;
    out.key("id");
    out.tree(id);
}

/// The properties object: what the feature carried when it was imported, in its order, where the
/// editor's own keys take their current values in place; then the editor's keys it did not carry.
void WriteProperties(Json::RecordWriter& out, const std::string& kept,
                     std::vector<OwnProperty>& own) {
    auto write = [&out](OwnProperty& property) { WriteOwn(out, property); };
    out.beginObject();
    if (!kept.empty()) {
        const OrderedValue carried = OrderedValue::parse(kept, nullptr, false);
        if (carried.is_object()) {
            for (auto it = carried.begin(); it != carried.end(); ++it) {
                auto same = std::find_if(own.begin(), own.end(), [&it](const OwnProperty& p) {
                    return !p.written && p.key == it.key();
                });
                if (same != own.end()) {
                    write(*same);
                } else {
                    out.key(it.key());
                    out.tree(it.value());
                }
            }
        }
    }
    for (OwnProperty& property : own) {
        if (!property.written) {
            write(property);
        }
    }
    out.endObject();
}

/// The feature of a geometry item, its coordinates given.
void WriteGeometryFeature(GeoJSONExportContext& context, const GeometryItem& item,
                          const GeometryCoordinates& coordinates, Json::RecordWriter& out) {
    std::vector<OwnProperty> own;
    own.reserve(8);
    auto number = [&own](std::string_view key, std::int64_t value) {
        own.emplace_back(key, value);
    };
    auto text = [&own](std::string_view key, std::string value) {
        own.emplace_back(key, std::move(value));
    };
    number("type", 0);
    number("order", item.GetIndex());
    number("layer", item.GetParent() != nullptr ? item.GetParent()->GetIndex() : -1);
    AddIdentity(context, item, own);
    if (!item.GetName().empty()) {
        text("name", item.GetName());
    }
    std::int32_t code = 0;
    if (const POIItem* poi = FirstLinkedPOI(item);
        poi != nullptr && DisplayCodeOf(poi->category, code)) {
        number("dp_code", code);
        number("ncode", poi->category);
        if (const CategoryTagSet* tags = TagsOfCategory(poi->category)) {
            own.emplace_back("osm_tags", *tags);
        }
    }
    out.beginObject();
    out.member("type", "Feature");
    WriteFeatureId(out, item.featureId);
    out.key("geometry");
    out.beginObject();
    out.key("coordinates");
    WriteCoordinates(out, coordinates);
    out.member("type", coordinates.type);
    out.endObject();
    out.key("properties");
    WriteProperties(out, item.featureProperties, own);
    out.endObject();
}

bool WritePOIFeature(GeoJSONExportContext& context, POIItem& poi, Json::RecordWriter& out);
bool WriteNodeFeature(GeoJSONExportContext& context, GraphNodeItem& node, Json::RecordWriter& out);
bool WriteEdgeFeature(GeoJSONExportContext& context, GraphEdgeItem& edge, Json::RecordWriter& out);

/// The features of one layer's visible items, appended to the collection's "features".
void WriteLayerItems(const SerializerBase& self, Layer& layer, OrderedValue& value,
                     GeoJSONExportContext& context) {
    // The source may run after this writer has returned (a streamed document): it finds the
    // items' writers in the registry, as this writer's lookup does. Geometry items, the bulk of
    // most files, POIs and route graphs go straight into the text; annotations as a tree each.
    Json::AppendRecords(value, "features", [&layer, &context](Json::RecordWriter& out) {
        GeometryCoordinates coordinates;
        for (Item* item : layer.items) {
            if (item == nullptr || !IsAliveAndVisible(item)) {
                continue;
            }
            SerializerBase* writer =
                    FindProjectFileSerializer(item->typeInfo(), kFileFormatVersion, kGeoJSONFormat);
            if (writer == nullptr) {
                continue;
            }
            if (GeometryItem* geometry = item->asGeometryItem()) {
                coordinates = GeometryCoordinates{};
                const char* why = nullptr;
                if (ShapeCoordinates(context, GeometryItem::GetShapeData(*geometry), coordinates,
                                     why)) {
                    WriteGeometryFeature(context, *geometry, coordinates, out);
                } else {
                    TellLeftOut(*geometry, why);
                }
                continue;
            }
            if (POIItem* poi = item->asPOIItem()) {
                WritePOIFeature(context, *poi, out);
                continue;
            }
            if (GraphNodeItem* node = item->asGraphNodeItem()) {
                WriteNodeFeature(context, *node, out);
                continue;
            }
            if (GraphEdgeItem* edge = item->asGraphEdgeItem()) {
                WriteEdgeFeature(context, *edge, out);
                continue;
            }
            OrderedValue feature;
            if (writer->serialize(item, &feature, &context) && feature.is_object()) {
                out.tree(feature);
            }
        }
    });
}

OrderedValue LayerEntry(Layer& layer) {
    OrderedValue entry = OrderedValue::object();
    entry["name"] = layer.displayName();
    entry["hint"] = layer.hint;
    return entry;
}

void WriteCollectionHead(OrderedValue& value, GeoJSONExportContext& context) {
    Json::MakeObject(value);
    if (!value.contains("type")) {
        value["type"] = "FeatureCollection";
    }
    if (context.transformer) {
        OrderedValue crs = OrderedValue::object();
        crs["type"] = "name";
        crs["properties"]["name"] = context.targetUrn();
        value["crs"] = std::move(crs);
    }
    if (!value.contains("features")) {
        value["features"] = OrderedValue::array();
    }
    value["version"] = 2;
}

} // namespace

void WriteJson(const SerializerBase& self, Stage& stage, OrderedValue& value, void* options,
               GeoJSONFormatTag) {
    GeoJSONExportContext& context = ContextOf(options);
    WriteCollectionHead(value, context);
    for (Layer* layer : stage.layers) {
        if (layer == nullptr) {
            continue;
        }
        WriteLayerItems(self, *layer, value, context);
        value["layerName"][layer->displayName()] = layer->GetIndex();
    }
    OrderedValue& table = value["layer"];
    for (Layer* layer : stage.layers) {
        if (layer != nullptr) {
            table[std::to_string(layer->GetIndex())] = LayerEntry(*layer);
        }
    }
}

void WriteJson(const SerializerBase& self, Layer& layer, OrderedValue& value, void* options,
               GeoJSONFormatTag) {
    GeoJSONExportContext& context = ContextOf(options);
    WriteCollectionHead(value, context);
    WriteLayerItems(self, layer, value, context);
    value["layerName"][layer.displayName()] = layer.GetIndex();
    if (!value.contains("layer") || !value["layer"].is_object()) {
        value["layer"] = OrderedValue::object();
    }
    value["layer"][std::to_string(layer.GetIndex())] = LayerEntry(layer);
}

void WriteJson(const SerializerBase&, GeometryItem& item, OrderedValue& value, void* options,
               GeoJSONFormatTag) {
    GeoJSONExportContext& context = ContextOf(options);
    GeometryCoordinates coordinates;
    const char* why = nullptr;
    if (!ShapeCoordinates(context, GeometryItem::GetShapeData(item), coordinates, why)) {
        LeaveOut(value, item, why);
        return;
    }
    value = nullptr;
    Json::TreeRecordWriter out(value);
    WriteGeometryFeature(context, item, coordinates, out);
}

namespace {

/// The position of a point feature, converted; false when it cannot be.
bool PointPosition(GeoJSONExportContext& context, const double3& position, double& x, double& y) {
    const double3 p = context.transformed(position);
    return context.convert2D(p.x, -p.z, x, y);
}

/// {"type": "Feature", "geometry": {"type": `type`, "coordinates": : the caller writes the
/// coordinates, then BeginProperties().
void BeginFeatureGeometry(Json::RecordWriter& out, const char* type, const std::string& id = {}) {
    out.beginObject();
    out.member("type", "Feature");
    WriteFeatureId(out, id);
    out.key("geometry");
    out.beginObject();
    out.member("type", type);
    out.key("coordinates");
}

/// Closes the geometry and opens "properties", closed by EndFeature().
void BeginProperties(Json::RecordWriter& out) {
    out.endObject();
    out.key("properties");
    out.beginObject();
}

/// {"type": "Feature", "geometry": {"type": "Point", "coordinates": [x, y]}, "properties": {,
/// closed by EndFeature().
void BeginPointFeature(Json::RecordWriter& out, double x, double y) {
    BeginFeatureGeometry(out, "Point");
    out.beginArray();
    out.number(x);
    out.number(y);
    out.endArray();
    BeginProperties(out);
}

void EndFeature(Json::RecordWriter& out) {
    out.endObject();
    out.endObject();
}

const double3& PlanPosition(Item& item) {
    static const double3 origin{0.0};
    Plan::Object* object = item.planObject();
    return object != nullptr ? object->position() : origin;
}

bool WritePOIFeature(GeoJSONExportContext& context, POIItem& poi, Json::RecordWriter& out) {
    double x = 0.0;
    double y = 0.0;
    if (!PointPosition(context, PlanPosition(poi), x, y)) {
        TellLeftOut(poi, "position cannot be converted");
        return false;
    }
    std::int32_t code = 0;
    const bool known = DisplayCodeOf(poi.category, code);
    const Stage* stage = poi.stage();
    const std::string& display = poi.textDisplay.Current();
    const std::string& full = poi.textFull.Current();
    BeginFeatureGeometry(out, "Point", poi.featureId);
    out.beginArray();
    out.number(x);
    out.number(y);
    out.endArray();
    out.endObject();
    std::vector<OwnProperty> own;
    own.reserve(12);
    own.emplace_back("type", 1);
    own.emplace_back("stage", stage != nullptr ? stage->GetName() : std::string());
    own.emplace_back("layer", poi.GetParent() != nullptr ? poi.GetParent()->GetIndex() : -1);
    own.emplace_back("order", poi.GetIndex());
    own.emplace_back("name_dp", display);
    own.emplace_back("name_full", full.empty() ? display : full);
    own.emplace_back("dp_code", known ? code : 0);
    own.emplace_back("ncode", known ? poi.category : 0);
    if (const CategoryTagSet* tags = known ? TagsOfCategory(poi.category) : nullptr) {
        own.emplace_back("osm_tags", *tags);
    }
    own.emplace_back("visibility", poi.visibility);
    AddIdentity(context, poi, own);
    own.push_back(ReferenceTo(context, poi.geometry, "geometry"));
    // What the point carried when it was imported comes back in its order, as a shape's does.
    out.key("properties");
    WriteProperties(out, poi.featureProperties, own);
    out.endObject();
    return true;
}

bool WriteNodeFeature(GeoJSONExportContext& context, GraphNodeItem& node, Json::RecordWriter& out) {
    double x = 0.0;
    double y = 0.0;
    if (!PointPosition(context, PlanPosition(node), x, y)) {
        TellLeftOut(node, "position cannot be converted");
        return false;
    }
    // Serial numbers are handed out in this order: the node, its geometry, its joints.
    std::vector<OwnProperty> own;
    AddIdentity(context, node, own);
    own.push_back(ReferenceTo(context, node.geometry, "geometry"));
    std::vector<std::pair<OwnProperty, double>> joints;
    for (const auto& [other, weight] : node.joints) {
        if (IsAliveAndVisible(other)) {
            joints.emplace_back(IdentityOf(context, *other), double(weight));
        }
    }
    BeginPointFeature(out, x, y);
    out.member("type", 2);
    out.member("transitType", node.transitType);
    out.member("weight", double(node.weight));
    out.key("joints");
    out.beginArray();
    for (auto& [other, weight] : joints) {
        out.beginArray();
        if (other.isText) {
            out.text(other.text);
        } else {
            out.integer(other.number);
        }
        out.number(weight);
        out.endArray();
    }
    out.endArray();
    WriteAll(out, own);
    EndFeature(out);
    return true;
}

bool WriteEdgeFeature(GeoJSONExportContext& context, GraphEdgeItem& edge, Json::RecordWriter& out) {
    std::array<double, 4> line{};
    std::size_t at = 0;
    for (GraphNodeItem* end : {edge.from, edge.to}) {
        if (!IsAliveAndVisible(end)) {
            TellLeftOut(edge, "end node missing");
            return false;
        }
        if (!PointPosition(context, PlanPosition(*end), line[at], line[at + 1])) {
            TellLeftOut(edge, "position cannot be converted");
            return false;
        }
        at += 2;
    }
    BeginFeatureGeometry(out, "LineString");
    out.beginArray();
    for (std::size_t i = 0; i < line.size(); i += 2) {
        out.beginArray();
        out.number(line[i]);
        out.number(line[i + 1]);
        out.endArray();
    }
    out.endArray();
    BeginProperties(out);
    out.member("type", 3);
    out.key("weights");
    out.beginArray();
    out.number(double(edge.weights.x));
    out.number(double(edge.weights.y));
    out.endArray();
    std::vector<OwnProperty> own;
    AddIdentity(context, edge, own);
    own.push_back(ReferenceTo(context, edge.from, "from"));
    own.push_back(ReferenceTo(context, edge.to, "to"));
    WriteAll(out, own);
    EndFeature(out);
    return true;
}

/// The tree of a feature a record function writes; null when it leaves the feature out.
template <class Kind, class Write>
void FeatureTree(OrderedValue& value, void* options, Kind& object, Write write) {
    GeoJSONExportContext& context = ContextOf(options);
    value = nullptr;
    Json::TreeRecordWriter out(value);
    if (!write(context, object, out)) {
        value = nullptr;
    }
}

} // namespace

void WriteJson(const SerializerBase&, POIItem& poi, OrderedValue& value, void* options,
               GeoJSONFormatTag) {
    FeatureTree(value, options, poi, WritePOIFeature);
}

void WriteJson(const SerializerBase&, GraphNodeItem& node, OrderedValue& value, void* options,
               GeoJSONFormatTag) {
    FeatureTree(value, options, node, WriteNodeFeature);
}

void WriteJson(const SerializerBase&, GraphEdgeItem& edge, OrderedValue& value, void* options,
               GeoJSONFormatTag) {
    FeatureTree(value, options, edge, WriteEdgeFeature);
}

void WriteJson(const SerializerBase&, AnnotationItem& annotation, OrderedValue& value,
               void* options, GeoJSONFormatTag) {
    GeoJSONExportContext& context = ContextOf(options);
    const AnnotationItem::Overlay box = annotation.BuildOverlay();
    std::array<double3, 8> corners;
    for (int k = 0; k < 8; ++k) {
        corners[k] = box.center + ((k & 1) ? box.axes[0] : -box.axes[0]) +
                     ((k & 2) ? box.axes[1] : -box.axes[1]) +
                     ((k & 4) ? box.axes[2] : -box.axes[2]);
    }
    static constexpr std::array<std::array<int, 4>, 6> kBox = {
            {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 5, 7, 3}, {0, 1, 5, 4}, {2, 3, 7, 6}}};
    std::size_t first = 0;
    std::size_t count = 6;
    switch (context.annotationPolygonType) {
    case kAnnotationBackFace:
        first = 1;
        count = 1;
        break;
    case kAnnotationMiddleFace:
        for (int k = 0; k < 4; ++k) corners[k] = (corners[k] + corners[k + 4]) * 0.5;
        count = 1;
        break;
    case kAnnotationFrontFace: count = 1; break;
    default: break;
    }
    OrderedValue faces = OrderedValue::array();
    for (std::size_t f = first; f < first + count; ++f) {
        OrderedValue ring = OrderedValue::array();
        for (int corner : {kBox[f][0], kBox[f][1], kBox[f][2], kBox[f][3], kBox[f][0]}) {
            OrderedValue point;
            if (!context.writePoint3D(point, context.transformed(corners[corner]))) {
                LeaveOut(value, annotation, "position cannot be converted");
                return;
            }
            ring.push_back(std::move(point));
        }
        OrientRing(ring, true);
        faces.push_back(OrderedValue::array({std::move(ring)}));
    }
    std::vector<OwnProperty> own;
    AddIdentity(context, annotation, own);
    value = nullptr;
    Json::TreeRecordWriter out(value);
    BeginFeatureGeometry(out, "MultiPolygon");
    out.tree(faces);
    BeginProperties(out);
    out.member("classId", annotation.classId);
    out.member("type", 4);
    WriteAll(out, own);
    EndFeature(out);
}

// --- reading ---------------------------------------------------------------------------------

namespace {

/// Logs a feature the reader leaves out and counts it.
/// Counts a skipped feature under its reason for the import's message and logs it by its
/// number and, when it has one, its name.
void Skip(GeoJSONImportOptions* options, const simdjson::dom::element& feature, std::size_t index,
          const std::string& why) {
    std::string reason = why;
    if (options != nullptr) {
        ++options->skipped;
        // Positions the projection cannot take: said as ogr2ogr's skips are understood.
        if (why.find("cannot be converted") != std::string::npos) {
            reason = "lie outside what " +
                     (options->projectSystem.empty() ? std::string("the project's system")
                                                     : options->projectSystem) +
                     " can convert";
        }
        auto& reasons = options->skipReasons;
        auto same = std::find_if(reasons.begin(), reasons.end(),
                                 [&reason](const auto& r) { return r.first == reason; });
        if (same != reasons.end()) {
            ++same->second;
        } else {
            reasons.emplace_back(reason, 1);
        }
    }
    simdjson::dom::element properties, name;
    std::string_view nameText;
    const bool named = Dom::Member(feature, "properties", properties) &&
                       Dom::Member(properties, "name", name) && Dom::Text(name, nameText) &&
                       !nameText.empty();
    Logger::Instance().Log(LogLevel::Warning,
                           "Deserializer<{}>::deserialize() -> feature {}{} skipped : {}",
                           kFileFormatVersion, index,
                           named ? " (\"" + std::string(nameText) + "\")" : std::string(), why);
}

/// Adds a read item to the layer as an undoable step of the running batch.
void AddToLayer(Project* project, Layer& layer, Item* item) {
    auto* command = CommandManager::Get().Push<CommandItemAddOrRemove<0>>(
            CommandAction::Applied, project, &layer, item, kUnknownIndex);
    if (command != nullptr) {
        command->redo();
    } else {
        CommandItemAddOrRemove<0>(project, &layer, item).redo();
    }
}

/// The object the feature's identity names or a new one; null (logged) when it names an object
/// of another kind or one this read has filled already.
template <class Kind> Kind* ResolveFeatureItem(Provider* provider, const Json::Value& identity,
                                               tsl::robin_set<const Item*>& read,
                                               std::string& why) {
    Kind* item = provider->Resolve<Kind>(identity);
    if (provider->Failed()) {
        why = provider->Error();
        provider->ClearFailure();
        return nullptr;
    }
    if (item == nullptr) {
        why = "no object could be made";
        return nullptr;
    }
    if (!read.insert(item).second || item->GetParent() != nullptr) {
        why = "repeated identity";
        return nullptr;
    }
    return item;
}

} // namespace

void ReadJson(const DeserializerBase&, Layer& layer, const simdjson::dom::element& value,
              Provider* provider, void* options, GeoJSONFormatTag) {
    auto* importOptions = static_cast<GeoJSONImportOptions*>(options);
    if (!value.is_object()) {
        throw ProjectFileError("the document is not a JSON object");
    }
    simdjson::dom::element features;
    if (!Dom::Member(value, "features", features) || provider == nullptr) {
        return;
    }
    Project* project = provider->GetProject();
    const bool geometryAllowed = Layer::AcceptsItemKind(&layer, kItemTypeGeometry);
    const bool poiAllowed = Layer::AcceptsItemKind(&layer, kItemTypePOI);
    GeometryParameterMap geometryReader(importOptions);
    POIFeatureReader poiReader;
    tsl::robin_set<const Item*> read;
    const int locale = LocaleConfig::Current().primary;
    Dom::ForEachElement(features, [&](const simdjson::dom::element& element, std::size_t index) {
        std::string why;
        if (geometryAllowed && geometryReader.deserialize(element)) {
            Impl::FeatureD shape;
            if (!geometryReader.fill(shape)) {
                Skip(importOptions, element, index, geometryReader.Error());
                return;
            }
            if (shape.vertices.empty()) {
                Skip(importOptions, element, index, "no position");
                return;
            }
            const Json::Value identity = FeatureIdentity(element);
            auto* item = ResolveFeatureItem<GeometryItem>(provider, identity, read, why);
            if (item == nullptr) {
                Skip(importOptions, element, index, why);
                return;
            }
            provider->Invalidate(item, identity);
            simdjson::dom::element properties, name;
            std::string_view nameText;
            if (Dom::Member(element, "properties", properties) &&
                Dom::Member(properties, "name", name) && Dom::Text(name, nameText) &&
                !nameText.empty()) {
                item->SetName(std::string(nameText));
            }
            item->featureProperties = KeptFeatureProperties(
                    element, importOptions != nullptr && importOptions->editorDocument);
            item->featureId = KeptFeatureId(element);
            Impl::FeatureD& data = GeometryItem::GetShapeData(*item);
            data.vertices = std::move(shape.vertices);
            data.segments = std::move(shape.segments);
            data.flags = (data.flags & ~Impl::FeatureD::KindMask) | shape.flags;
            AddToLayer(project, layer, item);
            if (importOptions != nullptr) ++importOptions->geometries;
            return;
        }
        if (poiAllowed && poiReader.read(element)) {
            double3 position;
            try {
                position = ReadCoordinate(importOptions, poiReader.coordinates);
            } catch (const std::exception& error) {
                Skip(importOptions, element, index, error.what());
                return;
            }
            const Json::Value identity = FeatureIdentity(element);
            auto* poi = ResolveFeatureItem<POIItem>(provider, identity, read, why);
            if (poi == nullptr) {
                Skip(importOptions, element, index, why);
                return;
            }
            provider->Invalidate(poi, identity);
            poi->setPosition(double3(position.x, position.z, -position.y));
            poi->category = poiReader.category;
            poi->featureProperties = KeptFeatureProperties(
                    element, importOptions != nullptr && importOptions->editorDocument, true);
            poi->featureId = KeptFeatureId(element);
            const std::string text(poiReader.name);
            if (locale >= 0 && locale < LocaleString::kCount) {
                poi->textFull.texts[std::size_t(locale)] = text;
                poi->textDisplay.texts[std::size_t(locale)] = text;
            }
            AddToLayer(project, layer, poi);
            if (importOptions != nullptr) ++importOptions->pois;
            return;
        }
        Skip(importOptions, element, index, "not a shape or a named point the chosen layers take");
    });
}

void ReadJson(const DeserializerBase&, Stage&, const simdjson::dom::element&, Provider*, void*,
              GeoJSONFormatTag) {
    // A stage takes no features itself; its layers are the targets of an import.
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Stage, 7946)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Layer, 7946)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::GeometryItem, 7946)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::POIItem, 7946)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::GraphNodeItem, 7946)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::GraphEdgeItem, 7946)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AnnotationItem, 7946)
TARN_DEFINE_GEOJSON_DESERIALIZER(::Tarn::Studio::IntegrationUI::Stage)
TARN_DEFINE_GEOJSON_DESERIALIZER(::Tarn::Studio::IntegrationUI::Layer)
