// Courses and tours in the project file. A tour writes its courses whole and reads them back by
// UUID from its layer's items (see TourAR).

#include <math/vec4.h>

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARJsonReferences.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;
using filament::math::float4;

namespace {

/// The kinds a course links: model, video and audio items.
bool IsLinkableKind(std::type_index kind) {
    // A type name that the registry does not know has to fail this test as well; the reader relies
    // on it to pass over such links.
    return kind == typeid(ModelItem) || kind == typeid(VideoARItem) || kind == typeid(AudioARItem);
}

// Writes a null instead of leaving the key out, so the reference keys of a tour are present in the
// file even when nothing is set.
OrderedValue ReferenceOrNull(const Identifiable* object) {
    const std::string text = Json::ReferenceText(object);
    return text.empty() ? OrderedValue() : OrderedValue(text);
}

} // namespace

// --- CourseAR --------------------------------------------------------------------------------

void WriteJson(const SerializerBase&, CourseAR& course, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    // The item part is written first and the course's own members are added to the same object.
    // Keys such as "active.indoor" are flat names with a dot in them, not nested objects, and
    // ReadJson looks them up in the same form.
    ProjectFileWriter<Item>{}.Write(course, value, options);
    value["nextRange"] = course.nextRange;
    value["active.indoor"] = course.activeIndoor;
    value["active.nextstep"] = course.activeNextStep;
    value["active.turnspot"] = course.activeTurnSpot;
    value["active.ground"] = course.activeGround;
    OrderedValue& nodes = Json::MakeArray(value, "graphNodes");
    for (GraphNodeItem* node : course.graphNodes) {
        // The liveness test guards GetUUID, which must not be called on a destroyed node. Skipped
        // nodes leave no placeholder, so the array can be shorter than graphNodes while the
        // walking order is kept.
        if (IsLiveEntry(node)) nodes.push_back(EncodeBase64(node->GetUUID()));
    }
    OrderedValue& models = Json::MakeArray(value, "models");
    for (Identifiable* model : course.models) {
        if (!IsLiveEntry(model)) continue;
        // A link stores its type beside the UUID because models mixes several classes and the
        // reader needs the class to resolve it. Graph nodes are of one class and need only the
        // UUID.
        models.push_back({{"type", model->typeName() != nullptr ? model->typeName() : ""},
                          {"uuid", EncodeBase64(model->GetUUID())}});
    }
    float4 color = course.color;
    ProjectFileWriter<float4>{}.Write(color, value["color"], options);
}

void ReadJson(const DeserializerBase&, CourseAR& course, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "course");
    ProjectFileReader<Item>{}.Read(course, value, provider, options);
    // A failure while reading the item part ends the reading here, before the course's own members
    // are touched.
    Json::ThrowIfFailed(provider);
    // These members are optional: one missing from the file leaves the course's current value,
    // which for a new course is the default in the class.
    Json::ReadOptional(value, "nextRange", course.nextRange, Json::ToFloat);
    Json::ReadOptional(value, "active.indoor", course.activeIndoor, Json::ToBool);
    Json::ReadOptional(value, "active.nextstep", course.activeNextStep, Json::ToBool);
    Json::ReadOptional(value, "active.turnspot", course.activeTurnSpot, Json::ToBool);
    Json::ReadOptional(value, "active.ground", course.activeGround, Json::ToBool);

    // Cleared before the key is looked up, so a file without "graphNodes" gives an empty route
    // instead of keeping the old nodes. The same goes for the models below.
    course.graphNodes.clear();
    if (const Value* nodes = Json::Find(value, "graphNodes")) {
        if (!nodes->is_array()) throw ProjectFileError("\"graphNodes\": not an array");
        course.graphNodes.reserve(nodes->size());
        for (const Value& element : *nodes) {
            // A node that does not resolve is dropped and the others close up: if the second of
            // three is missing, the route runs from the first to the third.
            if (auto* node = Json::ResolveReference<GraphNodeItem>(element, provider)) {
                course.graphNodes.push_back(node);
            }
        }
    }
    course.models.clear();
    if (const Value* models = Json::Find(value, "models")) {
        if (!models->is_array()) throw ProjectFileError("\"models\": not an array");
        for (const Value& element : *models) {
            // Three forms are told apart: a string is taken as a model item, an object names its
            // own type, and anything else is an error.
            std::type_index kind = typeid(ModelItem); // a plain UUID: the older form
            if (element.is_object()) {
                const Value& type = Json::Require(element, "type");
                kind = TypeRegistry::Instance().FindByName(
                        Json::Member(type, "type", Json::ToString));
                // A link of another kind is passed over rather than treated as an error, so the
                // rest of the course still loads.
                if (!IsLinkableKind(kind)) continue; // unknown, or nothing a course links
            } else if (!element.is_string()) {
                throw ProjectFileError("\"models\": an element is neither a UUID nor an object");
            }
            // Tested inside the loop, after the form of the element: without a provider nothing is
            // linked, but a malformed element still throws.
            if (provider == nullptr) continue;
            Identifiable* model = provider->Resolve(kind, element);
            Json::ThrowIfFailed(provider);
            // addModel drops a null result and repeated entries, which keeps the list free of
            // duplicates whatever the file holds: links to A, B and A give [A, B].
            course.addModel(model);
        }
    }
    if (const Value* color = Json::Find(value, "color")) {
        Json::Member(*color, "color", [&course](const Value& v) {
            // The reader reports a bad colour by returning false, which is turned into an
            // exception here, like the other errors of this function. The 0 returned below is a
            // dummy result that nothing uses.
            if (!ProjectFileReader<float4>{}.Read(course.color, v, nullptr)) {
                throw ProjectFileError("not a vector");
            }
            return 0;
        });
    }
}

// --- TourAR ----------------------------------------------------------------------------------

void WriteJson(const SerializerBase&, TourAR& tour, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Appendix>{}.Write(tour, value, options);
    OrderedValue& courses = Json::MakeArray(value, "courses");
    for (ItemReference& reference : tour.Courses()) {
        // Validity is tested before the item is used, and AsCourseAR then rejects anything that is
        // not a course. What fails either test is left out of the file without an error.
        CourseAR* course = reference.isValid() ? AsCourseAR(reference.item) : nullptr;
        if (course == nullptr) continue;
        OrderedValue element;
        // The element joins the array only once its writer has succeeded, so a course that fails
        // leaves no partial entry behind.
        if (ProjectFileWriter<CourseAR>{}.Write(*course, element, options)) {
            courses.push_back(std::move(element));
        }
    }
    value["customRange"] =
            ReferenceOrNull(tour.customRange.isValid() ? tour.customRange.item : nullptr);
    value["stage"] = ReferenceOrNull(tour.stage.isValid() ? tour.stage.item : nullptr);
    value["preview"] = ReferenceOrNull(tour.preview.isValid() ? tour.preview.asset : nullptr);
}

void ReadJson(const DeserializerBase&, TourAR& tour, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "tour");
    ProjectFileReader<Appendix>{}.Read(tour, value, provider, options);
    Json::ThrowIfFailed(provider);
    if (const Value* member = Json::Find(value, "stage")) {
        // References are set only when they differ from the current one, and a key missing from
        // the file leaves the reference as it is. The custom range below follows the same rule.
        Stage* stage = Json::ResolveReference<Stage>(*member, provider);
        if (stage != tour.stage.item) tour.stage.Set(stage);
    }
    ReadAssetReference(tour.preview, value, "preview", provider);
    if (const Value* member = Json::Find(value, "customRange")) {
        GeometryItem* shape = Json::ResolveReference<GeometryItem>(*member, provider);
        if (shape != tour.customRange.item) tour.customRange.Set(shape);
    }
    // The courses are items of the tour's layer, read after the tour: keep their UUIDs.
    if (const Value* courses = Json::Find(value, "courses");
        courses != nullptr && courses->is_array()) {
        for (const Value& element : *courses) {
            // Only the UUID is taken, although the tour wrote the course whole; the other members
            // in the element are ignored here. Unlike the arrays of a course, a malformed element
            // or a nil UUID is skipped without an error.
            const Value* uuid = element.is_object() ? Json::Find(element, "uuid") : nullptr;
            if (uuid == nullptr || !uuid->is_string()) continue;
            const UUID decoded = DecodeUUID(uuid->get<std::string>());
            if (!decoded.isNil()) tour.PendingCourses().push_back(decoded);
        }
        // Set once the UUIDs are stored, and also for an empty array, so that the tour is marked
        // for a refresh whenever the file holds a course list.
        tour.pending |= Statable::kPendingRefresh;
    }
}

void RegisterCoursesAndTours() {
    // The initialiser of a function-local static runs once per process, so this function can be
    // called repeatedly without registering anything twice.
    static const bool registered = [] {
        TypeRegistry& types = TypeRegistry::Instance();
        // The kinds are registered only if their factory is not known yet, since another caller
        // may have added it to the shared registry.
        if (types.FindFactory(typeid(CourseAR)) == nullptr)
            RegisterKind<CourseARTypeFactory>(types);
        if (types.FindFactory(typeid(TourAR)) == nullptr) RegisterKind<TourARTypeFactory>(types);
        // Each type needs both a writer and a reader: without the writer it could not be saved
        // through the registry, without the reader not loaded.
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<CourseAR>>();
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<TourAR>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<CourseAR>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<TourAR>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

// These stand outside the namespace, hence the names spelled out from the global scope. A further
// type handled here needs the same pair of lines.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::CourseAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::CourseAR, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::TourAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::TourAR, 0)
