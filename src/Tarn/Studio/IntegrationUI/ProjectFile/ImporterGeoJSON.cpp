#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Tarn/Logger.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/CommandManager.h"
#include "Tarn/Studio/Localize.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

ImporterGeoJSON::ImporterGeoJSON(std::vector<Identifiable*> targets)
    : mTargets(std::move(targets)) {}

ImporterGeoJSON::~ImporterGeoJSON() {
    if (mTransformer) {
        Coord::Transformer::destroy(mTransformer.get());
    }
}

bool ImporterGeoJSON::prepare(const fs::path& path) {
    mPathText = path.string();
    mDocument.reset();
    std::error_code error;
    if (fs::is_directory(path, error)) {
        Logger::Instance().Log(4, "ImporterGeoJSON<{}>::prepare() -> is_directory() == true, {}",
                               1, mPathText);
        return false;
    }
    std::ifstream is(path, std::ios::binary);
    if (!is.is_open()) {
        Logger::Instance().Log(4, "ImporterGeoJSON<{}>::prepare() -> file does not exists : {}",
                               1, mPathText);
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    return prepareBytes(bytes.data(), bytes.size(), mPathText);
}

bool ImporterGeoJSON::prepareBytes(const char* bytes, std::size_t length,
                                   const std::string& pathText) {
    mPathText = pathText;
    mDocument.reset();
    auto document = std::make_unique<nlohmann::json>(
            nlohmann::json::parse(bytes, bytes + length, nullptr, false));
    if (document->is_discarded()) {
        Logger::Instance().Log(4, "ImporterGeoJSON<{}>::prepare() -> not a JSON text : {}", 1,
                               mPathText);
        return false;
    }
    mDocument = std::move(document);
    return true;
}

std::string ImporterGeoJSON::documentCRSKey() const {
    if (!mDocument || !mDocument->is_object()) {
        return {};
    }
    auto crs = mDocument->find("crs");
    if (crs == mDocument->end() || !crs->is_object()) {
        return {};
    }
    auto properties = crs->find("properties");
    if (properties == crs->end() || !properties->is_object()) {
        return {};
    }
    auto name = properties->find("name");
    if (name == properties->end() || !name->is_string()) {
        return {};
    }
    return Coord::CRSRegistry::keyFromUrn(name->get_ref<const std::string&>());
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
    mTransformer = Coord::Transformer::create(project->crs.crs, fileCRS,
                                              Coord::Transformer::Origin{origin.x, origin.y,
                                                                         origin.z},
                                              Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
}

bool ImporterGeoJSON::importAs(Project* project) {
    result = GeoJSONImportOptions{};
    result.transformer = mTransformer.get();
    if (!mDocument || mDocument->is_null() || mDocument->empty() || project == nullptr) {
        return false;
    }
    Provider provider;
    provider.Reset(project, ResolveMode::Append);
    bool read = false;
    for (Identifiable* target : mTargets) {
        if (target == nullptr) {
            continue;
        }
        if (Stage* stage = target->asStage()) {
            provider.Invalidate(stage, *mDocument);
            read |= GeoJSONReader<Stage>{}.deserialize(stage, mDocument.get(), &provider, &result);
        } else if (Layer* layer = target->asLayer()) {
            provider.Invalidate(layer, *mDocument);
            read |= GeoJSONReader<Layer>{}.deserialize(layer, mDocument.get(), &provider, &result);
        }
    }
    Logger::Instance().Log(2, "ImporterGeoJSON<{}>::importAs() -> {}", 1, mPathText);
    if (result.skipped > 0) {
        Logger::Instance().Log(3,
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
