#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "Tarn/Core/Logger.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DomValue.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

// A parser keeps its buffers (several times the size of the largest document read) for the
// next parse; fresh buffers cost a page fault per page. Imports run on the main thread one after
// another, so the last importer's parser is kept for the next one.
std::unique_ptr<simdjson::dom::parser>& SpareParser() {
    static std::unique_ptr<simdjson::dom::parser> spare;
    return spare;
}

} // namespace

struct ImporterGeoJSON::Parsed {
    Parsed() : parser(std::move(SpareParser())) {
        if (!parser) parser = std::make_unique<simdjson::dom::parser>();
    }
    ~Parsed() { SpareParser() = std::move(parser); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    std::unique_ptr<simdjson::dom::parser> parser;
    simdjson::dom::element root;
};

ImporterGeoJSON::ImporterGeoJSON(std::vector<Identifiable*> targets)
    : mTargets(std::move(targets)) {}

ImporterGeoJSON::~ImporterGeoJSON() {
    if (mTransformer) {
        Coord::Transformer::destroy(mTransformer.get());
    }
}

bool ImporterGeoJSON::prepare(const fs::path& path) {
    mPathText = path.string();
    mParsed.reset();
    std::error_code error;
    if (fs::is_directory(path, error)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ImporterGeoJSON<{}>::prepare() -> is_directory() == true, {}", 1,
                               mPathText);
        return false;
    }
    std::ifstream is(path, std::ios::binary);
    if (!is.is_open()) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ImporterGeoJSON<{}>::prepare() -> file does not exists : {}", 1,
                               mPathText);
        return false;
    }
    // Read straight into a buffer with the parser's padding, so it is parsed without a copy.
    is.seekg(0, std::ios::end);
    const std::streamoff size = is.tellg();
    is.seekg(0, std::ios::beg);
    simdjson::padded_string bytes(size > 0 ? std::size_t(size) : 0);
    if (size > 0 && !is.read(bytes.data(), size)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ImporterGeoJSON<{}>::prepare() -> file does not exists : {}", 1,
                               mPathText);
        return false;
    }
    return parse(bytes.data(), bytes.size(), false);
}

bool ImporterGeoJSON::prepareBytes(const char* bytes, std::size_t length,
                                   const std::string& pathText) {
    mPathText = pathText;
    return parse(bytes, length, true);
}

bool ImporterGeoJSON::parse(const char* bytes, std::size_t length, bool copy) {
    mParsed.reset();
    auto parsed = std::make_unique<Parsed>();
    // The document keeps its own copy of every text, so the bytes may go after the parse.
    if (parsed->parser->parse(bytes, length, copy).get(parsed->root) != simdjson::SUCCESS) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ImporterGeoJSON<{}>::prepare() -> not a JSON text : {}", 1,
                               mPathText);
        return false;
    }
    mParsed = std::move(parsed);
    return true;
}

std::string ImporterGeoJSON::documentCRSKey() const {
    if (!mParsed) {
        return {};
    }
    simdjson::dom::element crs, properties, name;
    std::string_view text;
    if (!Dom::Member(mParsed->root, "crs", crs) || !Dom::Member(crs, "properties", properties) ||
        !Dom::Member(properties, "name", name) || !Dom::Text(name, text)) {
        return {};
    }
    return Coord::CRSRegistry::keyFromUrn(std::string(text));
}

void ImporterGeoJSON::prepareTransformer(const Project* project) {
    if (mTransformer) {
        Coord::Transformer::destroy(mTransformer.get());
        mTransformer.reset();
    }
    if (project == nullptr || project->crs.crs == nullptr) {
        return;
    }
    const std::string key = documentCRSKey();
    const Coord::CRS* fileCRS = key.empty() ? nullptr : Coord::CRSRegistry::find(key);
    if (fileCRS == nullptr) {
        return;
    }
    const auto& origin = project->crs.origin;
    mTransformer = Coord::Transformer::create(
            project->crs.crs, fileCRS, Coord::Transformer::Origin{origin.x, origin.y, origin.z},
            Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
}

bool ImporterGeoJSON::importAs(Project* project) {
    result = GeoJSONImportOptions{};
    result.transformer = mTransformer.get();
    if (!mParsed || project == nullptr) {
        return false;
    }
    const simdjson::dom::element& document = mParsed->root;
    if (document.is_null() ||
        ((document.is_object() || document.is_array()) && Dom::SizeOf(document) == 0)) {
        return false;
    }
    // The stage and layer take no identity from the document: they are the targets.
    static const nlohmann::json kNoIdentity = nlohmann::json::object();
    Provider provider;
    provider.Reset(project, ResolveMode::Append);
    bool read = false;
    for (Identifiable* target : mTargets) {
        if (target == nullptr) {
            continue;
        }
        if (Stage* stage = target->asStage()) {
            provider.Invalidate(stage, kNoIdentity);
            read |= GeoJSONReader<Stage>{}.deserialize(stage, &document, &provider, &result);
        } else if (Layer* layer = target->asLayer()) {
            provider.Invalidate(layer, kNoIdentity);
            read |= GeoJSONReader<Layer>{}.deserialize(layer, &document, &provider, &result);
        }
    }
    Logger::Instance().Log(LogLevel::Info, "ImporterGeoJSON<{}>::importAs() -> {}", 1, mPathText);
    if (result.skipped > 0) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "ImporterGeoJSON<{}>::importAs() -> {} geometries and {} points read, {} features "
                "skipped : {}",
                1, result.geometries, result.pois, result.skipped, mPathText);
    }
    return read && result.geometries + result.pois > 0;
}

bool ImportGeoJSONFile(const fs::path& path, std::vector<Identifiable*> targets,
                       GeoJSONImportOptions* report) {
    ImporterGeoJSON importer(std::move(targets));
    Project* project = DocumentContext::Instance().GetCurrentProject();
    const bool prepared = importer.prepare(path);
    if (prepared) {
        importer.prepareTransformer(project);
    }
    CommandManager& commands = CommandManager::Get();
    commands.BeginBatch(Localize("GeoJSON - Import"), "\uE3B4");
    const bool read = prepared && importer.importAs(project);
    commands.EndBatch();
    if (report != nullptr) {
        *report = importer.result;
        report->transformer = nullptr;
    }
    return read;
}

} // namespace Tarn::Studio::IntegrationUI
