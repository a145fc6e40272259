// The writer and reader registries, the base records and the vector and matrix arrays.

#include "ProjectFileTestSupport.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace filament::math;
using Testing::NoteAppendix;
using Testing::ProjectFixture;

// Common ground for the tests below: each starts with the test serializers registered and with
// earlier log lines taken away, so that a message found later comes from the test itself.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        Testing::TakeLogLines();
    }
};

// Works on ordered_json because that type keeps keys in insertion order; the plain json type sorts
// them, which would hide the order the writers produce.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& value) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// --- registries ------------------------------------------------------------------------------

TEST_F(FrameworkTest, EveryBuiltInKindIsFoundOnlyUnderItsExactKey) {
    // Writers are keyed by the ordered flavour and readers by the plain one, so the two types are
    // not interchangeable in a lookup.
    const std::type_index json = typeid(nlohmann::json);
    const std::type_index ordered = typeid(nlohmann::ordered_json);
    const std::type_index provider = typeid(Provider);
    const std::vector<std::type_index> kinds = {
            typeid(Statable), typeid(Identifiable), typeid(Item),         typeid(Appendix),
            typeid(Asset),    typeid(Project),      typeid(StageGroup),   typeid(Stage),
            typeid(Layer),    typeid(LocaleConfig), typeid(LocaleString), typeid(float2),
            typeid(float3),   typeid(float4),       typeid(double2),      typeid(double3),
            typeid(double4),  typeid(mat4f),        typeid(mat4)};
    const SerializerRegistry& writers = SerializerRegistry::Instance();
    const DeserializerRegistry& readers = DeserializerRegistry::Instance();
    for (std::type_index kind : kinds) {
        SCOPED_TRACE(kind.name());
        // A writer key is the kind, the JSON type, the version and the format; a reader key has
        // the provider type after the JSON type. Below, one part at a time is changed and the
        // lookup must then fail.
        EXPECT_NE(writers.Find({kind, ordered, 1, 0}), nullptr);
        EXPECT_NE(readers.Find({kind, json, provider, 1, 0}), nullptr);
        // No fallback to another version, format or flavour.
        EXPECT_EQ(writers.Find({kind, ordered, 2, 0}), nullptr);
        EXPECT_EQ(readers.Find({kind, json, provider, 0, 0}), nullptr);
        EXPECT_EQ(writers.Find({kind, json, 1, 0}), nullptr);
        EXPECT_EQ(readers.Find({kind, ordered, provider, 1, 0}), nullptr);
        EXPECT_EQ(readers.Find({kind, json, provider, 1, kGeoJSONFormat + 1}), nullptr);
    }
    // A kind without a writer of its own has none through its base kinds either.
    EXPECT_EQ(writers.Find({typeid(Locatable), ordered, 1, 0}), nullptr);
}

TEST_F(FrameworkTest, LookupsGoThroughTheRegistriesAndTheFactories) {
    // The registry's own answer is the reference; the other lookup routes must return this same
    // object, not merely an equal one.
    SerializerBase* stageWriter =
            SerializerRegistry::Instance().Find(ProjectFileWriter<Stage>::Key());
    ASSERT_NE(stageWriter, nullptr);
    const ProjectFileWriter<Layer> layerWriter;
    // The kind passed in decides the result, not the kind of the writer that is asked: a layer
    // writer finds the stage writer.
    EXPECT_EQ(layerWriter.lookup(typeid(Stage), 1, 0), stageWriter);
    EXPECT_EQ(layerWriter.lookupVersion(2, 0), nullptr);
    EXPECT_EQ(StageTypeFactory::Get()->serializer(1, 0), stageWriter);
    EXPECT_EQ(StageTypeFactory::Get()->serializer(1, kGeoJSONFormat + 1), nullptr);

    DeserializerBase* projectReader = LookupProjectDeserializer(1, 0);
    // Checked first, since two failed lookups would also compare equal.
    ASSERT_NE(projectReader, nullptr);
    EXPECT_EQ(ProjectTypeFactory::Get()->deserializer(1, 0), projectReader);
    EXPECT_EQ(ProjectFileReader<Stage>{}.lookup(typeid(Project), 1, 0), projectReader);
    EXPECT_EQ(LookupStageDeserializer(1, 0),
              ProjectFileReader<Layer>{}.lookup(typeid(Stage), 1, 0));
    EXPECT_EQ(LookupProjectDeserializer(2, 0), nullptr);
}

TEST_F(FrameworkTest, TheFirstRegistrationOfAKeyWins) {
    SerializerRegistry& registry = SerializerRegistry::Instance();
    SerializerBase* first = registry.Find(ProjectFileWriter<Stage>::Key());
    // Static, so that the pointer handed to the registry would outlive this test if it were kept.
    static ProjectFileWriter<Stage> second;
    // Registering returns the entry in force for the key, here the earlier one, so a caller can
    // tell that its own object was not taken.
    EXPECT_EQ(registry.Register(ProjectFileWriter<Stage>::Key(), &second), first);
    EXPECT_EQ(registry.RegisterNew<ProjectFileWriter<Stage>>(), first);
    EXPECT_EQ(registry.Find(ProjectFileWriter<Stage>::Key()), first);
}

TEST_F(FrameworkTest, NullPointersAreRefusedAndChangeNothing) {
    ProjectFixture fixture;
    // Starts with a key in place, so a writer that cleared or filled the value before checking its
    // pointers would be noticed.
    nlohmann::ordered_json value = {{"kept", 1}};
    EXPECT_FALSE(ProjectFileWriter<Stage>{}.serialize(nullptr, &value, nullptr));
    EXPECT_FALSE(ProjectFileWriter<Stage>{}.serialize(fixture.stage, nullptr, nullptr));
    EXPECT_EQ(value.dump(), R"({"kept":1})");
    const nlohmann::json input = {{"name", "changed"}};
    EXPECT_FALSE(ProjectFileReader<Stage>{}.deserialize(nullptr, &input, nullptr, nullptr));
    EXPECT_FALSE(ProjectFileReader<Stage>{}.deserialize(fixture.stage, nullptr, nullptr, nullptr));
    EXPECT_EQ(fixture.stage->GetName(), "stage");
}

// --- base records ----------------------------------------------------------------------------

TEST_F(FrameworkTest, BaseKeysComeFirstInTheirOrder) {
    ProjectFixture fixture;
    Layer& layer = *fixture.layer;
    nlohmann::ordered_json plain;
    ASSERT_TRUE(ProjectFileWriter<Item>{}.Write(layer, plain));
    // With neither flag set, the keys for immutable and uneditable are missing altogether rather
    // than written as false.
    EXPECT_EQ(KeysOf(plain),
              (std::vector<std::string>{"type", "id", "uuid", "name", "appendices", "itemType"}));
    EXPECT_EQ(plain["type"], "Layer");
    EXPECT_EQ(plain["uuid"], EncodeBase64(layer.GetUUID()));
    EXPECT_EQ(plain["appendices"], nlohmann::ordered_json::array());
    EXPECT_EQ(plain["itemType"], 1);

    layer.state |= Statable::kImmutable | Statable::kUneditable;
    static_cast<NoteAppendix*>(layer.GetOrCreateAppendix(typeid(NoteAppendix)))->text = "n";
    layer.GetOrCreateAppendix(typeid(Testing::BrokenAppendix)); // no writer: left out
    // A key that is already present keeps both its value and its place: the layer's own name is
    // not written over it, and "name" stays ahead of "type".
    nlohmann::ordered_json flagged = {{"name", "first value wins"}};
    ASSERT_TRUE(ProjectFileWriter<Item>{}.Write(layer, flagged));
    // The two flags, now set, appear between "type" and "id".
    EXPECT_EQ(KeysOf(flagged), (std::vector<std::string>{"name", "type", "immutable", "uneditable",
                                                         "id", "uuid", "appendices", "itemType"}));
    EXPECT_EQ(flagged["name"], "first value wins");
    EXPECT_EQ(flagged["appendices"].dump(), R"([{"type":"NoteAppendix","text":"n"}])");

    // A hidden appendix is not saved.
    layer.GetAppendix(typeid(NoteAppendix))->state |= Statable::kHidden;
    nlohmann::ordered_json hidden;
    // The array comes out empty because the note is now hidden and the layer's other appendix has
    // no writer.
    ProjectFileWriter<Identifiable>{}.Write(layer, hidden);
    EXPECT_TRUE(hidden["appendices"].empty());
}

TEST_F(FrameworkTest, BaseReaderReadsFlagsNameAndAppendices) {
    ProjectFixture fixture;
    Layer& layer = *fixture.layer;
    layer.state |= Statable::kImmutable | Statable::kUneditable;
    // Counted beforehand, so the later check measures only what the read adds.
    const auto appendicesBefore = layer.GetAppendices().size();

    // Every call reads into the same layer, so effects add up from one call to the next.
    auto read = [&](const char* text) {
        return ProjectFileReader<Identifiable>{}.Read(layer, nlohmann::json::parse(text), nullptr);
    };
    // A flag given as false clears its bit, whereas a missing flag leaves the bit as it was.
    ASSERT_TRUE(read(R"({"immutable": false})"));
    EXPECT_EQ(layer.state & Statable::kImmutable, 0u);
    EXPECT_NE(layer.state & Statable::kUneditable, 0u); // absent: unchanged
    EXPECT_EQ(layer.GetName(), "layer");
    // An empty string is a real value and replaces the name; only a missing key keeps the old one.
    ASSERT_TRUE(read(R"({"name": ""})"));
    EXPECT_EQ(layer.GetName(), "");

    // Unknown kinds and the plain base kind are skipped; one appendix per kind, later keys win.
    ASSERT_TRUE(read(R"({"appendices": [{"type": "Appendix"}, {"type": "NoSuchKind"},
                                        {"type": "NoteAppendix", "text": "one"},
                                        {"type": "NoteAppendix", "text": "two"}]})"));
    // Four records add just one appendix: two are skipped, and the second note is read into the
    // one the first created, turning "one" into "two".
    ASSERT_EQ(layer.GetAppendices().size(), appendicesBefore + 1);
    EXPECT_EQ(static_cast<NoteAppendix*>(layer.GetAppendix(typeid(NoteAppendix)))->text, "two");
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "unknown appendix : NoSuchKind"));
}

TEST_F(FrameworkTest, MalformedBaseRecordsFailTheRead) {
    ProjectFixture fixture;
    Layer& layer = *fixture.layer;
    // Taken before the bad reads, to show that a record naming a non-appendix kind is refused
    // before an object of that kind is added to the project.
    const std::size_t owned = fixture.project->OwnedObjects().size();
    struct Case {
        const char* json;
        const char* message;
    };
    // The first case differs from an unknown kind, which is logged and skipped: a known kind that
    // is not an appendix fails the whole read. The others cover a missing type, a wrong container,
    // wrong value types and a record that is not an object.
    const Case cases[] = {
            {R"({"appendices": [{"type": "Stage"}]})", "not an appendix kind : Stage"},
            {R"({"appendices": [{"text": "no type"}]})", "key 'type' not found"},
            {R"({"appendices": {"type": "NoteAppendix"}})", "type must be array, but is object"},
            {R"({"name": 7})", "\"name\": type must be string, but is number"},
            {R"({"immutable": 1})", "\"immutable\": type must be boolean, but is number"},
            {R"([1, 2])", "type must be object, but is array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_FALSE(ProjectFileReader<Identifiable>{}.Read(layer, nlohmann::json::parse(c.json),
                                                            nullptr));
        // Taken once per case, so each expected message must come from the read just made.
        const auto lines = Testing::TakeLogLines();
        EXPECT_TRUE(Testing::AnyLineContains(lines, "Deserializer<1>::deserialize() -> "));
        EXPECT_TRUE(Testing::AnyLineContains(lines, c.message));
    }
    EXPECT_TRUE(layer.GetAppendices().empty());
    EXPECT_EQ(fixture.project->OwnedObjects().size(), owned); // no stray stage was made
    EXPECT_EQ(layer.GetName(), "layer");
}

TEST_F(FrameworkTest, ItemTypeIsConvertedAndMustMatchTheKind) {
    ProjectFixture fixture;
    POIItem* poi = fixture.AddItem<POIItem>("poi");
    struct Case {
        Item* item;
        const char* json;
        bool ok;
    };
    // Numbers and booleans are converted to an integer first and then compared with the item's
    // kind. So 6.9 is cut to 6 and fits a POI, and true becomes 1 and fits a layer. The string "6"
    // is not converted, and 1e300 is refused because no integer type could hold it.
    const Case cases[] = {
            {poi, R"({"itemType": 6.9})", true},
            {fixture.layer, R"({"itemType": true})", true},
            {poi, R"({"itemType": 6})", true},
            {poi, R"({"itemType": 5})", false}, // a POI cannot become a geometry
            {poi, R"({"itemType": "6"})", false},
            {poi, R"({"itemType": 1e300})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProjectFileReader<Item>{}.Read(*c.item, nlohmann::json::parse(c.json), nullptr),
                  c.ok);
    }
    // Neither the accepted nor the refused reads may have altered the stored types.
    EXPECT_EQ(poi->itemType, kItemTypePOI);
    EXPECT_EQ(fixture.layer->itemType, kItemTypeLayer);
}

// --- vectors and matrices --------------------------------------------------------------------

TEST_F(FrameworkTest, VectorsAreWrittenAsExactlyWidenedNumbers) {
    // 0.1 has no exact float form. Widening the nearest float to double gives 0.10000000149011612,
    // and writing that, not 0.1, lets the reader get back the identical float.
    float3 tenth(0.1f);
    // Unlike the base records, which add keys to an existing object, an array writer replaces
    // whatever the value held.
    nlohmann::ordered_json value = {{"replaced", true}};
    ASSERT_TRUE(ProjectFileWriter<float3>{}.Write(tenth, value));
    EXPECT_EQ(value.dump(), "[0.10000000149011612,0.10000000149011612,0.10000000149011612]");
    float3 back(0.0f);
    ASSERT_TRUE(
            ProjectFileReader<float3>{}.Read(back, nlohmann::json::parse(value.dump()), nullptr));
    EXPECT_EQ(back, tenth);

    // A default mat4 is the identity, so ones are expected at indices 0, 5, 10 and 15.
    mat4 identity;
    ProjectFileWriter<mat4>{}.Write(identity, value);
    EXPECT_EQ(value.dump(), "[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0]");
    mat4f moved = mat4f::translation(float3(10.0f, 20.0f, 30.0f));
    ProjectFileWriter<mat4f>{}.Write(moved, value);
    // Matrices are stored column by column, so the translation, held in the fourth column, lands
    // at indices 12 to 14, followed by the 1 at index 15.
    EXPECT_EQ(value[12], 10.0);
    EXPECT_EQ(value[13], 20.0);
    EXPECT_EQ(value[14], 30.0);
    EXPECT_EQ(value[15], 1.0);
    mat4f readBack;
    ASSERT_TRUE(ProjectFileReader<mat4f>{}.Read(readBack, nlohmann::json::parse(value.dump()),
                                                nullptr));
    EXPECT_EQ(readBack[3], moved[3]);
}

TEST_F(FrameworkTest, VectorReaderTakesNumbersAndBooleans) {
    double3 d(0.0);
    ASSERT_TRUE(ProjectFileReader<double3>{}.Read(d, nlohmann::json::parse("[1, 2, 3]"), nullptr));
    EXPECT_EQ(d, double3(1.0, 2.0, 3.0));
    // Starts at 5 so that the expected 0 can only come from reading false.
    float2 f(5.0f);
    ASSERT_TRUE(
            ProjectFileReader<float2>{}.Read(f, nlohmann::json::parse("[true, false]"), nullptr));
    EXPECT_EQ(f, float2(1.0f, 0.0f));
    float4 four(0.0f);
    // Five numbers for four components: the surplus 7 is ignored, while an array that is too short
    // is an error. The fractions are powers of two, so they compare exactly as floats.
    ASSERT_TRUE(ProjectFileReader<float4>{}.Read(
            four, nlohmann::json::parse("[0.5, 0.25, 0.125, 1, 7]"), nullptr));
    EXPECT_EQ(four, float4(0.5f, 0.25f, 0.125f, 1.0f));
}

TEST_F(FrameworkTest, MalformedArraysFailAndLeaveTheVector) {
    // An object, a short array, and a string, null or nested array among the elements. In the
    // third text a valid 1 precedes the bad element; storing values as they are read would leave
    // (1, 4, 4), so the vector may change only once the whole array has proved good.
    for (const char* text : {"{}", "[1, 2]", R"([1, "x", 3])", "[null, 1, 2]", "[[1], 2, 3]"}) {
        SCOPED_TRACE(text);
        double3 d(4.0);
        EXPECT_FALSE(ProjectFileReader<double3>{}.Read(d, nlohmann::json::parse(text), nullptr));
        EXPECT_EQ(d, double3(4.0));
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
