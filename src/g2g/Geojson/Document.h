#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "g2g/Geojson/Items.h"

namespace g2g::Geojson {

/**
 * A stage's GeoJSON feature collection read for conversion: every coordinate moved by the centre
 * of the collection's bounding box, the features sorted into geometries, POIs, graph nodes and
 * graph edges by the item code in their properties, and the table of layer names.
 *
 * Malformed input raises the JSON library's errors from the constructor. Only an unknown item
 * kind, an unknown geometry type and a missing "layerName" table are tolerated, with a warning to
 * the ConverterLog.
 */
class Document {
public:
    /// Takes the value over and parses it.
    explicit Document(nlohmann::json&& root);
    /// Reads the file at path as one JSON document and parses it.
    explicit Document(const std::filesystem::path& path);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// The JSON value, with its coordinates moved near the origin.
    const nlohmann::json& root() const { return *mRoot; }
    const std::filesystem::path& sourcePath() const { return mSourcePath; }

    /// The middle of the bounding box of all features, in input coordinates, as 32-bit floats.
    const std::array<float, 2>& centre() const { return mCentre; }
    /// Half the width and height of that box; negative infinity when no feature has a box.
    const std::array<float, 2>& halfExtent() const { return mHalfExtent; }

    const std::vector<Geometry>& geometries() const { return mGeometries; }
    const std::vector<Poi>& pois() const { return mPois; }
    const std::vector<GraphNode>& graphNodes() const { return mGraphNodes; }
    const std::vector<GraphEdge>& graphEdges() const { return mGraphEdges; }

    /// The highest layer index named in "layerName" plus one; 0 for an empty table, -1 when the
    /// collection has no "layerName".
    std::int32_t layerCount() const { return mLayerCount; }
    /// The name of a layer index, empty when the table has none.
    std::string LayerName(std::int32_t index) const;
    const std::map<std::int32_t, std::string>& layerNames() const { return mLayerNames; }
    /// The file's own x, y of every position of a Polygon or MultiPolygon feature, before the
    /// move to the centre, in the order of its coordinates; empty for other features.
    const std::vector<double>& originalPositions(std::size_t feature) const;

    // The steps of the parse, in their order, and their helpers (also used on single features).
    static std::array<double, 4> FeatureBounds(const nlohmann::json& feature);
    static GeometryType GetGeometryType(const nlohmann::json& feature);
    static Item GetItemKind(const nlohmann::json& feature);
    static Geometry CreateGeometryItem(const nlohmann::json& feature);
    static std::vector<Point2> ReadPointList(const nlohmann::json& positions);
    static Polygon ReadPolygon(const nlohmann::json& rings);
    static std::vector<Polygon> ReadMultiPolygon(const nlohmann::json& polygons);

private:
    void ParseDocument();
    void TranslateNearOrigin();
    void ParseItems();
    void ReadLayerNames();

    std::unique_ptr<nlohmann::json> mRoot;
    std::filesystem::path mSourcePath;
    std::array<float, 2> mCentre{0.0f, 0.0f};
    std::array<float, 2> mHalfExtent{0.0f, 0.0f};
    std::vector<Geometry> mGeometries;
    std::vector<Poi> mPois;
    std::vector<GraphNode> mGraphNodes;
    std::vector<GraphEdge> mGraphEdges;
    std::int32_t mLayerCount = -1;
    std::vector<std::vector<double>> mOriginals; // by feature, see originalPositions
    std::map<std::int32_t, std::string> mLayerNames;
};

} // namespace g2g::Geojson
