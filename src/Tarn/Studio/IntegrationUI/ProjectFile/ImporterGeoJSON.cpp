#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/TriangulationReport.h"
#include "Tarn/Core/TriangulationSubject.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DomValue.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/GeoJSONExportContext.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

// The name a triangulation warning gives an item.
std::string NameOfItem(const void* item) { return static_cast<const Item*>(item)->displayName(); }

// Calls f(layer, item) for every item of the target layers and of the target stages' layers.
template <typename F> void ForEachTargetItem(const std::vector<Identifiable*>& targets, F&& f) {
    const auto visit = [&f](Layer* layer) {
        for (Item* item : layer->items) {
            if (item != nullptr) {
                f(layer, item);
            }
        }
    };
    for (Identifiable* target : targets) {
        if (target == nullptr) {
            continue;
        }
        if (Stage* stage = target->asStage()) {
            for (Layer* layer : stage->layers) {
                if (layer != nullptr) {
                    visit(layer);
                }
            }
        } else if (Layer* layer = target->asLayer()) {
            visit(layer);
        }
    }
}

// A parser keeps its buffers (several times the size of the largest document read) for the
// next parse; fresh buffers cost a page fault per page. Imports run on the main thread one after
// another, so the last importer's parser is kept for the next one.
std::unique_ptr<simdjson::dom::parser>& SpareParser() {
    static std::unique_ptr<simdjson::dom::parser> spare;
    return spare;
}

/// Whether a number token that a double cannot hold lies above its range (rather than below):
/// its first significant digit stands left of the decimal point once the exponent is applied.
bool AboveDoubleRange(std::string_view token) {
    std::size_t p = token.empty() || token[0] != '-' ? 0 : 1;
    long long integerDigits = 0;
    long long leadingZeros = 0;
    bool significant = false;
    for (; p < token.size() && token[p] >= '0' && token[p] <= '9'; ++p) {
        significant |= token[p] != '0';
        if (significant) ++integerDigits;
    }
    if (p < token.size() && token[p] == '.') {
        for (++p; p < token.size() && token[p] >= '0' && token[p] <= '9'; ++p) {
            if (!significant && token[p] == '0') ++leadingZeros;
            significant |= token[p] != '0';
        }
    }
    if (!significant) return false;
    long long exponent = 0;
    if (p < token.size() && (token[p] == 'e' || token[p] == 'E')) {
        ++p;
        const bool negative = p < token.size() && token[p] == '-';
        if (p < token.size() && (token[p] == '-' || token[p] == '+')) ++p;
        const auto read = std::from_chars(token.data() + p, token.data() + token.size(), exponent);
        if (read.ec == std::errc::result_out_of_range) return !negative;
        if (negative) exponent = -exponent;
    }
    return (integerDigits > 0 ? integerDigits : -leadingZeros) + exponent > 0;
}

/**
 * The text with every number token the parser refuses rewritten: an integer beyond 64 bits that a
 * double holds becomes that double, a number above a double's range null. Strings are left as
 * they are; `rewritten` counts the tokens changed, `nulls` those that became null. Tokens that
 * are no JSON number stay, so that text which is not JSON is still refused.
 */
std::string RewriteUnreadableNumbers(std::string_view text, std::size_t& rewritten,
                                     std::size_t& nulls) {
    rewritten = 0;
    nulls = 0;
    std::string out;
    out.reserve(text.size() + 64);
    const auto numberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (inString || c == '"' || (c != '-' && (c < '0' || c > '9'))) {
            out.push_back(c);
            ++i;
            if (inString && c == '\\' && i < text.size()) {
                out.push_back(text[i++]); // an escaped quote does not end the string
            } else if (c == '"') {
                inString = !inString;
            }
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && numberChar(text[end])) ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        const char* first = token.data();
        const char* last = first + token.size();
        double value = 0.0;
        const auto read = std::from_chars(first, last, value);
        bool refused = false;
        bool above = false;
        if (read.ptr == last && read.ec == std::errc::result_out_of_range) {
            above = AboveDoubleRange(token);
            refused = above;
        } else if (read.ptr == last && read.ec == std::errc{} &&
                   token.find_first_of(".eE") == std::string_view::npos) {
            std::int64_t asSigned = 0;
            std::uint64_t asUnsigned = 0;
            refused =
                    std::from_chars(first, last, asSigned).ec != std::errc{} &&
                    (token[0] == '-' || std::from_chars(first, last, asUnsigned).ec != std::errc{});
        }
        if (!refused) {
            out.append(token);
            continue;
        }
        ++rewritten;
        if (above) {
            ++nulls;
            out.append("null");
        } else {
            char buffer[32];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                               std::chars_format::scientific);
            out.append(buffer, written.ptr);
        }
    }
    return out;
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
    simdjson::error_code error = parsed->parser->parse(bytes, length, copy).get(parsed->root);
    if (error == simdjson::NUMBER_ERROR) {
        // One number beyond a double's range would refuse the whole file: such numbers become
        // null (so the features holding them are skipped with a reason) and the rest is read.
        std::size_t rewritten = 0;
        std::size_t nulls = 0;
        const std::string text =
                RewriteUnreadableNumbers(std::string_view(bytes, length), rewritten, nulls);
        if (rewritten > 0) {
            error = parsed->parser->parse(text).get(parsed->root);
            if (error == simdjson::SUCCESS && nulls > 0) {
                Logger::Instance().Log(LogLevel::Warning,
                                       "ImporterGeoJSON<{}>::prepare() -> {} numbers out of "
                                       "range read as null : {}",
                                       1, nulls, mPathText);
            }
        }
    }
    if (error != simdjson::SUCCESS) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ImporterGeoJSON<{}>::prepare() -> not a JSON text : {}", 1,
                               mPathText);
        return false;
    }
    // A bare Feature or a bare Geometry (RFC 7946 allows both as the whole text) is read as a
    // collection of that one feature; a "crs" it names stays the document's.
    simdjson::dom::element type, crs;
    std::string_view typeText;
    if (Dom::Member(parsed->root, "type", type) && Dom::Text(type, typeText) &&
        typeText != "FeatureCollection") {
        static constexpr std::string_view kGeometries[] = {
                "Point",   "MultiPoint",   "LineString",        "MultiLineString",
                "Polygon", "MultiPolygon", "GeometryCollection"};
        const bool feature = typeText == "Feature";
        const bool geometry = std::find(std::begin(kGeometries), std::end(kGeometries), typeText) !=
                              std::end(kGeometries);
        if (feature || geometry) {
            const std::string whole = simdjson::minify(parsed->root);
            std::string text = "{\"type\":\"FeatureCollection\",";
            if (Dom::Member(parsed->root, "crs", crs)) {
                text += "\"crs\":" + simdjson::minify(crs) + ",";
            }
            text += feature ? "\"features\":[" + whole + "]}"
                            : "\"features\":[{\"type\":\"Feature\",\"properties\":null,"
                              "\"geometry\":" +
                                      whole + "}]}";
            if (parsed->parser->parse(text).get(parsed->root) != simdjson::SUCCESS) {
                Logger::Instance().Log(LogLevel::Fatal,
                                       "ImporterGeoJSON<{}>::prepare() -> not a JSON text : {}", 1,
                                       mPathText);
                return false;
            }
        }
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
    return CRSKeyOfName(text);
}

std::string ImporterGeoJSON::CRSKeyOfName(std::string_view name) {
    const auto startsWith = [&name](std::string_view prefix) {
        if (name.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = name[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != prefix[i]) return false;
        }
        return true;
    };
    if (startsWith("urn:x-ogc:def:crs:")) {
        return Coord::CRSRegistry::keyFromUrn("urn:ogc:def:crs:" + std::string(name.substr(18)));
    }
    if (startsWith("urn:")) return Coord::CRSRegistry::keyFromUrn(name);
    // The authority and code as the URN form takes them, checked by the URN's own reader.
    const auto keyOf = [](std::string_view authority, std::string_view code) {
        return Coord::CRSRegistry::keyFromUrn("urn:ogc:def:crs:" + std::string(authority) +
                                              "::" + std::string(code));
    };
    for (std::string_view prefix :
         {"http://www.opengis.net/def/crs/", "https://www.opengis.net/def/crs/"}) {
        if (!startsWith(prefix)) continue;
        // AUTHORITY "/" VERSION "/" CODE
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t first = rest.find('/');
        const std::size_t last = rest.rfind('/');
        if (first == std::string_view::npos || last == first) return {};
        const std::string_view version = rest.substr(first + 1, last - first - 1);
        if (version.find('/') != std::string_view::npos) return {};
        return keyOf(rest.substr(0, first), rest.substr(last + 1));
    }
    for (std::string_view prefix : {"http://www.opengis.net/gml/srs/epsg.xml#",
                                    "https://www.opengis.net/gml/srs/epsg.xml#"}) {
        if (startsWith(prefix)) return keyOf("EPSG", name.substr(prefix.size()));
    }
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.find(':', colon + 1) != std::string_view::npos) {
        return {};
    }
    return keyOf(name.substr(0, colon), name.substr(colon + 1));
}

bool ImporterGeoJSON::hasLayerTables() const {
    simdjson::dom::element member;
    return mParsed && Dom::Member(mParsed->root, "layerName", member) &&
           Dom::Member(mParsed->root, "layer", member);
}

bool ImporterGeoJSON::isEditorDocument() const {
    simdjson::dom::element member;
    return hasLayerTables() && !Dom::Member(mParsed->root, "crs", member);
}

void ImporterGeoJSON::prepareTransformer(const Project* project) {
    if (mTransformer) {
        Coord::Transformer::destroy(mTransformer.get());
        mTransformer.reset();
    }
    mNotice.clear();
    mOffered = nullptr;
    if (!mParsed) {
        return;
    }
    const bool projectCRS = project != nullptr && project->crs.crs != nullptr;
    const Coord::CRS* fileCRS = nullptr;
    simdjson::dom::element member;
    if (Dom::Member(mParsed->root, "crs", member)) {
        const std::string key = documentCRSKey();
        fileCRS = key.empty() ? nullptr : Coord::CRSRegistry::find(key);
        if (fileCRS == nullptr) {
            mNotice = key.empty() ? std::string("the file's \"crs\" names no system")
                                  : "the file's system " + key + " is unknown";
            mNotice += projectCRS ? ": positions are taken as project coordinates"
                                  : ": positions are taken as they are";
        }
    } else if (!isEditorDocument()) {
        // A file without "crs" is WGS 84 longitude and latitude (RFC 7946), except the editor's
        // own export "as is", which carries the project's coordinates and its layer tables.
        fileCRS = GeoJSONConversionCRS(nullptr);
    }
    if (fileCRS != nullptr && !projectCRS) {
        if (!fileCRS->projected) {
            mNotice = "the file holds degrees (" + fileCRS->key +
                      ") and the project has no coordinate system: they are placed as metres";
        } else {
            // The file says exactly what it holds: the positions stay as they are, in that
            // system, and the author may take it as the project's.
            mNotice = "the file's positions are in " + fileCRS->key +
                      " and the project has no coordinate system: they are taken as they are";
            mOffered = fileCRS;
        }
        fileCRS = nullptr;
    }
    if (!mNotice.empty()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ImporterGeoJSON<{}>::prepareTransformer() -> {} : {}", 1, mNotice,
                               mPathText);
    }
    if (fileCRS == nullptr) {
        return;
    }
    const auto& origin = project->crs.origin;
    mTransformer =
            Coord::Transformer::create(project->crs.crs, GeoJSONConversionCRS(fileCRS),
                                       Coord::Transformer::Origin{origin.x, origin.y, origin.z},
                                       Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
}

bool ImporterGeoJSON::importAs(Project* project) {
    result = GeoJSONImportOptions{};
    result.transformer = mTransformer.get();
    result.editorDocument = hasLayerTables();
    result.notice = mNotice;
    result.offeredCRS = mOffered;
    result.projectSystem =
            project != nullptr && project->crs.crs != nullptr ? project->crs.crs->key : "";
    if (!mParsed || project == nullptr) {
        return false;
    }
    const simdjson::dom::element& document = mParsed->root;
    if (document.is_null() ||
        ((document.is_object() || document.is_array()) && Dom::SizeOf(document) == 0)) {
        return false;
    }
    // What the targets held before, so that the shapes read now can be told apart.
    std::unordered_set<const Item*> before;
    ForEachTargetItem(mTargets, [&before](Layer*, Item* item) { before.insert(item); });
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
    {
        // The shapes read are triangulated now, as the plan would in the next frame (at their
        // stage's elevation, so that it finds nothing left to do), and those whose triangles do
        // not cover their area are told in one line rather than one line each.
        TriangulationReport report;
        ForEachTargetItem(mTargets, [&before](Layer* layer, Item* item) {
            Plan::Object* object = before.count(item) == 0 ? item->planObject() : nullptr;
            if (object == nullptr) {
                return;
            }
            item->update(); // takes the content change the reader recorded
            object->flags |= Plan::Object::Changed;
            if (layer->stage != nullptr) {
                object->setElevation(layer->stage->elevation);
            }
            const TriangulationSubject subject(item, NameOfItem);
            object->update();
        });
        if (report.count() > 0) {
            Logger::Instance().Log(LogLevel::Warning, "ImporterGeoJSON<{}>::importAs() -> {}", 1,
                                   report.summary(mPathText));
        }
    }
    if (result.geometries + result.pois == 0) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "ImporterGeoJSON<{}>::importAs() -> no feature read ({} skipped) : {}", 1,
                result.skipped, mPathText);
    } else if (result.skipped > 0) {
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
    commands.BeginBatch(Localize("GeoJSON - Import"), kIconImportFile);
    const bool read = prepared && importer.importAs(project);
    commands.EndBatch();
    if (report != nullptr) {
        *report = importer.result;
        report->transformer = nullptr;
        report->documentRead = prepared;
        report->notice = importer.notice();
        report->offeredCRS = read ? importer.offeredCRS() : nullptr;
    }
    return read;
}

int ImportGeoJSONMessage(bool read, const GeoJSONImportOptions& report, std::string& text) {
    const auto counts = [&report] {
        std::string counted = std::to_string(report.geometries) + " shapes and " +
                              std::to_string(report.pois) + " points read";
        if (report.skipped > 0) {
            counted += ", " + std::to_string(report.skipped) + " features skipped";
            // How many for each reason ("9 lie outside what EPSG:5186 can convert").
            std::string why;
            for (const auto& [reason, count] : report.skipReasons) {
                why += (why.empty() ? "" : "; ") + std::to_string(count) + " " + reason;
            }
            if (!why.empty()) counted += " (" + why + ")";
        }
        return counted;
    };
    if (!report.documentRead) {
        text = "Nothing was imported: the file cannot be read or is not JSON.";
        return 4;
    }
    if (!read) {
        text = report.skipped > 0
                       ? "Nothing was imported: none of the " + std::to_string(report.skipped) +
                                 " features is a shape or a named point the chosen layers take."
                       : std::string("Nothing was imported: the file holds no GeoJSON feature.");
        if (!report.notice.empty()) text += " Also, " + report.notice + ".";
        return 4;
    }
    text = counts() + ".";
    if (!report.notice.empty()) {
        text += " Check the placement: " + report.notice + ".";
        return 3;
    }
    // Features left out are a warning: the file holds more than the layers now show.
    return report.skipped > 0 ? 3 : 2;
}

} // namespace Tarn::Studio::IntegrationUI
