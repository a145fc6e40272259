#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tarn/Studio/IntegrationUI/ProjectFile/GeometryParameterMap.h"

namespace Tarn::Coord {
class Transformer;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;

/**
 * Reads one GeoJSON file into stages and layers of the current project: line, polygon and
 * multi-part geometries become geometry items, named points points of interest. Every feature
 * becomes a new object; a "uuid" the file repeats names the object made for its first
 * occurrence, and the repeat is skipped. What was read and skipped is in `result`.
 */
class ImporterGeoJSON {
public:
    /// Copies the target list (stages and layers; other objects are skipped).
    explicit ImporterGeoJSON(std::vector<Identifiable*> targets);
    ~ImporterGeoJSON();
    ImporterGeoJSON(const ImporterGeoJSON&) = delete;
    ImporterGeoJSON& operator=(const ImporterGeoJSON&) = delete;

    /// Reads and parses the file (with simdjson); false (logged, no document) for a folder, a
    /// file that cannot be opened or text that is not JSON. A number above a double's range is
    /// read as null (logged), so that only the features holding one are skipped.
    bool prepare(const std::filesystem::path& path);
    /// Parses bytes already in memory (the path text only names them in messages).
    bool prepareBytes(const char* bytes, std::size_t length, const std::string& pathText);
    /// Creates the conversion from the project's system to the document's, when the project has
    /// a system: the one the document's "crs" names (none when the catalog does not know it), or
    /// WGS 84 longitude and latitude for a document without "crs" (RFC 7946). The editor's own
    /// export "as is" (no "crs", with its "layerName" and "layer" tables) holds project
    /// coordinates and gets no conversion.
    void prepareTransformer(const Project* project);
    /// Runs the readers over the targets in the project; false when no feature was read.
    bool importAs(Project* project);

    /// The catalog key of the document's "crs" name ("EPSG:3857"), or empty: see CRSKeyOfName.
    std::string documentCRSKey() const;
    /**
     * The key ("EPSG:4269") of a "crs" name in each form GDAL reads: the OGC URN
     * ("urn:ogc:def:crs:EPSG::4269", also "urn:x-ogc:"), "AUTH:CODE" ("EPSG:4269", any case),
     * the OGC HTTP URI ("http://www.opengis.net/def/crs/EPSG/0/4269", also https) and the GML
     * form "http://www.opengis.net/gml/srs/epsg.xml#4269"; empty for anything else.
     */
    static std::string CRSKeyOfName(std::string_view name);
    /// The system the document names when the project has none (set by prepareTransformer), which
    /// the author may take as the project's: projected systems only; else null.
    const Coord::CRS* offeredCRS() const { return mOffered; }
    /// Whether the document is the editor's own export (its "layerName" and "layer" tables).
    bool hasLayerTables() const;
    /// Whether the document is the editor's own export "as is" (no "crs", its layer tables).
    bool isEditorDocument() const;
    /// Why positions may not land where they belong (set by prepareTransformer), or empty.
    const std::string& notice() const { return mNotice; }
    /// Whether a parsed document is held.
    bool HasDocument() const { return mParsed != nullptr; }
    Coord::Transformer* GetTransformer() const { return mTransformer.get(); }

    GeoJSONImportOptions result;

private:
    bool parse(const char* bytes, std::size_t length, bool copy);

    std::vector<Identifiable*> mTargets; // not owned
    std::unique_ptr<Coord::Transformer> mTransformer;
    struct Parsed; // the parser and the document's root element
    std::unique_ptr<Parsed> mParsed;
    std::string mPathText;
    std::string mNotice;
    const Coord::CRS* mOffered = nullptr; // not owned
};

/**
 * The import action: reads the file into a copy of the targets in the current project inside
 * one command batch ("GeoJSON - Import"), so that one undo removes everything it added.
 * False when the file could not be read or held nothing to read.
 */
bool ImportGeoJSONFile(const std::filesystem::path& path, std::vector<Identifiable*> targets,
                       GeoJSONImportOptions* report = nullptr);

/**
 * What an import tells the author in its toast: nothing read and why (level 4, error), what was
 * read with a doubt about where it lands (level 3, warning), or what was read (level 2). The
 * text is in English; the toast's title carries the localized name of the action.
 */
int ImportGeoJSONMessage(bool read, const GeoJSONImportOptions& report, std::string& text);

} // namespace Tarn::Studio::IntegrationUI
