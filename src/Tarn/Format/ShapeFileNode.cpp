#include "Tarn/Format/ShapeFileNode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <math/mat4.h>
#include <shapefil.h>
#include <utils/EntityManager.h>

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Format/ShapeObjectIterator.h"
#include "Tarn/Format/SimplifyPolyline.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"

namespace Tarn::Format {

namespace {

using filament::math::double3;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4;
using filament::math::mat4f;

// Thinning never removes detail above 5 cm, and no more than a millionth of the layer's extent
// (a fraction of a pixel with the whole layer in view on any screen).
constexpr double kCoarsestTolerance = 0.05;
constexpr double kToleranceOfExtent = 1e-6;
constexpr double kMetresPerDegree = 111320.0;

// How file coordinates become the layer's: converted into the project's system when the file
// names another one, less the project's origin.
struct ShapeFrame {
    Coord::CRS fileEntry; // the file's system when the catalog does not hold it
    std::unique_ptr<Coord::Transformer> transformer;
    double3 origin{0.0};
    bool degrees = false; // the frame's units are degrees

    // The project point (easting, northing, height) less the origin; false when the transformer
    // cannot convert it.
    bool toLocal(double x, double y, double z, double3& out) const {
        if (transformer) {
            double e = 0.0, n = 0.0;
            if (!Coord::Transformer::inverse2D(transformer.get(), x, y, e, n,
                                               Coord::Transformer::KeepOrder) ||
                !std::isfinite(e) || !std::isfinite(n)) {
                return false;
            }
            out = double3(e, n, z - origin.z);
            return true;
        }
        out = double3(x, y, z) - origin;
        return true;
    }
};

bool IsGeographicWkt(const std::string& wkt) {
    return wkt.rfind("GEOGCS", 0) == 0 || wkt.rfind("GEOGCRS", 0) == 0 ||
           wkt.rfind("GEOGRAPHICCRS", 0) == 0;
}

// A system as a message names it: a key as it is, a WKT by the name it gives first.
std::string NameOfSystem(const std::string& definition) {
    const std::size_t open = definition.find("[\"");
    if (open == std::string::npos || open > 32) return definition;
    const std::size_t close = definition.find('"', open + 2);
    if (close == std::string::npos) return definition;
    return "\"" + definition.substr(open + 2, close - open - 2) + "\" (WKT)";
}

// The catalog's entry for a definition, or the frame's own entry made from it.
const Coord::CRS* SystemOf(const std::string& definition, Coord::CRS& own) {
    if (const Coord::CRS* known = Coord::CRSRegistry::find(definition)) return known;
    own = Coord::CRS{};
    own.key = "file";
    own.definition = definition;
    own.projected = !IsGeographicWkt(definition);
    return &own;
}

// Reads the system the file names as GDAL does: its name when PROJ knows it, else the WKT the
// file stores beside it. Returns why the file's coordinates cannot be placed as they belong
// (for the author, not only the log), or empty.
std::string MakeFrame(ShapeFrame& frame, const ShapeObjectIterator& reader,
                      const ShapeFileNode::Placement& placement, const std::string& path) {
    frame.origin = placement.origin;
    std::vector<std::string> names;
    if (std::string definition = reader.crsDefinition(); !definition.empty()) {
        names.push_back(std::move(definition));
    }
    if (std::string wkt = reader.crsWkt(); !wkt.empty() && (names.empty() || wkt != names[0])) {
        names.push_back(std::move(wkt));
    }
    if (names.empty()) {
        frame.degrees = placement.crs != nullptr && !placement.crs->projected;
        return {};
    }
    const std::string named = NameOfSystem(names[0]);
    if (placement.crs == nullptr) {
        const Coord::CRS* fileCRS = SystemOf(names[0], frame.fileEntry);
        frame.degrees = !fileCRS->projected;
        return "the project has no coordinate system: the coordinates of the file (in " + named +
               ") are taken as they are";
    }
    frame.degrees = !placement.crs->projected;
    const double3& o = placement.origin;
    for (const std::string& name : names) {
        const Coord::CRS* fileCRS = SystemOf(name, frame.fileEntry);
        if (fileCRS->key == placement.crs->key) return {};
        frame.transformer = Coord::Transformer::create(
                placement.crs, fileCRS, Coord::Transformer::Origin{o.x, o.y, o.z},
                Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
        if (Coord::Transformer::isValid(frame.transformer.get())) return {};
        frame.transformer.reset();
    }
    const std::string notice = "the file's system " + named + " cannot be converted into " +
                               placement.crs->key + ": its coordinates are taken as the project's";
    Logger::Instance().Log(LogLevel::Warning, "ShapeFileNode::loadShapeFile() -> {} : {}", notice,
                           path);
    return notice;
}

// Sizes the canvas's point or line buffer for every vertex of the asset at once (reading the
// records twice costs far less than growing, and copying, buffers of a million vertices step by
// step): a point takes one canvas vertex, a line segment four and six indices.
void reserveCanvas(DrawList& list, ShapeObjectIterator& reader, int type) {
    const bool points = type == SHPT_POINT || type == SHPT_POINTZ;
    const bool lines =
            type == SHPT_ARC || type == SHPT_ARCZ || type == SHPT_POLYGON || type == SHPT_POLYGONZ;
    if (!points && !lines) return;
    size_t vertices = 0;
    for (int i = 0; i < reader.objectCount(); ++i) {
        SHPObject* object = reader.readObject(i);
        if (object == nullptr) continue;
        // + 1 per part: its closing segment.
        vertices += size_t(std::max(object->nVertices, 0)) + size_t(std::max(object->nParts, 1));
        reader.releaseObject(object);
    }
    CanvasBuffer* buffer = list.buffer(list.layer(), points ? DrawList::Points : DrawList::Lines);
    if (buffer == nullptr || vertices == 0) return;
    const size_t canvasVertices = points ? vertices : vertices * 4;
    const size_t count = buffer->vertexCount();
    buffer->growVertices(canvasVertices);
    buffer->setVertexCount(count);
    buffer->indices.reserve(buffer->indices.count + (points ? vertices : vertices * 6));
}

// The vertex runs (first vertex, count) of a record: one per part when the record lists where
// its parts start, else one run of every vertex. Part starts that do not rise within the
// vertices, or do not begin at 0, count as no parts.
void partRuns(const SHPObject& object, std::vector<std::pair<int, int>>& runs) {
    runs.clear();
    const int n = std::max(object.nVertices, 0);
    if (object.nParts > 0 && object.panPartStart != nullptr && object.panPartStart[0] == 0) {
        for (int p = 0; p < object.nParts; ++p) {
            const int start = object.panPartStart[p];
            const int end = p + 1 < object.nParts ? object.panPartStart[p + 1] : n;
            if (start < 0 || end < start || end > n) {
                runs.clear();
                break;
            }
            if (end > start) runs.emplace_back(start, end - start);
        }
        if (!runs.empty()) return;
    }
    if (n > 0) runs.emplace_back(0, n);
}

} // namespace

// One asset of the file: its entity (a transform child of the node) with the renderable the
// canvas built, and the GPU objects that renderable uses, which the asset owns.
struct ShapeFileAsset {
    filament::Engine* engine = nullptr; // not owned
    utils::Entity entity;
    CanvasCapture capture;
    std::size_t segments = 0; // line segments drawn

    explicit ShapeFileAsset(filament::Engine* e) : engine(e) {
        entity = utils::EntityManager::get().create();
    }
    ShapeFileAsset(const ShapeFileAsset&) = delete;
    ShapeFileAsset& operator=(const ShapeFileAsset&) = delete;
    ~ShapeFileAsset() {
        clearContent();
        if (engine != nullptr) engine->getTransformManager().destroy(entity);
        utils::EntityManager::get().destroy(entity);
    }

    // Drops the renderable and what it used (the renderable first: it refers to the rest).
    void clearContent() {
        if (engine == nullptr) return;
        engine->getRenderableManager().destroy(entity);
        for (filament::MaterialInstance* mi : capture.instances) engine->destroy(mi);
        for (filament::VertexBuffer* vb : capture.vertexBuffers) engine->destroy(vb);
        for (filament::IndexBuffer* ib : capture.indexBuffers) engine->destroy(ib);
        capture = {};
        segments = 0;
    }
};

struct ShapeFileNode::Impl {
    std::vector<std::unique_ptr<ShapeFileAsset>> assets;
    std::vector<utils::Entity> entities;
    Box bounds;
    bool hasBounds = false;
    std::uint32_t revision = 0; // raised by every load and tint
    // Scratch of one object's vertices.
    std::vector<double3> points;
    std::vector<float3> pointsF;
    std::vector<float3> simplified;
    std::vector<std::pair<int, int>> runs;
    // Every simplified line of the asset, drawn in one batch.
    std::vector<float3> batch;
    std::vector<std::uint32_t> batchEnds;
    Placement placement;
    double3 anchor{0.0};
    double tolerance = kCoarsestTolerance;
    std::size_t unconverted = 0;
    std::string notice;                // why the last load is not placed as it belongs, or empty
    const ShapeFrame* frame = nullptr; // during a load
};

ShapeFileNode* ShapeFileNode::create(Context& context) { return new ShapeFileNode(context); }

ShapeFileNode* ShapeFileNode::createFromFile(Context& context, const std::string& path) {
    return createFromFile(context, path, Placement{});
}

ShapeFileNode* ShapeFileNode::createFromFile(Context& context, const std::string& path,
                                             const Placement& placement) {
    ShapeFileNode* node = create(context);
    node->setPlacement(placement);
    node->loadShapeFile(path);
    return node;
}

void ShapeFileNode::setPlacement(const Placement& placement) { mImpl->placement = placement; }

const ShapeFileNode::Placement& ShapeFileNode::placement() const { return mImpl->placement; }

double3 ShapeFileNode::anchor() const { return mImpl->anchor; }

double ShapeFileNode::simplifyTolerance() const { return mImpl->tolerance; }

std::size_t ShapeFileNode::unconvertedVertexCount() const { return mImpl->unconverted; }

const std::string& ShapeFileNode::placementNotice() const { return mImpl->notice; }

ShapeFileNode::ShapeFileNode(Context& context) : Node(context), mImpl(std::make_unique<Impl>()) {}

ShapeFileNode::~ShapeFileNode() = default;

void ShapeFileNode::loadShapeFile(const std::string& path) {
    Impl& d = *mImpl;
    std::unique_ptr<ShapeObjectIterator> reader = ShapeObjectIterator::open(path);
    const size_t count = size_t(std::max(reader->assetCount(), 0));
    filament::Engine* engine = mContext->getEngine();
    if (d.assets.size() > count) d.assets.resize(count);
    for (auto& asset : d.assets) asset->clearContent();
    while (d.assets.size() < count) d.assets.push_back(std::make_unique<ShapeFileAsset>(engine));
    d.bounds = {};
    d.hasBounds = false;
    d.anchor = double3(0.0);
    d.unconverted = 0;
    ShapeFrame frame;
    d.notice = MakeFrame(frame, *reader, d.placement, path);
    d.frame = &frame;
    for (size_t i = 0; i < count; ++i) loadShapeObjects(*reader, static_cast<int>(i));
    d.frame = nullptr;
    if (d.unconverted > 0) {
        d.notice = std::to_string(d.unconverted) + " vertices cannot be converted into " +
                   (d.placement.crs != nullptr ? d.placement.crs->key : std::string("-")) +
                   " and are left out";
        Logger::Instance().Log(LogLevel::Warning, "ShapeFileNode::loadShapeFile() -> {} : {}",
                               d.notice, path);
    }
    setTransform(mat4::translation(d.anchor));
    d.entities.clear();
    for (const auto& asset : d.assets) d.entities.push_back(asset->entity);
}

void ShapeFileNode::loadShapeObjects(ShapeObjectIterator& reader, int index) {
    Impl& d = *mImpl;
    ShapeFileAsset& asset = *d.assets[size_t(index)];
    const ShapeFrame& frame = *d.frame;
    reader.selectAsset(index);
    const double* lo = reader.boundsMin();
    const double* hi = reader.boundsMax();
    if (lo == nullptr || hi == nullptr) return;
    double3 minimum(lo[0], lo[1], lo[2]);
    double3 maximum(hi[0], hi[1], hi[2]);
    for (int k = 0; k < 3; ++k) {
        // A reader without coordinates reports its start values (max above min): no extent.
        if (!(minimum[k] <= maximum[k]) || !std::isfinite(maximum[k] - minimum[k])) {
            minimum[k] = maximum[k] = 0.0;
        }
    }
    // The asset's box in the project's frame: the file's box converted at its corners, edge
    // midpoints and centre; its centre anchors the vertices, and the box of the drawn vertices
    // replaces it below.
    double3 low(std::numeric_limits<double>::max());
    double3 high(std::numeric_limits<double>::lowest());
    const double3 fileCentre = (minimum + maximum) * 0.5;
    const double xs[3] = {minimum.x, fileCentre.x, maximum.x};
    const double ys[3] = {minimum.y, fileCentre.y, maximum.y};
    for (double x : xs) {
        for (double y : ys) {
            double3 p;
            if (!frame.toLocal(x, y, 0.0, p)) continue;
            low = min(low, p);
            high = max(high, p);
        }
    }
    low.z = minimum.z - frame.origin.z;
    high.z = maximum.z - frame.origin.z;
    if (!(low.x <= high.x)) low = high = double3(0.0);
    const double3 c = (low + high) * 0.5;
    // Detail finer than a millionth of the layer's extent is not drawn, nor coarser than 5 cm.
    const double3 size = high - low;
    const double coarsest =
            frame.degrees ? kCoarsestTolerance / kMetresPerDegree : kCoarsestTolerance;
    const double span = std::max(size.x, size.y);
    d.tolerance = span > 0.0 ? std::min(coarsest, span * kToleranceOfExtent) : coarsest;

    DrawList* list = DrawList::create(*mContext);
    // White round points of 8 pixels and white half-pixel lines; `setColor` tints them.
    list->pushStyleFloat(DrawListStyle::pointSize, 8.0f);
    list->pushStyleInt(DrawListStyle::pointShape, 1);
    list->pushStyleColor(DrawListStyle::pointColor, 0xFFFFFFFFu);
    list->pushStyleFloat(DrawListStyle::lineWidth, 0.5f);
    list->pushStyleColor(DrawListStyle::lineColor, 0xFFFFFFFFu);

    const int type = reader.shapeType();
    reserveCanvas(*list, reader, type);
    d.batch.clear();
    d.batchEnds.clear();
    // What is drawn, relative to the asset's centre c, in the engine's axes.
    double3 drawnLow(std::numeric_limits<double>::max());
    double3 drawnHigh(std::numeric_limits<double>::lowest());
    const auto place = [&](const SHPObject& object, int k, double3& out) {
        const double z = object.padfZ != nullptr ? object.padfZ[k] : 0.0;
        double3 p;
        if (!frame.toLocal(object.padfX[k], object.padfY[k], z, p)) {
            ++d.unconverted;
            return false;
        }
        out = double3(p.x - c.x, p.z - c.z, -(p.y - c.y));
        drawnLow = min(drawnLow, out);
        drawnHigh = max(drawnHigh, out);
        return true;
    };
    for (int i = 0; i < reader.objectCount(); ++i) {
        SHPObject* object = reader.readObject(i);
        if (object == nullptr) continue;
        const int n = std::max(object->nVertices, 0);
        switch (type) {
        case SHPT_POINT:
        case SHPT_POINTZ:
            d.pointsF.clear();
            for (int k = 0; k < n; ++k) {
                double3 p;
                if (place(*object, k, p)) d.pointsF.emplace_back(float3(p));
            }
            list->drawPoints(d.pointsF.data(), d.pointsF.size());
            break;
        case SHPT_ARC:
        case SHPT_ARCZ:
        case SHPT_POLYGON:
        case SHPT_POLYGONZ: {
            // Each part (a line, or a ring of a polygon) is a polyline of its own: joined, the
            // end of one part would be drawn connected to the start of the next.
            const bool closed = type == SHPT_POLYGON || type == SHPT_POLYGONZ;
            partRuns(*object, d.runs);
            for (const auto& [first, count] : d.runs) {
                d.points.clear();
                for (int k = first; k < first + count; ++k) {
                    double3 p;
                    if (place(*object, k, p)) d.points.push_back(p);
                }
                // A ring repeats its first vertex last; drawn closed, it needs it once.
                if (closed && d.points.size() > 2 && d.points.back() == d.points.front()) {
                    d.points.pop_back();
                }
                simplifyPolyline(d.points.data(), d.points.size(), d.tolerance, d.simplified);
                d.batch.insert(d.batch.end(), d.simplified.begin(), d.simplified.end());
                d.batchEnds.push_back(static_cast<std::uint32_t>(d.batch.size()));
                const std::size_t drawn = d.simplified.size();
                if (drawn >= 2) asset.segments += drawn - 1 + (closed && drawn > 2 ? 1 : 0);
            }
            break;
        }
        default:
            reader.releaseObject(object);
            Logger::Instance().Log(
                    LogLevel::Debug,
                    "Format::ShapeFileNode::loadShapeObjects() -> error occured at {}", index);
            mContext->destroy(list);
            return;
        }
        reader.releaseObject(object);
    }
    reader.finish();
    if (!d.batchEnds.empty()) {
        list->drawPolylines(d.batch.data(), d.batch.size(), d.batchEnds.data(), d.batchEnds.size(),
                            type == SHPT_POLYGON || type == SHPT_POLYGONZ);
    }

    // The project's height is the engine's up axis: (e, n, h) -> (e, h, -n). The first asset's
    // centre anchors the node (in double precision); every asset lies relative to it.
    const double3 centre(c.x, c.z, -c.y);
    if (index == 0) d.anchor = centre;
    double3 boxLow = double3(low.x, low.z, -high.y) - centre;
    double3 boxHigh = double3(high.x, high.z, -low.y) - centre;
    if (drawnLow.x <= drawnHigh.x) {
        // What is drawn: the converted vertices (their lines run straight between them).
        boxLow = drawnLow;
        boxHigh = drawnHigh;
    }
    const double3 offset = (boxLow + boxHigh) * 0.5; // the box's centre relative to c
    const double3 extent = (boxHigh - boxLow) * 0.5;
    const double3 boxCentre = centre - d.anchor + offset;
    if (!d.hasBounds) {
        d.bounds = {boxCentre, extent};
        d.hasBounds = true;
    } else {
        // Every asset counts, not only the last one loaded.
        const double3 all0 = min(d.bounds.center - d.bounds.halfExtent, boxCentre - extent);
        const double3 all1 = max(d.bounds.center + d.bounds.halfExtent, boxCentre + extent);
        d.bounds = {(all0 + all1) * 0.5, (all1 - all0) * 0.5};
    }

    // The renderable's box lies in the asset entity's space, around its centre.
    const double box[6] = {offset.x, offset.y, offset.z, extent.x, extent.y, extent.z};
    DrawList::BuildOptions options;
    options.bounds = box;
    options.priority = 5;
    // Filament refuses (and throws) an empty box with culling on: a layer of one point, or of
    // points that all coincide, is never culled.
    options.culling = extent.x > 0.0 || extent.y > 0.0 || extent.z > 0.0 ? 1 : 0;
    options.capture = &asset.capture;
    // The list is thrown away after this build: its buffers go to the GPU without a copy.
    options.handOver = true;
    list->build(asset.entity, options);
    list->resetRenderables(); // the asset owns the uploaded buffers now
    if (filament::Engine* engine = mContext->getEngine()) {
        attachTransform();
        filament::TransformManager& tm = engine->getTransformManager();
        const mat4f local = mat4f::translation(float3(centre - d.anchor));
        if (tm.hasComponent(asset.entity)) {
            tm.setParent(tm.getInstance(asset.entity), tm.getInstance(getEntity()));
            tm.setTransform(tm.getInstance(asset.entity), local);
        } else {
            tm.create(asset.entity, tm.getInstance(getEntity()), local);
        }
    }
    mContext->destroy(list);
}

void ShapeFileNode::setColor(const float4& color) {
    ++mImpl->revision;
    for (const auto& asset : mImpl->assets) {
        for (filament::MaterialInstance* mi : asset->capture.instances) {
            const filament::Material* material = mi->getMaterial();
            if (material->hasParameter("color")) {
                mi->setParameter("color", float4(color.r, color.g, color.b, 1.0f));
            }
            if (material->hasParameter("opacity")) mi->setParameter("opacity", color.a);
        }
    }
}

const utils::Entity* ShapeFileNode::getContent() const {
    return mImpl->entities.empty() ? nullptr : mImpl->entities.data();
}

std::size_t ShapeFileNode::getContentCount() const { return mImpl->entities.size(); }

std::uint32_t ShapeFileNode::getContentHash(std::uint32_t seed) const {
    const std::uint32_t h = Node::getContentHash(seed);
    return computeCrc32(h, &mImpl->revision, sizeof(mImpl->revision));
}

Box ShapeFileNode::getLocalBounds() const { return mImpl->bounds; }

std::size_t ShapeFileNode::assetCount() const { return mImpl->assets.size(); }

std::size_t ShapeFileNode::primitiveCount(std::size_t asset) const {
    if (asset >= mImpl->assets.size()) return 0;
    filament::Engine* engine = mContext->getEngine();
    if (engine == nullptr) return 0;
    filament::RenderableManager& rm = engine->getRenderableManager();
    const auto instance = rm.getInstance(mImpl->assets[asset]->entity);
    return instance ? rm.getPrimitiveCount(instance) : 0;
}

std::size_t ShapeFileNode::lineSegmentCount(std::size_t asset) const {
    return asset < mImpl->assets.size() ? mImpl->assets[asset]->segments : 0;
}

std::size_t ShapeFileNode::materialInstanceCount(std::size_t asset) const {
    return asset < mImpl->assets.size() ? mImpl->assets[asset]->capture.instances.size() : 0;
}

} // namespace Tarn::Format
