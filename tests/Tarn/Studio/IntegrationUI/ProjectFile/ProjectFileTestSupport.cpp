/*
 * Gives the project file tests two feature pack kinds, ways to write and read a whole project, and
 * a logger whose lines can be examined. RegisterTestSerializers has to run first: it adds the
 * kinds with their writers and readers and installs the logger. Writing runs the same project
 * writer with or without a streaming scope, and reading takes a text through parsing, the kept
 * member order and the project deserializer. The log lines of the whole process gather in one
 * store until TakeLogLines empties it.
 */
#include "ProjectFileTestSupport.h"

#include "Tarn/Studio/IntegrationUI/ProjectFile/KeptPropertiesOrder.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StreamedDocument.h"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

namespace Tarn::Studio::IntegrationUI {

// A feature pack's kind: its steps, its instances and its registration.
void WriteJson(const SerializerBase&, Testing::NoteAppendix& note, nlohmann::ordered_json& value,
               void* options, ProjectFileFormatTag) {
    // The base writer goes first because the ordered value keeps keys in the order they are added:
    // the result is {"type":"NoteAppendix","text":"hello"}, and the tests compare that text
    // exactly.
    ProjectFileWriter<Appendix>{}.Write(note, value, options);
    value["text"] = note.text;
}

void ReadJson(const DeserializerBase&, Testing::NoteAppendix& note, const nlohmann::json& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Appendix>{}.Read(note, value, provider, options);
    Json::ReadOptional(value, "text", note.text, Json::ToString);
}

void WriteJson(const SerializerBase&, Testing::MarkItem& item, nlohmann::ordered_json& value,
               void* options, ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(item, value, options);
    value["mark"] = item.mark;
}

void ReadJson(const DeserializerBase&, Testing::MarkItem& item, const nlohmann::json& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    // The key may be absent: a record with just a type, an item type and an id still reads as a
    // mark.
    Json::ReadOptional(value, "mark", item.mark, Json::ToString);
    // Like a removed item: a mark "hidden" is read with its hidden bit set.
    if (item.mark == "hidden") {
        // The bit is added to the state the item reader has already set. An item left hidden in
        // this way is dropped from its layer, unlike one whose record carries its own "hidden"
        // key.
        item.state |= Statable::kHidden;
    }
}

// In GeoJSON a mark is no feature (its writer leaves the value as it is, and the layer's writer
// skips it), except a mark "fault", whose writer fails as one that meets what it cannot write.
void WriteJson(const SerializerBase&, Testing::MarkItem& item, nlohmann::ordered_json&, void*,
               GeoJSONFormatTag) {
    if (item.mark == "fault") {
        throw ProjectFileError("a mark that cannot be written");
    }
}

} // namespace Tarn::Studio::IntegrationUI

// These stand at global scope and so spell the types out in full. A mark gets writers for two
// formats but a reader for format 0 alone.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Testing::MarkItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Testing::MarkItem,
                       ::Tarn::Studio::IntegrationUI::kGeoJSONFormat)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Testing::MarkItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Testing::NoteAppendix, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Testing::NoteAppendix, 0)

namespace Tarn::Studio::IntegrationUI::Testing {

namespace {
class MarkItemTypeFactory final : public KindTypeFactory<MarkItemTypeFactory, MarkItem> {
public:
    static constexpr const char* kName = "MarkItem";
};

class CaptureLogger : public Logger {
public:
    void Write(const char* line) override {
        // Held over both the store and the console, so that lines from several threads appear in
        // the same order in each.
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
        WriteToConsole(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

CaptureLogger& Capture() {
    // The first call installs the logger and later calls return the same one. The cast relies on
    // Install handing back the logger it was given.
    static CaptureLogger& logger = static_cast<CaptureLogger&>(Logger::Install(new CaptureLogger));
    return logger;
}
} // namespace

TypeFactoryBase* MarkItem::typeFactory() const { return MarkItemTypeFactory::Get(); }

std::vector<std::string> TakeLogLines() {
    CaptureLogger& logger = Capture();
    std::lock_guard<std::mutex> lock(logger.mutex);
    std::vector<std::string> lines;
    // The swap empties the store under the lock, so no line is lost or returned twice. Tests also
    // call this just to drop what was logged before the step they examine.
    lines.swap(logger.lines);
    return lines;
}

bool AnyLineContains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void RegisterTestSerializers() {
    // The initialiser of the static runs once per process, however many fixtures call this from
    // SetUp, so nothing is registered twice.
    static const bool registered = [] {
        RegisterTestKinds();
        RegisterKind<MarkItemTypeFactory>(TypeRegistry::Instance());
        InitializeProjectFile();
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<MarkItem>>();
        SerializerRegistry::Instance().RegisterNew<GeoJSONWriter<MarkItem>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<MarkItem>>();
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<NoteAppendix>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<NoteAppendix>>();
        // Installs the logger now; lines logged before the first call of Capture are not in its
        // store.
        Capture();
        return true;
    }();
    (void)registered;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
            // One start serves both texts, since everything before it is equal. On a last line
            // without a newline the count becomes very large and substr cuts it at the end of the
            // text.
            auto lineOf = [start](const std::string& text) {
                return text.substr(start, text.find('\n', start) - start);
            };
            return "line " + std::to_string(line) + ": " + lineOf(a) + " | " + lineOf(b);
        }
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    return {};
}

nlohmann::ordered_json WriteProjectValue(Project& project) {
    nlohmann::ordered_json value;
    EXPECT_TRUE(ProjectFileWriter<Project>{}.Write(project, value));
    return value;
}

std::string WriteProjectStreamed(Project& project) {
    Json::StreamedDocument document;
    // The scope must be open while the project writer runs. The text from document.write has to
    // equal the plain value dumped with an indent of four, which the round trip tests check.
    Json::StreamedDocument::Scope scope(document);
    nlohmann::ordered_json value;
    EXPECT_TRUE(ProjectFileWriter<Project>{}.Write(project, value));
    std::string text;
    std::string error;
    EXPECT_TRUE(document.write(value, text, &error)) << error;
    return text;
}

ProjectPtr ReadProjectText(const std::string& text, Provider& provider) {
    ProjectPtr project(new Project());
    project->SetId(0);
    project->context = &EngineContext();
    // Text that is no JSON throws here; null is returned just for a document that parses and is
    // then refused by the deserializer.
    const nlohmann::json value = nlohmann::json::parse(text);
    // A parsed json value sorts its keys, so the order of the file is collected from the text
    // itself. The scope has to stay open during the read below.
    const auto keptOrder = KeptPropertiesOrder::Collect(text, value);
    const KeptPropertiesOrder::Scope scope(keptOrder.get());
    provider.Reset(project.get(), ResolveMode::Load);
    if (!LookupProjectDeserializer(1, 0)->deserialize(project.get(), &value, &provider, nullptr)) {
        return nullptr;
    }
    return project;
}

} // namespace Tarn::Studio::IntegrationUI::Testing
