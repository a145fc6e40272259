/*
 * Keeps the process-wide tables of writers and readers and finds the instance for a kind, version
 * and format. Each registry is created and filled with the built-in kinds on first use. The
 * project-file lookups start from the Project writer's or reader's key and replace its kind,
 * version and format. Start-up builds both registries, then publishes these lookups through
 * TypeFactoryBase::FileFormats().
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerRegistry.h"

#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
// hash_code() may differ from one run of the program to the next, so these hashes must not be
// stored.
std::uint64_t HashOf(std::type_index type) { return static_cast<std::uint64_t>(type.hash_code()); }
// Widens through a signed 64-bit integer, so a negative number is sign-extended: -1 gives 64 set
// bits.
std::uint64_t HashOf(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}
} // namespace

// One kind can have two writers that differ in format alone (0 and 7946), so the format has to be
// part of the hash.
std::size_t SerializerKeyHash::operator()(const SerializerKey& key) const noexcept {
    std::uint64_t hash = HashOf(key.kind);
    hash = CombineKeyHash(hash, HashOf(key.flavour));
    hash = CombineKeyHash(hash, HashOf(key.version));
    hash = CombineKeyHash(hash, HashOf(key.format));
    return static_cast<std::size_t>(hash);
}

std::size_t DeserializerKeyHash::operator()(const DeserializerKey& key) const noexcept {
    std::uint64_t hash = HashOf(key.kind);
    hash = CombineKeyHash(hash, HashOf(key.flavour));
    hash = CombineKeyHash(hash, HashOf(key.provider));
    hash = CombineKeyHash(hash, HashOf(key.version));
    hash = CombineKeyHash(hash, HashOf(key.format));
    return static_cast<std::size_t>(hash);
}

SerializerRegistry& SerializerRegistry::Instance() {
    static SerializerRegistry* registry = [] {
        auto* created = new SerializerRegistry(); // lives until the process ends
        // Filled through `created`, not Instance(): a call back into Instance() here would
        // re-enter the initialization of the same static.
        RegisterBuiltInSerializers(*created);
        return created;
    }();
    return *registry;
}

DeserializerRegistry& DeserializerRegistry::Instance() {
    static DeserializerRegistry* registry = [] {
        auto* created = new DeserializerRegistry(); // lives until the process ends
        RegisterBuiltInDeserializers(*created);
        return created;
    }();
    return *registry;
}

// The project file's flavours are those of the Project writer and reader.
SerializerBase* FindProjectFileSerializer(std::type_index kind, int version, int format) {
    // Of this key only the flavour survives. GeoJSON writers share it, so version 1 with format
    // 7946 finds a kind's GeoJSON writer here too.
    SerializerKey key = ProjectFileWriter<Project>::Key();
    key.kind = kind;
    key.version = version;
    key.format = format;
    return SerializerRegistry::Instance().Find(key);
}

DeserializerBase* FindProjectFileDeserializer(std::type_index kind, int version, int format) {
    // Keeps the provider type as well as the flavour, since a reader's key holds both.
    DeserializerKey key = ProjectFileReader<Project>::Key();
    key.kind = kind;
    key.version = version;
    key.format = format;
    return DeserializerRegistry::Instance().Find(key);
}

DeserializerBase* LookupProjectDeserializer(int version, int format) {
    return FindProjectFileDeserializer(typeid(Project), version, format);
}

DeserializerBase* LookupStageDeserializer(int version, int format) {
    return FindProjectFileDeserializer(typeid(Stage), version, format);
}

void InitializeProjectFile() {
    // The static's initializer runs once, so an early call from another start-up initializer and
    // the one below do the work a single time.
    static const bool initialized = [] {
        SerializerRegistry::Instance();
        DeserializerRegistry::Instance();
        // Set after both registries are filled, so code that reaches the lookups through these
        // pointers finds the built-in kinds.
        TypeFactoryBase::FileFormats().serializer = &FindProjectFileSerializer;
        TypeFactoryBase::FileFormats().deserializer = &FindProjectFileDeserializer;
        return true;
    }();
    (void)initialized;
}

namespace {
// Programs that link the layer have it ready before their entry runs.
const bool gInitializedAtStart = (InitializeProjectFile(), true);
} // namespace

void RegisterBuiltInSerializers(SerializerRegistry& registry) {
#define TARN_REGISTER_WRITER(Kind) registry.RegisterNew<ProjectFileWriter<Kind>>();
    // Expands to one registration per listed kind; a kind needs its entry here to be found by
    // lookup.
    TARN_PROJECT_FILE_KINDS(TARN_REGISTER_WRITER)
#undef TARN_REGISTER_WRITER
#define TARN_REGISTER_GEOJSON_WRITER(Kind) registry.RegisterNew<GeoJSONWriter<Kind>>();
    TARN_GEOJSON_WRITTEN_KINDS(TARN_REGISTER_GEOJSON_WRITER)
#undef TARN_REGISTER_GEOJSON_WRITER
}

void RegisterBuiltInDeserializers(DeserializerRegistry& registry) {
#define TARN_REGISTER_READER(Kind) registry.RegisterNew<ProjectFileReader<Kind>>();
    TARN_PROJECT_FILE_KINDS(TARN_REGISTER_READER)
#undef TARN_REGISTER_READER
#define TARN_REGISTER_GEOJSON_READER(Kind) registry.RegisterNew<GeoJSONReader<Kind>>();
    TARN_GEOJSON_READ_KINDS(TARN_REGISTER_GEOJSON_READER)
#undef TARN_REGISTER_GEOJSON_READER
}

} // namespace Tarn::Studio::IntegrationUI
