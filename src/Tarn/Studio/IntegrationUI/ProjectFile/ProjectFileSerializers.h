#pragma once

// The writers and readers the project-file library provides, and the start-up call that
// registers them. Include this header (light: no JSON code) to call a built-in writer or reader
// directly, e.g. ProjectFileWriter<Stage>{}.Write(stage, value).

#include <math/mathfwd.h>

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

#include "Tarn/Studio/IntegrationUI/ProjectFile/Deserializer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"

namespace Tarn::Studio::IntegrationUI {

class AnnotationItem;
class Appendix;
class Asset;
class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class Identifiable;
class ImageItem;
class Item;
class Layer;
class ModelItem;
class POIItem;
class UnknownItem;
class KeptPropertiesOrder;
class Project;
class Stage;
class StageGroup;
class Statable;
struct LocaleConfig;
struct LocaleString;

class Provider;
class SerializerRegistry;
class DeserializerRegistry;

/**
 * Registers the built-in writers and readers in their fixed order (TARN_PROJECT_FILE_KINDS).
 * The registries call these once, when they are created.
 *
 * A new built-in kind or format (the items, GeoJSON) takes four steps: its WriteJson/ReadJson
 * overloads for the format's tag in a *Json.cpp source (see SerializerImpl.h), the
 * TARN_DEFINE_SERIALIZER/TARN_DEFINE_DESERIALIZER lines after them, the matching
 * TARN_DECLARE_* lines below, and its RegisterNew lines in these two functions.
 */
void RegisterBuiltInSerializers(SerializerRegistry& registry);
void RegisterBuiltInDeserializers(DeserializerRegistry& registry);

/**
 * The start-up call of the project-file layer: creates both registries (which registers the
 * built-in writers and readers) and lets the document's kind factories find them. Idempotent;
 * also made during static initialisation of any program that uses the layer.
 */
void InitializeProjectFile();

/**
 * Finds the items of a project file's sorted tree whose kind this editor does not know (neither
 * a built-in "itemType" nor a registered "type") and keeps their records in the file's order in
 * the table (a second parse of the text, in order, made only when there are any). Returns how
 * many it found.
 */
std::size_t CollectUnknownItemRecords(const nlohmann::json& tree, std::string_view text,
                                      KeptPropertiesOrder& table);

/**
 * The kind a layer's reader reads an item record as: its built-in "itemType", else its
 * registered "type", else UnknownItem (kept as it is). The void type for a record without an
 * "itemType" number or naming a container kind.
 */
std::type_index ItemKindOfRecord(const nlohmann::json& element);
/**
 * Reads the record of a project, stage group, stage or layer over the object, leaving what it
 * lists as it is: the project's stage groups, stages, assets and prototypes, a stage's layers, a
 * layer's items, and the parent a stage, group or layer hangs under. A merge changes those
 * object by object. False for another kind or when the record does not read (the provider has
 * the reason).
 */
bool ReadContainerMembers(Identifiable& object, const nlohmann::json& record, Provider* provider);

/**
 * The project's file text: the project writer's insertion-ordered JSON, indented by four, UTF-8,
 * line feeds only, no line break after the closing brace. A text of the project that is not
 * UTF-8 is written with replacement characters (as DumpJsonText writes it), and `replaced` (when
 * given) receives the description of the first one; it is emptied when every text was UTF-8.
 * False, with the reason in `error`, when a writer fails.
 */
bool WriteProjectText(Project& project, std::string& text, std::string* error = nullptr,
                      std::string* replaced = nullptr);
/**
 * The same text handed out in pieces of about a megabyte as it is written, so that it never
 * exists whole in memory: `write` receives each piece in turn and empties it. Nothing is handed
 * out when a writer fails before the text begins; a failure later leaves the pieces handed out.
 */
bool WriteProjectText(Project& project, const std::function<void(std::string& piece)>& write,
                      std::string* error = nullptr, std::string* replaced = nullptr);

} // namespace Tarn::Studio::IntegrationUI

#define TARN_PROJECT_FILE_KINDS(X)                                                                 \
    X(::Tarn::Studio::IntegrationUI::Statable)                                                     \
    X(::Tarn::Studio::IntegrationUI::Identifiable)                                                 \
    X(::Tarn::Studio::IntegrationUI::Item)                                                         \
    X(::Tarn::Studio::IntegrationUI::Appendix)                                                     \
    X(::Tarn::Studio::IntegrationUI::Asset)                                                        \
    X(::Tarn::Studio::IntegrationUI::Project)                                                      \
    X(::Tarn::Studio::IntegrationUI::StageGroup)                                                   \
    X(::Tarn::Studio::IntegrationUI::Stage)                                                        \
    X(::Tarn::Studio::IntegrationUI::Layer)                                                        \
    X(::Tarn::Studio::IntegrationUI::GeometryItem)                                                 \
    X(::Tarn::Studio::IntegrationUI::POIItem)                                                      \
    X(::Tarn::Studio::IntegrationUI::GraphNodeItem)                                                \
    X(::Tarn::Studio::IntegrationUI::GraphEdgeItem)                                                \
    X(::Tarn::Studio::IntegrationUI::AnnotationItem)                                               \
    X(::Tarn::Studio::IntegrationUI::ModelItem)                                                    \
    X(::Tarn::Studio::IntegrationUI::ImageItem)                                                    \
    X(::Tarn::Studio::IntegrationUI::LocaleConfig)                                                 \
    X(::Tarn::Studio::IntegrationUI::LocaleString)                                                 \
    X(::filament::math::details::TVec2<float>)                                                     \
    X(::filament::math::details::TVec3<float>)                                                     \
    X(::filament::math::details::TVec4<float>)                                                     \
    X(::filament::math::details::TVec2<double>)                                                    \
    X(::filament::math::details::TVec3<double>)                                                    \
    X(::filament::math::details::TVec4<double>)                                                    \
    X(::filament::math::details::TMat44<float>)                                                    \
    X(::filament::math::details::TMat44<double>)                                                   \
    X(::Tarn::Studio::IntegrationUI::UnknownItem)

#define TARN_PROJECT_FILE_DECLARE(Kind)                                                            \
    TARN_DECLARE_SERIALIZER(Kind, 0)                                                               \
    TARN_DECLARE_DESERIALIZER(Kind, 0)
TARN_PROJECT_FILE_KINDS(TARN_PROJECT_FILE_DECLARE)
#undef TARN_PROJECT_FILE_DECLARE

// GeoJSON (RFC 7946): the writers of stages, layers and plan items, the readers of stages and
// layers.
#define TARN_GEOJSON_WRITTEN_KINDS(X)                                                              \
    X(::Tarn::Studio::IntegrationUI::Stage)                                                        \
    X(::Tarn::Studio::IntegrationUI::Layer)                                                        \
    X(::Tarn::Studio::IntegrationUI::GeometryItem)                                                 \
    X(::Tarn::Studio::IntegrationUI::POIItem)                                                      \
    X(::Tarn::Studio::IntegrationUI::GraphNodeItem)                                                \
    X(::Tarn::Studio::IntegrationUI::GraphEdgeItem)                                                \
    X(::Tarn::Studio::IntegrationUI::AnnotationItem)
#define TARN_GEOJSON_READ_KINDS(X)                                                                 \
    X(::Tarn::Studio::IntegrationUI::Stage)                                                        \
    X(::Tarn::Studio::IntegrationUI::Layer)
#define TARN_GEOJSON_DECLARE_WRITER(Kind) TARN_DECLARE_SERIALIZER(Kind, 7946)
#define TARN_GEOJSON_DECLARE_READER(Kind) TARN_DECLARE_GEOJSON_DESERIALIZER(Kind)
TARN_GEOJSON_WRITTEN_KINDS(TARN_GEOJSON_DECLARE_WRITER)
TARN_GEOJSON_READ_KINDS(TARN_GEOJSON_DECLARE_READER)
#undef TARN_GEOJSON_DECLARE_WRITER
#undef TARN_GEOJSON_DECLARE_READER
