// The project file's structure: the project, its stage groups, stages and layers.

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StreamedDocument.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemKindTable.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/UnknownItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/KeptPropertiesOrder.h"

#include <math/vec2.h>
#include <math/vec3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <typeindex>

namespace Tarn::Studio::IntegrationUI {

using Json::MemberIndex;
using Json::OrderedValue;
using Json::Value;

using Json::ReferenceText;
using Json::ResolveReference;
using Json::ReadDefinedElement;
using Json::ThrowIfFailed;

Identifiable* Json::ReadDefinedElement(std::type_index kind, const DeserializerBase& reader,
                                       const Value& element, Provider* provider, Project* owner,
                                       void* options) {
    if (!element.is_object()) { // the kind's name is looked up only for the message
        Json::ExpectObject(element, TypeRegistry::Instance().GetName(kind).c_str());
    }
    // The element's identity and its kinds' members are looked up in one index of its members.
    const MemberIndex members(element);
    Identifiable* object = nullptr;
    if (provider != nullptr) {
        object = provider->Resolve(kind, element);
        ThrowIfFailed(provider);
        if (object == nullptr) {
            return nullptr;
        }
        provider->Invalidate(object, element);
    } else {
        Statable* created = Project::CreateItem(owner, kind, {}, -1, UUID{});
        object = created != nullptr ? created->asIdentifiable() : nullptr;
        if (object == nullptr) {
            return nullptr;
        }
    }
    reader.deserialize(object, &element, provider, options);
    if (provider != nullptr) {
        provider->AttachToParent(object, element);
        ThrowIfFailed(provider);
    }
    return object;
}

namespace {

/// The version of the program written into every file's "meta"."client".
constexpr int kClientVersion[4] = {1, 6, 4, 4};

std::string ClientText() {
    return fmt::format("{}.{}.{}-{}", kClientVersion[0], kClientVersion[1], kClientVersion[2],
                       kClientVersion[3]);
}

/// An end of an edge just read that the layer can keep it for: alive and shown, or hidden by its
/// author (the node's own state; its layer and stage may not be linked yet).
bool KeptEnd(const GraphNodeItem* node) {
    return node != nullptr && ReferenceInfo::IsAlive(node) && node->Statable::isInDocument();
}

/// Whether an item just read stays in its layer: alive, not left hidden by its reader unless the
/// file keeps it hidden, and for an edge, both ends kept.
bool KeptAfterReading(const Item& item, bool keptHidden) {
    if (!ReferenceInfo::IsAlive(&item)) return false;
    if ((item.state & Statable::kHidden) != 0 && !keptHidden) return false;
    const GraphEdgeItem* edge = item.asGraphEdgeItem();
    return edge == nullptr || (KeptEnd(edge->from) && KeptEnd(edge->to));
}

/// Writes every live member of a list that belongs to the document (shown or hidden by its
/// author; removed ones are left out) with the kind's writer into an array (element by element
/// as the text goes out, when the document is streamed).
template <class Kind> void WriteList(OrderedValue& object, const char* key,
                                     const std::vector<Kind*>& list, void* options) {
    Json::AppendElements(object, key, [&list, options](const Json::StreamedDocument::Emit& emit) {
        for (Kind* member : list) {
            if (!IsAliveAndInDocument(member)) {
                continue;
            }
            OrderedValue element;
            if (ProjectFileWriter<Kind>{}.Write(*member, element, options)) {
                emit(element);
            }
        }
    });
}

template <class Kind> void ReadList(std::vector<Kind*>& list, const Value& array,
                                    Provider* provider, Project* owner, void* options) {
    list.clear();
    list.reserve(array.size());
    const ProjectFileReader<Kind> reader;
    for (const Value& element : array) {
        Identifiable* object =
                ReadDefinedElement(typeid(Kind), reader, element, provider, owner, options);
        if (object != nullptr) {
            list.push_back(static_cast<Kind*>(object));
        }
    }
}

/// The item kinds by their "itemType" number (2 to 11): the document's own and those registered
/// in the item kind table.
std::type_index BuiltInItemKind(std::int32_t number) {
    switch (number) {
    case kItemTypeModel: return typeid(ModelItem);
    case kItemTypeImage: return typeid(ImageItem);
    case kItemTypeGeometry: return typeid(GeometryItem);
    case kItemTypePOI: return typeid(POIItem);
    case kItemTypeGraphNode: return typeid(GraphNodeItem);
    case kItemTypeGraphEdge: return typeid(GraphEdgeItem);
    case kItemTypeAnnotation: return typeid(AnnotationItem);
    default: break;
    }
    if (std::optional<std::type_index> kind = ItemKindTable::Instance().KindOfItemType(number)) {
        return *kind;
    }
    return TypeRegistry::VoidType();
}

/// The kind an item record names: its built-in "itemType", else its registered "type"; the void
/// type when this editor knows neither.
std::type_index KindOfItemRecord(const Value& element, std::int32_t number) {
    std::type_index kind = BuiltInItemKind(number);
    if (kind != TypeRegistry::VoidType()) return kind;
    const Value* type = Json::Find(element, "type");
    if (type == nullptr || !type->is_string()) return TypeRegistry::VoidType();
    return TypeRegistry::Instance().FindByName(type->get_ref<const std::string&>());
}

/// The objects a project file's stages hold (stages, layers and items; one more layer a stage
/// for the one a load may add), counted over the lists alone. Malformed parts count nothing
/// (the read itself refuses them).
std::size_t CountStageObjects(const Value& stages) {
    const auto list = [](const Value& object, const char* key) -> const Value* {
        if (!object.is_object()) return nullptr;
        const Value* member = Json::Find(object, key);
        return member != nullptr && member->is_array() ? member : nullptr;
    };
    std::size_t count = 0;
    for (const Value& stage : stages) {
        count += 2;
        const Value* layers = list(stage, "layers");
        if (layers == nullptr) continue;
        for (const Value& layer : *layers) {
            ++count;
            if (const Value* items = list(layer, "items")) count += items->size();
        }
    }
    return count;
}

/// Kinds that can never be a layer's member, whatever a file says.
bool IsContainerKind(std::type_index kind) {
    return kind == typeid(Project) || kind == typeid(Asset) || kind == typeid(StageGroup) ||
           kind == typeid(Stage) || kind == typeid(Layer);
}

// --- coordinate reference system -------------------------------------------------------------

void WriteCRS(const Project& project, OrderedValue& value, void* options) {
    const ProjectCRS& crs = project.crs;
    OrderedValue member = OrderedValue::object();
    member["code"] = crs.crs != nullptr ? crs.crs->key : std::string();
    member["type"] = crs.kind;
    filament::math::double3 offset = crs.origin;
    ProjectFileWriter<filament::math::double3>{}.Write(offset, member["offset"], options);
    value["crs"] = std::move(member);
    // The definition of every system the catalog does not hold itself (user entries) and of
    // every user kind, so that reading finds or recreates the same entry.
    if (crs.crs != nullptr &&
        (crs.kind == 3 || Coord::CRSRegistry::find(crs.crs->key) != crs.crs)) {
        value["definition"] = crs.crs->definition;
    }
}

void ReadCRS(Project& project, const Value& value, const Value& crsValue, Provider* provider) {
    const std::string& code = Json::Member(Json::Require(crsValue, "code"), "code", Json::ToString);
    std::int32_t type = project.crs.kind;
    if (const Value* kind = Json::Find(crsValue, "type")) {
        type = Json::Member(*kind, "type", Json::ToInt32);
        if (type < 0 || type > 3) {
            throw ProjectFileError("\"crs\": type out of range : " + std::to_string(type));
        }
    }
    filament::math::double3 offset{0.0};
    ProjectFileReader<filament::math::double3>{}.Read(offset, Json::Require(crsValue, "offset"),
                                                      provider);
    const std::string* definition = nullptr;
    if (const Value* text = Json::Find(value, "definition")) {
        definition = &Json::Member(*text, "definition", Json::ToString);
    }

    const Coord::CRS* entry = nullptr;
    if (!code.empty()) {
        const Coord::CRS* builtIn = Coord::CRSRegistry::find(code);
        if (builtIn != nullptr && (definition == nullptr || *definition == builtIn->definition)) {
            entry = builtIn;
        } else if (definition != nullptr) {
            entry = Coord::CRSRegistry::getOrCreateUser(code, *definition);
        } else if (type != 0) {
            // Files that carry a user system's definition in "code", under the kind's name.
            entry = Coord::CRSRegistry::getOrCreateUser(Coord::crsTypeName(type), code);
        }
    }
    for (ProjectCRS* target : {&project.crs, &project.crsTarget}) {
        target->crs = entry;
        target->kind = type;
        target->origin = offset;
    }
}

} // namespace

// --- Project ---------------------------------------------------------------------------------

void WriteJson(const SerializerBase& self, Project& project, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Identifiable>{}.Write(project, value, options);
    value["version"] = project.version;
    WriteList(value, "stageGroups", project.stageGroups, options);
    value["root"] = ReferenceText(project.root);
    WriteList(value, "stages", project.stages, options);
    WriteList(value, "assets", project.assets, options);

    // Prototypes stand in no layer, so only their own hidden bit counts.
    OrderedValue annotations = OrderedValue::array();
    for (AnnotationItem* prototype : project.annotationPrototypes) {
        if (IsAliveAndActive(prototype)) {
            Json::AppendContained(self, prototype, annotations, options, kProjectFileFormat);
        }
    }
    value["data"] = {{"prototype", {{"annotation", std::move(annotations)}}}};

    WriteCRS(project, value, options);
    value["sync"] = {{"project", project.syncProject}, {"snapshot", project.syncSnapshot}};
    OrderedValue meta = OrderedValue::object();
    meta["uid"] = project.idCounter.load();
    meta["locale"] = nullptr;
    meta["client"] = ClientText();
    ProjectFileWriter<LocaleConfig>{}.Write(project.locale, meta["locale"], options);
    value["meta"] = std::move(meta);
}

void ReadJson(const DeserializerBase& self, Project& project, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    // The structure first: a file without its required parts changes nothing.
    Json::ExpectObject(value, "project");
    const Value& assets = Json::RequireArray(value, "assets");
    const Value& stages = Json::RequireArray(value, "stages");
    const Value& meta = Json::Require(value, "meta");
    Json::ExpectObject(meta, "\"meta\"");
    const std::int32_t uid = Json::Member(Json::Require(meta, "uid"), "uid", Json::ToInt32);
    // The counter hands out the next id as uid + 1: the largest id leaves no room for one.
    if (uid == std::numeric_limits<std::int32_t>::max()) {
        throw ProjectFileError("\"uid\": leaves no id for a new object");
    }
    const Value* stageGroups = Json::Find(value, "stageGroups");
    if (stageGroups != nullptr && !stageGroups->is_array()) {
        throw ProjectFileError(std::string("\"stageGroups\": type must be array, but is ") +
                               stageGroups->type_name());
    }
    const Value* annotations = nullptr;
    if (const Value* data = Json::Find(value, "data")) {
        const Value& prototype = Json::Require(*data, "prototype");
        annotations = &Json::RequireArray(prototype, "annotation");
    }
    const Value* crs = Json::Find(value, "crs");
    if (crs != nullptr) {
        Json::ExpectObject(*crs, "\"crs\"");
    }
    const Value* sync = Json::Find(value, "sync");
    if (sync != nullptr) {
        Json::ExpectObject(*sync, "\"sync\"");
    }

    ProjectFileReader<Identifiable>{}.Read(project, value, provider, options);
    if (const Value* uuid = Json::Find(value, "uuid"); uuid != nullptr && uuid->is_string()) {
        project.SetUUID(DecodeUUID(uuid->get_ref<const std::string&>()));
    }
    Json::ReadOptional(value, "version", project.version, Json::ToInt32);

    // The indexes grow once, not step by step as a large file's objects arrive.
    Project* owner = provider != nullptr ? provider->GetProject() : &project;
    if (owner != nullptr) {
        owner->ReserveObjects(assets.size() + CountStageObjects(stages) +
                              (stageGroups != nullptr ? stageGroups->size() : 0));
    }
    ReadList(project.assets, assets, provider, &project, options);

    std::int32_t defaultRootId = 0;
    if (const Value* root = Json::Find(value, "root")) {
        project.root = ResolveReference<StageGroup>(*root, provider);
    } else {
        // A file without a root group gets one. Its id follows every id the file hands out
        // ("meta"."uid" is the last of them), so it never repeats one of the file's ids.
        Project* target = provider != nullptr ? provider->GetProject() : &project;
        const std::int32_t last = std::max(target->idCounter.load(), uid);
        if (last >= std::numeric_limits<std::int32_t>::max() - 1) {
            throw ProjectFileError("\"uid\": leaves no id for the root group and a new object");
        }
        defaultRootId = last + 1;
        auto* group =
                Project::CreateItem<StageGroup>(target, "StageGroup (Default)", defaultRootId);
        if (group != nullptr && provider != nullptr) {
            provider->Invalidate(group, value);
        }
        project.root = group;
        if (group != nullptr) {
            project.stageGroups.push_back(group);
        }
    }
    if (stageGroups != nullptr) {
        ReadList(project.stageGroups, *stageGroups, provider, &project, options);
    }
    ReadList(project.stages, stages, provider, &project, options);

    if (annotations != nullptr) {
        project.annotationPrototypes.clear();
        project.annotationPrototypes.reserve(annotations->size());
        // Annotations are read by the reader their kind registers (none: they are skipped).
        if (DeserializerBase* reader = self.lookup(typeid(AnnotationItem), 1, kProjectFileFormat)) {
            for (const Value& element : *annotations) {
                Identifiable* object = ReadDefinedElement(typeid(AnnotationItem), *reader, element,
                                                          provider, &project, options);
                if (object != nullptr) {
                    project.annotationPrototypes.push_back(object->asAnnotationItem());
                }
            }
        }
    }

    if (crs != nullptr) {
        ReadCRS(project, value, *crs, provider);
    }
    if (sync != nullptr) {
        project.syncProject =
                Json::Member(Json::Require(*sync, "project"), "project", Json::ToString);
        project.syncSnapshot =
                Json::Member(Json::Require(*sync, "snapshot"), "snapshot", Json::ToString);
    }

    project.idCounter.store(std::max(uid, defaultRootId));
    if (const Value* locale = Json::Find(meta, "locale")) {
        ProjectFileReader<LocaleConfig>{}.Read(project.locale, *locale, provider, options);
        LocaleConfig::Current() = project.locale;
    }

    if (provider != nullptr) {
        // Annotation targets and edge ends first: they may discard objects never defined.
        provider->RunDeferred();
        ThrowIfFailed(provider);
        provider->CheckReferencesMet();
        ThrowIfFailed(provider);
    }
}

// --- StageGroup ------------------------------------------------------------------------------

void WriteJson(const SerializerBase& self, StageGroup& group, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(group, value, options);
    value["stageGroup"] = ReferenceText(group.stageGroup);
}

void ReadJson(const DeserializerBase& self, StageGroup& group, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Item>{}.Read(group, value, provider, options);
    if (const Value* parent = Json::Find(value, "stageGroup")) {
        group.stageGroup = ResolveReference<StageGroup>(*parent, provider);
    }
}

// --- Stage -----------------------------------------------------------------------------------

void WriteJson(const SerializerBase& self, Stage& stage, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(stage, value, options);
    ProjectFileWriter<LocaleString>{}.Write(stage.label, value["label"], options);
    ProjectFileWriter<filament::math::float2>{}.Write(stage.clipRangeY, value["clipRangeY"],
                                                      options);
    value["stageGroup"] = ReferenceText(stage.stageGroup);
    value["elevation"] = static_cast<double>(stage.elevation);
    value["height"] = static_cast<double>(stage.height);
    value["usage"] = stage.usage;
    WriteList(value, "layers", stage.layers, options);
}

void ReadJson(const DeserializerBase& self, Stage& stage, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "stage");
    const Value& layers = Json::RequireArray(value, "layers");
    ProjectFileReader<Item>{}.Read(stage, value, provider, options);
    if (const Value* label = Json::Find(value, "label")) {
        ProjectFileReader<LocaleString>{}.Read(stage.label, *label, provider, options);
    }
    if (const Value* clip = Json::Find(value, "clipRangeY")) {
        ProjectFileReader<filament::math::float2>{}.Read(stage.clipRangeY, *clip, provider,
                                                         options);
    }
    if (const Value* parent = Json::Find(value, "stageGroup")) {
        stage.stageGroup = ResolveReference<StageGroup>(*parent, provider);
    }
    Json::ReadOptional(value, "elevation", stage.elevation, Json::ToFloat);
    Json::ReadOptional(value, "height", stage.height, Json::ToFloat);
    Json::ReadOptional(value, "usage", stage.usage, Json::ToUInt32);
    ReadList(stage.layers, layers, provider, stage.GetOwner(), options);
    stage.RenumberLayers();
}

// --- Layer -----------------------------------------------------------------------------------

void WriteJson(const SerializerBase& self, Layer& layer, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(layer, value, options);
    value["layerType"] = layer.layerType;
    // The source may run after this writer has returned (a streamed document): it finds the
    // items' writers in the registry, as this writer's lookup does. In a save each item is
    // written straight into the text.
    Json::AppendRecords(value, "items", [&layer, options](Json::RecordWriter& out) {
        const std::vector<Item*>& items = layer.items;
        // The liveness of a run of items is looked up before any of them is written: the
        // lookups are independent of each other, so their cache misses overlap.
        constexpr std::size_t kRun = 256;
        bool alive[kRun];
        std::type_index kind = typeid(void);
        SerializerBase* writer = nullptr;
        for (std::size_t start = 0; start < items.size(); start += kRun) {
            const std::size_t count = std::min(kRun, items.size() - start);
            for (std::size_t i = 0; i < count; ++i) {
                alive[i] = items[start + i] != nullptr && ReferenceInfo::IsAlive(items[start + i]);
            }
            for (std::size_t i = 0; i < count; ++i) {
                Item* item = items[start + i];
                if (!alive[i] || !item->isInDocument()) {
                    continue;
                }
                // Items of one kind stand together: the writer is looked up once for each run.
                if (item->typeInfo() != kind) {
                    kind = item->typeInfo();
                    writer =
                            FindProjectFileSerializer(kind, kFileFormatVersion, kProjectFileFormat);
                }
                if (writer != nullptr) {
                    writer->serializeRecord(item, out, options);
                }
            }
        }
    });
    value["usage"] = layer.usage;
    value["hint"] = layer.hint;
    value["stage"] = ReferenceText(layer.stage);
    ProjectFileWriter<filament::math::float3>{}.Write(layer.color, value["color"], options);
}

void ReadJson(const DeserializerBase& self, Layer& layer, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "layer");
    const Value& layerType = Json::Require(value, "layerType");
    const Value& color = Json::Require(value, "color");
    const Value& items = Json::RequireArray(value, "items");
    ProjectFileReader<Item>{}.Read(layer, value, provider, options);
    Layer::ApplyLayerType(&layer, Json::Member(layerType, "layerType", Json::ToInt32));
    ProjectFileReader<filament::math::float3>{}.Read(layer.color, color, provider, options);

    layer.items.clear();
    layer.items.reserve(items.size());
    // Items of one kind stand together: the reader is looked up once for each run.
    std::type_index readerKind = typeid(void);
    DeserializerBase* reader = nullptr;
    for (const Value& element : items) {
        Json::ExpectObject(element, "item");
        const MemberIndex members(element);
        const std::int32_t number =
                Json::Member(Json::Require(element, "itemType"), "itemType", Json::ToInt32);
        std::type_index kind = KindOfItemRecord(element, number);
        if (kind == TypeRegistry::VoidType()) {
            // A kind this editor does not know (a newer build's, an expansion not installed):
            // dropping it would lose the item at the next save, so it is kept as it is.
            kind = typeid(UnknownItem);
        }
        if (kind != readerKind) {
            if (IsContainerKind(kind)) {
                throw ProjectFileError("not an item kind : " +
                                       TypeRegistry::Instance().GetName(kind));
            }
            readerKind = kind;
            reader = self.lookup(kind, 1, kProjectFileFormat);
        }
        if (reader == nullptr) {
            continue; // a kind this program cannot read
        }
        Identifiable* object =
                ReadDefinedElement(kind, *reader, element, provider, layer.GetOwner(), options);
        if (object == nullptr) {
            continue;
        }
        Item* item = object->asItem();
        if (item == nullptr || item->isStage() || item->isLayer() || item->isStageGroup()) {
            throw ProjectFileError("not an item kind : " +
                                   std::string(object->typeName() ? object->typeName() : ""));
        }
        layer.items.push_back(item);
        if (provider == nullptr) {
            item->SetParent(&layer);
        }
        // An item its reader left hidden (a removed one read over, an edge without both ends)
        // stays out of the layer; one the file keeps hidden stays in, hidden, and so does an
        // edge whose ends the file keeps hidden.
        const Value* hidden = Json::Find(element, "hidden");
        const bool keptHidden = hidden != nullptr && hidden->is_boolean() && hidden->get<bool>();
        if (!KeptAfterReading(*item, keptHidden)) {
            layer.items.pop_back();
            if (item->isGraphEdgeItem() && (item->state & Statable::kHidden) == 0) {
                Json::LogDroppedEdge(*item);
            }
        }
    }

    Json::ReadOptional(value, "usage", layer.usage, Json::ToUInt32);
    if (const Value* stage = Json::Find(value, "stage")) {
        layer.stage = ResolveReference<Stage>(*stage, provider);
    }
    layer.hint = -1;
    Json::ReadOptional(value, "hint", layer.hint, Json::ToInt32);
}

std::type_index ItemKindOfRecord(const nlohmann::json& element) {
    const Value* number = element.is_object() ? Json::Find(element, "itemType") : nullptr;
    if (number == nullptr || !number->is_number_integer()) {
        return TypeRegistry::VoidType();
    }
    const std::type_index kind = KindOfItemRecord(element, number->get<std::int32_t>());
    if (kind == TypeRegistry::VoidType()) {
        return typeid(UnknownItem); // kept as it is, as a layer's reader keeps it
    }
    return IsContainerKind(kind) ? TypeRegistry::VoidType() : kind;
}

// --- a container's own members ---------------------------------------------------------------

bool ReadContainerMembers(Identifiable& object, const nlohmann::json& record, Provider* provider) {
    if (!record.is_object()) {
        return false;
    }
    // The record is read with its lists emptied, and the lists the object had are put back: the
    // reader's own steps (a layer's type, a stage's layer numbers) run as at a load.
    Value value = record;
    if (Project* project = object.asProject()) {
        value["stageGroups"] = Value::array();
        value["stages"] = Value::array();
        value["assets"] = Value::array();
        value.erase("data");
        const std::vector<StageGroup*> groups = project->stageGroups;
        const std::vector<Stage*> stages = project->stages;
        const std::vector<Asset*> assets = project->assets;
        StageGroup* root = project->root;
        const bool read = ProjectFileReader<Project>{}.Read(*project, value, provider);
        project->stageGroups = groups;
        project->stages = stages;
        project->assets = assets;
        project->root = root;
        return read;
    }
    if (Stage* stage = object.asStage()) {
        value["layers"] = Value::array();
        const std::vector<Layer*> layers = stage->layers;
        StageGroup* group = stage->stageGroup;
        const bool read = ProjectFileReader<Stage>{}.Read(*stage, value, provider);
        stage->layers = layers;
        stage->stageGroup = group;
        stage->RenumberLayers();
        return read;
    }
    if (Layer* layer = object.asLayer()) {
        value["items"] = Value::array();
        const std::vector<Item*> items = layer->items;
        Stage* stage = layer->stage;
        const bool read = ProjectFileReader<Layer>{}.Read(*layer, value, provider);
        layer->items = items;
        layer->stage = stage;
        return read;
    }
    if (StageGroup* group = object.asStageGroup()) {
        StageGroup* parent = group->stageGroup;
        const bool read = ProjectFileReader<StageGroup>{}.Read(*group, value, provider);
        group->stageGroup = parent;
        return read;
    }
    return false;
}

// --- UnknownItem ------------------------------------------------------------------------------

namespace {

/// The kind an unknown record names, for the author: its "type", else its "itemType" number.
std::string UnknownKindName(const Value& element) {
    const Value* type = Json::Find(element, "type");
    if (type != nullptr && type->is_string()) return type->get<std::string>();
    const Value* number = Json::Find(element, "itemType");
    return "itemType " + (number != nullptr ? number->dump() : std::string("?"));
}

} // namespace

void WriteJson(const SerializerBase&, UnknownItem& item, OrderedValue& value, void*,
               ProjectFileFormatTag) {
    // The record as it was read, members in the file's order: the same text at the next save.
    value = OrderedValue::parse(item.record, nullptr, false);
    if (!value.is_object()) {
        throw ProjectFileError("the kept record of an item of kind " + item.kind +
                               " is not an object");
    }
}

void ReadJson(const DeserializerBase&, UnknownItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "item");
    // Its identity and name as any item's; its "itemType" is the record's, not the item's.
    ProjectFileReader<Identifiable>{}.Read(item, value, provider, options);
    item.kind = UnknownKindName(value);
    item.record = KeptPropertiesOrder::RecordText(value);
    Logger::Instance().Log(LogLevel::Warning,
                           "ProjectFile::ReadJson() -> an item of kind {} this editor does not "
                           "know is kept as it is and not drawn : {}",
                           item.kind, item.GetName());
}

namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsContainerNumber(std::int64_t number) {
    return number == kItemTypeStage || number == kItemTypeLayer || number == kItemTypeStageGroup;
}

/// The container records (stage groups, stages, layers) of a project tree whose "itemType" is
/// the integer of a container kind.
std::size_t ContainerRecordCount(const Value& tree) {
    const auto counted = [](const Value& element) {
        const Value* number = element.is_object() ? Json::Find(element, "itemType") : nullptr;
        return number != nullptr && number->is_number_integer() &&
                               IsContainerNumber(number->get<std::int64_t>())
                       ? std::size_t{1}
                       : std::size_t{0};
    };
    std::size_t count = 0;
    if (const Value* groups = Json::Find(tree, "stageGroups"); groups && groups->is_array()) {
        for (const Value& group : *groups) count += counted(group);
    }
    const Value* stages = Json::Find(tree, "stages");
    if (stages == nullptr || !stages->is_array()) return count;
    for (const Value& stage : *stages) {
        count += counted(stage);
        const Value* layers = stage.is_object() ? Json::Find(stage, "layers") : nullptr;
        if (layers == nullptr || !layers->is_array()) continue;
        for (const Value& layer : *layers) count += counted(layer);
    }
    return count;
}

/// Whether the text shows every "itemType" member with a plain integer, of a built-in item kind
/// or, exactly as often as the tree's container records have them, of a container kind: then no
/// item record can be of a kind this editor does not know, and the items need not be walked for
/// them (a walk that touches every item of a large file once more). Anything else (another
/// number, a fraction, a key written with escapes, a container number on an item) says no, and
/// the items are walked.
bool OnlyBuiltInItemKinds(std::string_view text, const Value& tree) {
    if (text.find("\\u") != std::string_view::npos) return false;
    constexpr std::string_view kKey = "\"itemType\"";
    std::size_t containers = 0;
    for (std::size_t at = FindInText(text, kKey); at != std::string_view::npos;
         at = FindInText(text, kKey, at + kKey.size())) {
        std::size_t i = at + kKey.size();
        while (i < text.size() && IsJsonSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != ':') return false;
        ++i;
        while (i < text.size() && IsJsonSpace(text[i])) ++i;
        const std::size_t first = i;
        std::int64_t number = 0;
        while (i < text.size() && i - first < 3 && text[i] >= '0' && text[i] <= '9') {
            number = number * 10 + (text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - first;
        if (digits == 0 || (digits > 1 && text[first] == '0')) return false;
        if (i < text.size() && text[i] != ',' && text[i] != '}' && !IsJsonSpace(text[i])) {
            return false;
        }
        if (IsContainerNumber(number)) {
            ++containers;
        } else if (BuiltInItemKind(static_cast<std::int32_t>(number)) == TypeRegistry::VoidType()) {
            return false;
        }
    }
    return containers == ContainerRecordCount(tree);
}

} // namespace

std::size_t CollectUnknownItemRecords(const nlohmann::json& tree, std::string_view text,
                                      KeptPropertiesOrder& table) {
    if (tree.is_object() && OnlyBuiltInItemKinds(text, tree)) return 0;
    // Where each unknown record stands: stage, layer and item index.
    struct Place {
        std::size_t stage, layer, item;
        const Value* element;
    };
    std::vector<Place> places;
    const Value* stages = tree.is_object() ? Json::Find(tree, "stages") : nullptr;
    if (stages == nullptr || !stages->is_array()) return 0;
    for (std::size_t s = 0; s < stages->size(); ++s) {
        const Value* layers =
                (*stages)[s].is_object() ? Json::Find((*stages)[s], "layers") : nullptr;
        if (layers == nullptr || !layers->is_array()) continue;
        for (std::size_t l = 0; l < layers->size(); ++l) {
            const Value* items =
                    (*layers)[l].is_object() ? Json::Find((*layers)[l], "items") : nullptr;
            if (items == nullptr || !items->is_array()) continue;
            for (std::size_t i = 0; i < items->size(); ++i) {
                const Value& element = (*items)[i];
                const Value* number =
                        element.is_object() ? Json::Find(element, "itemType") : nullptr;
                if (number == nullptr || !number->is_number_integer()) continue;
                if (KindOfItemRecord(element, number->get<std::int32_t>()) ==
                    TypeRegistry::VoidType()) {
                    places.push_back({s, l, i, &element});
                }
            }
        }
    }
    if (places.empty()) return 0;
    // Only now the whole text a second time, in order.
    const OrderedValue ordered = OrderedValue::parse(text, nullptr, false);
    for (const Place& place : places) {
        try {
            table.AddRecord(place.element, ordered.at("stages")
                                                   .at(place.stage)
                                                   .at("layers")
                                                   .at(place.layer)
                                                   .at("items")
                                                   .at(place.item)
                                                   .dump());
        } catch (const nlohmann::json::exception&) {
            // The same text parsed twice has the same places; nothing to keep otherwise.
        }
    }
    return places.size();
}

namespace {

/// The project's text through the document (see WriteProjectText), appended to `text`.
bool WriteProjectTextThrough(Json::StreamedDocument& document, Project& project, std::string& text,
                             std::string* error, std::string* replaced) {
    if (replaced != nullptr) {
        replaced->clear();
    }
    // The stages, layers and items are written one at a time as the text goes out: the whole
    // tree of a large project never exists at once.
    Json::StreamedDocument::Scope scope(document);
    nlohmann::ordered_json value;
    if (!ProjectFileWriter<Project>{}.Write(project, value)) {
        // A writer that failed (it logged why) would leave the file short of what follows it.
        if (error != nullptr) {
            *error = "a writer failed";
        }
        return false;
    }
    // One text in another encoding (an asset's path outside the project's folder, a name read
    // from an old file) must not keep every later save from writing the project.
    return document.write(value, text, error, replaced);
}

} // namespace

bool WriteProjectText(Project& project, std::string& text, std::string* error,
                      std::string* replaced) {
    text.clear();
    // Room for about the text of the last save: growing a text of tens of megabytes step by
    // step copies it again at each step.
    static std::atomic<std::size_t> lastSize{0};
    const std::size_t hint = lastSize.load(std::memory_order_relaxed);
    text.reserve(hint + hint / 8);
    Json::StreamedDocument document;
    const bool written = WriteProjectTextThrough(document, project, text, error, replaced);
    if (written) {
        lastSize.store(text.size(), std::memory_order_relaxed);
    }
    return written;
}

bool WriteProjectText(Project& project, const std::function<void(std::string& piece)>& write,
                      std::string* error, std::string* replaced) {
    constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    Json::StreamedDocument document(
            [&write](std::string& piece) {
                write(piece);
                piece.clear();
            },
            kPieceBytes);
    // One buffer for every piece: room for a piece and the element that fills it.
    std::string text;
    text.reserve(kPieceBytes + kPieceBytes / 4);
    return WriteProjectTextThrough(document, project, text, error, replaced);
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Project, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Project, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::StageGroup, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::StageGroup, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Stage, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Stage, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Layer, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Layer, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::UnknownItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::UnknownItem, 0)
