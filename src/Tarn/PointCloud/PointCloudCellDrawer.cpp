/*
 * Draws the cells of a point cloud as one point primitive, filling a vertex buffer of limited size
 * step by step over several updates. update() drives the work: it sizes the buffers, calls
 * select() when the buffers, the view or an invalidation demand a new choice, then appends points
 * from pending cells and refreshes the renderable. mPending holds the chosen cells in fill order
 * and mPendingFront the next one to copy. mStaging mirrors the points in the vertex buffer and
 * mUploaded counts them, so a new selection restarts all four together.
 */
#include "Tarn/PointCloud/PointCloudCellDrawer.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Core/TransformBox.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tarn {

using namespace filament::math;

namespace {

// Filament calls this once it has finished with an upload, so the memory handed over with it must
// come from malloc.
void FreeBuffer(void* buffer, std::size_t, void*) { std::free(buffer); }

Box CellBoxOf(const PointCloudCell& cell) {
    Box box;
    box.center = cell.center;
    box.halfExtent = cell.halfExtent;
    return box;
}

// Clamping keeps the cast in range and the added half rounds to nearest: 0.5 gives 128, 1.0 gives
// 255.
std::uint8_t ColorByte(float value) {
    const float v = std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(v);
}

} // namespace

PointCloudCellDrawer::PointCloudCellDrawer(PointCloud& owner) : mOwner(owner) {}

// reset() reaches the engine and the entity through mOwner, so the owner must still be usable when
// the drawer is destroyed.
PointCloudCellDrawer::~PointCloudCellDrawer() { reset(); }

void PointCloudCellDrawer::reset() {
    filament::Engine* engine = mOwner.getContext().getEngine();
    if (engine) {
        // The renderable refers to both buffers, so it is destroyed before them.
        engine->getRenderableManager().destroy(mOwner.getEntity());
        if (mVertexBuffer) engine->destroy(mVertexBuffer);
        if (mIndexBuffer) engine->destroy(mIndexBuffer);
    }
    mVertexBuffer = nullptr;
    mIndexBuffer = nullptr;
    mPending.clear();
    mPendingFront = 0;
    mStaging.clear();
    mUploaded = 0;
}

// Doubles from 65536 until the points or the budget are covered, then caps at the budget, so small
// changes in the total rarely force a rebuild. With a budget of 1000000, a total of 200000 gives
// 262144 and a total of 5000000 gives 1000000. The 64-bit counter lets the doubling pass the
// 32-bit range without wrapping to zero.
std::uint32_t PointCloudCellDrawer::Capacity(std::uint32_t budget, std::uint64_t total) noexcept {
    std::uint64_t capacity = 65536;
    while (capacity < total && capacity < budget) capacity *= 2;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, budget));
}

// Needs a live engine and a capacity above zero, both ensured by update(). Returns true if either
// buffer was replaced; a new vertex buffer holds no points yet, so the caller must select and
// upload again.
bool PointCloudCellDrawer::ensureBuffers(std::uint32_t capacity) {
    filament::Engine* engine = mOwner.getContext().getEngine();
    bool rebuilt = false;
    if (!mVertexBuffer || mVertexBuffer->getVertexCount() != capacity) {
        engine->getRenderableManager().destroy(mOwner.getEntity());
        if (mVertexBuffer) engine->destroy(mVertexBuffer);
        using VB = filament::VertexBuffer;
        // The layout must match PointRecord, whose bytes are uploaded unchanged: position at byte
        // 0, colour at byte 12, 16 bytes per point.
        mVertexBuffer = VB::Builder()
                                .vertexCount(capacity)
                                .bufferCount(1)
                                .attribute(filament::VertexAttribute::POSITION, 0,
                                           VB::AttributeType::FLOAT3, 0, 16)
                                .attribute(filament::VertexAttribute::COLOR, 0,
                                           VB::AttributeType::UBYTE4, 12, 16)
                                .normalized(filament::VertexAttribute::COLOR)
                                .build(*engine);
        rebuilt = true;
    }
    if (!mIndexBuffer || mIndexBuffer->getIndexCount() != capacity) {
        engine->getRenderableManager().destroy(mOwner.getEntity());
        if (mIndexBuffer) engine->destroy(mIndexBuffer);
        mIndexBuffer = filament::IndexBuffer::Builder()
                               .indexCount(capacity)
                               .bufferType(filament::IndexBuffer::IndexType::UINT)
                               .build(*engine);
        // Index i refers to vertex i, so drawing the first n indices shows exactly the first n
        // uploaded points. The indices never need rewriting as the cloud fills.
        auto* indices = static_cast<std::uint32_t*>(std::malloc(std::size_t(capacity) * 4));
        for (std::uint32_t i = 0; i < capacity; ++i) indices[i] = i;
        mIndexBuffer->setBuffer(*engine, filament::IndexBuffer::BufferDescriptor(
                                                 indices, std::size_t(capacity) * 4, FreeBuffer));
        rebuilt = true;
    }
    return rebuilt;
}

void PointCloudCellDrawer::select(SceneVisitor& visitor,
                                  const std::vector<PointCloudVisibility*>& records,
                                  std::uint32_t budget) {
    const ViewState& view = visitor.viewCache.viewState;
    const mat4 world = mOwner.getWorldTransform();
    Frustum frustum;
    frustum.setFromMatrix(view.viewProjection);
    const double3 cameraPosition = view.model[3].xyz;
    double3 forward = -view.model[2].xyz;
    // A zero vector is left as it is, because normalizing it would give NaN depths and break the
    // ordering of the sort below.
    if (length(forward) > 0.0) forward = normalize(forward);
    const PointCloudMaterialParameters& p = mOwner.parameters;
    const double lowY = double(p.clipOffset.y) + double(p.clipRangeY.x);
    const double highY = double(p.clipOffset.y) + double(p.clipRangeY.y);
    // Sorting the two ends lets a range given in reverse order work as well.
    const double rangeLow = std::min(lowY, highY), rangeHigh = std::max(lowY, highY);

    mPending.clear();
    mPendingFront = 0;
    std::uint64_t total = 0;
    for (PointCloudVisibility* record : records) {
        const PointCloudCell& cell = *record->cell;
        const Box box = TransformBox(CellBoxOf(cell), world);
        bool culled = false;
        for (const double4& plane : frustum.planes) {
            // Signed distance of the box corner lying furthest to the plane's negative side; zero
            // or more puts the whole box outside. For the plane (1, 0, 0, -10) and a half extent
            // of 2, a centre at x = 13 gives 1 and is culled, while x = 11 gives -1 and stays.
            const double distance =
                    plane.x * box.center.x + plane.y * box.center.y + plane.z * box.center.z -
                    (std::abs(plane.x) * box.halfExtent.x + std::abs(plane.y) * box.halfExtent.y +
                     std::abs(plane.z) * box.halfExtent.z) +
                    plane.w;
            if (distance >= 0.0) {
                culled = true;
                break;
            }
        }
        if (culled) continue;
        const double cellLow = box.center.y - box.halfExtent.y,
                     cellHigh = box.center.y + box.halfExtent.y;
        // Drops cells whose vertical span misses the clip range. The tolerance keeps boxes that
        // merely touch it, even with slight rounding errors.
        if (std::max(cellLow, rangeLow) > std::min(cellHigh, rangeHigh) + 1e-4) continue;
        record->depth = static_cast<float>(dot(forward, cell.center - cameraPosition));
        record->allotment = cell.count;
        mPending.push_back(record);
        total += cell.count;
    }
    // Round comes before depth: a round 0 chunk at depth 50 is filled before a round 1 chunk at
    // depth 5. Ties keep the order of the records.
    std::stable_sort(mPending.begin(), mPending.end(),
                     [](const PointCloudVisibility* a, const PointCloudVisibility* b) {
                         return a->cell->round != b->cell->round ? a->cell->round < b->cell->round
                                                                 : a->depth < b->depth;
                     });
    // Shares the budget in proportion instead of letting the first cells use it up. With a budget
    // of 1000000 for 4000000 points, a cell of 1000 gets 250; a cell of 3 is truncated to 0.
    if (mOwner.loadSettings.scaleToBudget && budget < total) {
        const float factor = float(budget) / float(total);
        for (PointCloudVisibility* record : mPending) {
            record->allotment = static_cast<std::uint32_t>(float(record->allotment) * factor);
        }
    }
    mStaging.clear();
    mStaging.reserve(std::min<std::uint64_t>(budget, total));
    mUploaded = 0;
}

void PointCloudCellDrawer::update(SceneVisitor& visitor,
                                  const std::vector<PointCloudVisibility*>& records,
                                  const Provide& provide, std::uint32_t maxReads) {
    filament::Engine* engine = mOwner.getContext().getEngine();
    if (!engine) return;
    const std::uint32_t budget = mOwner.loadSettings.pointBudget;
    // Zero releases the buffers. When the budget rises again, ensureBuffers() creates new ones and
    // so triggers a fresh selection.
    if (budget == 0) {
        reset();
        return;
    }
    // Counts the cells of all records, not just visible ones, so moving the camera does not change
    // the capacity.
    std::uint64_t total = 0;
    for (const PointCloudVisibility* record : records) total += record->cell->count;
    const std::uint32_t capacity = Capacity(budget, total);
    const bool rebuilt = ensureBuffers(capacity);
    // Otherwise the earlier selection stays valid and this call only continues filling where the
    // last one stopped.
    const bool reselect = rebuilt || visitor.viewCache.changed || mInvalid;
    mInvalid = false;
    if (reselect) select(visitor, records, budget);

    // Fill: the pending cells' prefixes, nearest first, until the budget (or the buffer, which
    // holds every point of the records when it is less) is full.
    const std::uint64_t remaining = capacity - std::min<std::uint64_t>(mUploaded, capacity);
    std::uint64_t copied = 0;
    std::uint32_t reads = 0;
    std::size_t i = mPendingFront;
    for (; i < mPending.size();) {
        PointCloudVisibility* record = mPending[i++];
        PointCloudCell& cell = *record->cell;
        std::uint64_t want = record->allotment;
        // The cell that reaches the limit is cut to fit: with 1000 remaining, 900 copied and an
        // allotment of 300, mark is 1200 and want becomes 100.
        const std::uint64_t mark = want + copied;
        if (mark >= remaining) want = remaining - copied;
        if (provide && want > 0) reads += provide(cell, static_cast<std::uint32_t>(want));
        // Only points that are really there are handed on.
        const std::uint64_t take = std::min<std::uint64_t>(want, cell.points ? cell.loaded : 0);
        if (take > 0) mStaging.insert(mStaging.end(), cell.points, cell.points + take);
        copied += take;
        // The read limit is tested after a cell is handled, so each call with pending cells
        // processes at least one. The next call resumes at mPendingFront.
        if (mark >= remaining || reads > maxReads) break;
    }
    mPendingFront = i;

    if (copied > 0) {
        const std::size_t bytes = std::size_t(copied) * sizeof(PointRecord);
        // Filament may read the data after setBufferAt returns, while mStaging can be cleared or
        // reallocated, so the upload gets its own copy. Only the new tail is sent: 500 points
        // after 1000 go to byte offset 16000.
        void* upload = std::malloc(bytes);
        std::memcpy(upload, mStaging.data() + mUploaded, bytes);
        mVertexBuffer->setBufferAt(
                *engine, 0, filament::VertexBuffer::BufferDescriptor(upload, bytes, FreeBuffer),
                static_cast<std::uint32_t>(mUploaded * sizeof(PointRecord)));
        mUploaded += copied;
    }
    drawRenderable(reselect);
    if (mOwner.loadSettings.showCellBoxes) drawCellBoxes(visitor, records);
}

void PointCloudCellDrawer::drawRenderable(bool reselected) {
    filament::Engine* engine = mOwner.getContext().getEngine();
    filament::RenderableManager& rm = engine->getRenderableManager();
    const utils::Entity entity = mOwner.getEntity();
    // A new selection may hold no points, and the early return below would otherwise leave the old
    // renderable on screen.
    if (reselected) rm.destroy(entity);
    if (mUploaded == 0 || !mOwner.parameters.materialInstance) return;
    mOwner.attachTransform();
    const auto points = filament::RenderableManager::PrimitiveType::POINTS;
    const std::size_t count = static_cast<std::size_t>(mUploaded);
    // While a selection is still filling, the existing renderable only needs its larger point
    // count.
    if (auto instance = rm.getInstance(entity)) {
        rm.setGeometryAt(instance, 0, points, mVertexBuffer, mIndexBuffer, 0, count);
        return;
    }
    // No bounding box is supplied, so Filament's culling is off; select() has already tested the
    // cells against the frustum.
    filament::RenderableManager::Builder(1)
            .material(0, mOwner.parameters.materialInstance)
            .geometry(0, points, mVertexBuffer, mIndexBuffer, 0, count)
            .culling(false)
            .castShadows(false)
            .receiveShadows(false)
            .build(*engine, entity);
}

void PointCloudCellDrawer::drawCellBoxes(SceneVisitor& visitor,
                                         const std::vector<PointCloudVisibility*>& records) const {
    DrawList* canvas = visitor.getCanvas();
    if (!canvas) return;
    const float4 c = mOwner.loadSettings.cellBoxColor;
    // Red sits in the lowest byte and alpha in the highest: (1, 0.5, 0, 1) becomes 0xFF0080FF.
    const std::uint32_t color = std::uint32_t(ColorByte(c.w)) << 24 |
                                std::uint32_t(ColorByte(c.z)) << 16 |
                                std::uint32_t(ColorByte(c.y)) << 8 | ColorByte(c.x);
    // Counts only the pushes that succeeded, so popStyle removes exactly that many.
    int pushed = 0;
    pushed += canvas->pushStyleColor(2, color) ? 1 : 0;
    pushed += canvas->pushStyleColor(7, color) ? 1 : 0;
    const mat4 world = mOwner.getWorldTransform();
    for (const PointCloudVisibility* record : records) {
        const Box box = TransformBox(CellBoxOf(*record->cell), world);
        canvas->drawBox(box.center, box.halfExtent);
    }
    canvas->popStyle(pushed);
}

// Chains the uploaded count, a sample of the newest points and the raw bytes of the settings and
// parameters onto the seed. A countBytes of 8 hashes the count as 64 bits; other values use 32,
// which gives a different result for the same count.
std::uint32_t PointCloudCellDrawer::contentHash(std::uint32_t seed, std::size_t countBytes) const {
    std::uint32_t h = seed;
    if (countBytes == 8) {
        const std::uint64_t count = mUploaded;
        h = computeCrc32(h, &count, 8);
    } else {
        const std::uint32_t count = static_cast<std::uint32_t>(mUploaded);
        h = computeCrc32(h, &count, 4);
    }
    // Samples at most the last 32 points, keeping the cost constant: with 1000 uploaded it starts
    // at point 968, with 10 it covers them all.
    const std::size_t last =
            std::min<std::size_t>(32, std::min<std::size_t>(mUploaded, mStaging.size()));
    if (last > 0)
        h = computeCrc32(h, mStaging.data() + (mUploaded - last), last * sizeof(PointRecord));
    h = computeCrc32(h, &mOwner.loadSettings, sizeof(PointCloudLoadSettings));
    return computeCrc32(h, &mOwner.parameters, sizeof(PointCloudMaterialParameters));
}

} // namespace Tarn
