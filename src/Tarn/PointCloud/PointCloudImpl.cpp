/*
 * Chooses the reader for a point-cloud file, gives the defaults a reader may override, and holds
 * the cell arithmetic and the writing of material parameters. A path enters through create(),
 * which probes the file and returns an object without calling its load(). The cell functions share
 * one PointCloudInfo: computeCellLayout has to fill it first, because cellKeyOf (point to key) and
 * cellBox (key to box) work from the bounds and cell size it leaves there.
 */
#include "Tarn/PointCloud/PointCloudImpl.h"

#include "Embedded/MaterialPointSprite.h"
#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PointCloudFileFormat.h"
#include "Tarn/PointCloud/PointCloudImplAsciiGrid.h"
#include "Tarn/PointCloud/PointCloudImplStreamingGrid.h"
#include "Tarn/PointCloud/PointCloudImplGrid.h"
#include "Tarn/PointCloud/PointCloudImplPotree.h"

#include <filesystem>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Tarn {

using namespace filament::math;

// Points straight at the owner's public records, so the owner has to outlive this object and stay
// at the same address.
PointCloudImpl::PointCloudImpl(PointCloud& owner)
    : mOwner(&owner), mParameters(&owner.parameters), mSettings(&owner.loadSettings),
      mStatistics(&owner.statistics), mInfo(&owner.info) {}

PointCloudImpl::~PointCloudImpl() = default;

bool PointCloudImpl::load(const std::string&) { return false; }

PointCloudImpl* PointCloudImpl::clone(PointCloud&) const { return nullptr; }

filament::Material* PointCloudImpl::material() const {
    bool built = false;
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            context(), "point_cloud::point_sprite", Embedded::MaterialPointSprite(), 0, &built);
    // Only the call that built the material sets this, so later lookups leave the default instance
    // as it is.
    if (material && built) material->getDefaultInstance()->setParameter("unitRatio", 1.0f);
    return material;
}

void PointCloudImpl::update(float, SceneVisitor&) {}

const utils::Entity* PointCloudImpl::entities() const { return nullptr; }

std::size_t PointCloudImpl::entityCount() const { return 0; }

std::uint32_t PointCloudImpl::contentHash(std::uint32_t seed) const {
    const std::size_t count = entityCount();
    // Returns before entities() is read, which is null in the base; override the two together.
    if (count == 0) return seed;
    std::uint32_t h = computeCrc32(seed, entities(), count * sizeof(utils::Entity));
    h = computeCrc32(h, mSettings, sizeof(PointCloudLoadSettings));
    return computeCrc32(h, mParameters, sizeof(PointCloudMaterialParameters));
}

std::vector<const PointCloudCell*> PointCloudImpl::chunks() const { return {}; }

filament::Engine* PointCloudImpl::engine() const { return mOwner->getContext().getEngine(); }

Context& PointCloudImpl::context() const { return mOwner->getContext(); }

PointCloudImpl* PointCloudImpl::create(PointCloud& owner, const std::string& path) {
    switch (PointCloudFileFormat::dataKindOf(path)) {
    case PointCloudFileFormat::DATA_BINARY: {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // A file whose size cannot be read gets the whole-file grid; one of exactly 134217728
        // bytes already streams.
        if (!ec && size >= kStreamingFileSize) return new PointCloudImplStreamingGrid(owner);
        return new PointCloudImplAsciiGrid(owner);
    }
    case PointCloudFileFormat::DATA_ASCII:
    case PointCloudFileFormat::DATA_BINARY_COMPRESSED: return new PointCloudImplAsciiGrid(owner);
    default: break;
    }
    // Tried only when the PCD and PLY probe gives 0. The caller owns whichever object comes back.
    if (PointCloudImplPotree::isPotree(path)) return new PointCloudImplPotree(owner);
    if (PointCloudImplGrid::isGridFile(path)) return new PointCloudImplGrid(owner);
    return nullptr;
}

// Splits by estimate, without counting points: each doubling is taken to halve n. With 20000
// points over 10 x 4 x 10 units, z splits first (it ties with x), then x, then z again; n goes
// 10000, 5000, 2500 and the loop ends with sections 2, 1, 4 and bUnit 5, 4, 2.5.
void computeCellLayout(PointCloudInfo& info, std::uint64_t count, const float3& min,
                       const float3& max) {
    info.bMin = min;
    info.bMax = max;
    info.center = (min + max) * 0.5f;
    info.radius = length(max - info.center);
    info.sections = int3(1, 1, 1);
    std::uint64_t extent[3];
    for (int a = 0; a < 3; ++a) {
        // Whole units, with 0 for a NaN or infinite extent. An axis shorter than one unit also
        // gives 0, which makes the product tested below 0 and leaves the cloud in a single cell.
        const float e = std::floor(max[a] - min[a]);
        extent[a] =
                e > 0.0f && std::isfinite(e) ? static_cast<std::uint64_t>(std::min(e, 4.0e9f)) : 0;
    }
    std::uint64_t n = count;
    while (n > 4096) {
        if (std::int64_t(info.sections.x) * info.sections.y * info.sections.z >= 32768) break;
        if (extent[0] * extent[1] * extent[2] <= 10) break;
        int axis = 0;
        if (extent[1] >= extent[axis]) axis = 1;
        if (extent[2] >= extent[axis]) axis = 2;
        // A full axis passes its split to the longer of the others that still has room. The limit
        // of 32 also bounds the dense index in BuildCells: 33 x 33 x 33 is 35937, which fits in 16
        // bits.
        if (info.sections[axis] >= 32) {
            const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
            const bool full1 = info.sections[a1] >= 32, full2 = info.sections[a2] >= 32;
            if (full1 && full2) break;
            if (full1) axis = a2;
            else if (full2) axis = a1;
            else axis = extent[a1] > extent[a2] ? a1 : a2;
        }
        info.sections[axis] *= 2;
        extent[axis] >>= 1;
        n >>= 1;
    }
    info.bUnit = (max - min) / float3(info.sections);
}

// An index equal to the section count, which a point on the upper bound can get from cellKeyOf,
// gives a box of no thickness on that axis. With bMin 0, bUnit 2.5 and 4 sections, index 1 spans
// 2.5 to 5, while index 4 has both ends at 10.
Box cellBox(const PointCloudInfo& info, std::uint32_t key) {
    const std::uint32_t index[3] = {key & 1023u, (key >> 10) & 1023u, (key >> 20) & 1023u};
    Box box;
    for (int a = 0; a < 3; ++a) {
        const double sections = std::max(info.sections[a], 0);
        const double lo =
                double(info.bMin[a]) + std::min(sections, double(index[a])) * double(info.bUnit[a]);
        const double hi = double(info.bMin[a]) +
                          std::min(sections, double(index[a]) + 1.0) * double(info.bUnit[a]);
        box.center[a] = (lo + hi) * 0.5;
        box.halfExtent[a] = (hi - lo) * 0.5;
    }
    return box;
}

std::uint32_t cellKeyOf(const PointCloudInfo& info, float x, float y, float z) {
    const float p[3] = {x, y, z};
    std::uint32_t index[3];
    for (int a = 0; a < 3; ++a) {
        const float unit = info.bUnit[a];
        float i = unit > 0.0f ? std::floor((p[a] - info.bMin[a]) / unit) : 0.0f;
        // The negated test catches NaN as well as values below bMin. The cap of 1023 then keeps
        // the index in its 10 bits, so it cannot carry into the next axis.
        if (!(i >= 0.0f)) i = 0.0f;
        index[a] = static_cast<std::uint32_t>(std::min(i, 1023.0f));
    }
    return index[0] + index[1] * 1024u + index[2] * 1048576u;
}

void PointCloudMaterialParameters::apply() const {
    filament::MaterialInstance* mi = materialInstance;
    if (!mi) return;
    // A parameter is written when the material declares it with the type written (writing a
    // value to a texture parameter of the same name would abort the engine).
    const filament::Material* material = mi->getMaterial();
    std::vector<filament::Material::ParameterInfo> declared(material->getParameterCount());
    material->getParameters(declared.data(), declared.size());
    auto typed = [&declared](const char* name, filament::backend::UniformType type) {
        return std::any_of(declared.begin(), declared.end(),
                           [&](const filament::Material::ParameterInfo& info) {
                               return !info.isSampler && !info.isSubpass && info.type == type &&
                                      std::strcmp(info.name, name) == 0;
                           });
    };
    using UT = filament::backend::UniformType;
    // A parameter has to be listed here as well as written below: has() gives false for a name
    // missing from this table, and its value is then skipped without a message.
    const std::pair<const char*, UT> kinds[] = {
            {"baseColor", UT::FLOAT4},         {"highlightColor", UT::FLOAT4},
            {"clipDistance", UT::FLOAT},       {"clipRangeX", UT::FLOAT2},
            {"clipRangeY", UT::FLOAT2},        {"clipRangeZ", UT::FLOAT2},
            {"highlightRange", UT::FLOAT2},    {"colormapRange", UT::FLOAT2},
            {"pointSize", UT::FLOAT},          {"opacity", UT::FLOAT},
            {"baseColorFactor", UT::FLOAT},    {"colormapFactor", UT::FLOAT},
            {"opacityClampFactor", UT::FLOAT}, {"useRoundedPoint", UT::BOOL},
            {"useTwinkling", UT::BOOL},        {"useAdaptivePoint", UT::BOOL}};
    auto has = [&](const char* name) {
        for (const auto& [key, type] : kinds) {
            if (std::strcmp(key, name) == 0) return typed(name, type);
        }
        return false;
    };
    if (has("baseColor")) mi->setParameter("baseColor", baseColor);
    if (has("highlightColor")) mi->setParameter("highlightColor", highlightColor);
    if (has("clipDistance")) mi->setParameter("clipDistance", clipDistance);
    // The offset moves both ends of a range: (-1, 3) with an offset of 10 becomes (9, 13).
    if (has("clipRangeX")) mi->setParameter("clipRangeX", clipRangeX + clipOffset.x);
    if (has("clipRangeY")) mi->setParameter("clipRangeY", clipRangeY + clipOffset.y);
    if (has("clipRangeZ")) mi->setParameter("clipRangeZ", clipRangeZ + clipOffset.z);
    if (has("highlightRange")) mi->setParameter("highlightRange", highlightRange + clipOffset.y);
    if (has("colormapRange")) mi->setParameter("colormapRange", colormapRange + clipOffset.y);
    if (has("pointSize")) mi->setParameter("pointSize", pointSize);
    if (has("opacity")) mi->setParameter("opacity", opacity);
    if (has("baseColorFactor")) mi->setParameter("baseColorFactor", baseColorFactor ? 1.0f : 0.0f);
    if (has("colormapFactor")) mi->setParameter("colormapFactor", colormapFactor ? 1.0f : 0.0f);
    if (has("opacityClampFactor"))
        mi->setParameter("opacityClampFactor", opacityClamp ? 0.0f : 1.0f);
    if (has("useRoundedPoint")) mi->setParameter("useRoundedPoint", useRoundedPoint);
    if (has("useTwinkling")) mi->setParameter("useTwinkling", useTwinkling);
    if (has("useAdaptivePoint")) mi->setParameter("useAdaptivePoint", useAdaptivePoint);
    // Depth state belongs to the instance, not to the declared parameters, so no has() check
    // applies. With opacityClamp off, points neither write depth nor are tested against it.
    mi->setDepthWrite(opacityClamp);
    mi->setDepthCulling(opacityClamp);
}

} // namespace Tarn
