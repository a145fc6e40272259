/*
 * Keeps the layer's description in step with the project and the selected source. Each refresh
 * first starts or collects the background style load, then compares the project values with the
 * stored ones, and finally hands the layer an adjusted copy of the selected description. The
 * worker and the main thread meet only in Pending; the source list is changed on the thread that
 * calls refresh.
 */
#include "Tarn/Tilemap/TilemapBinding.h"

#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Http/ThreadPool.h"
#include "Tarn/Tilemap/Tilemap.h"
#include "Tarn/Tilemap/TilemapSource.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Tarn {

// Held by shared_ptr from both the binding and the task, so either may let go first. The lock
// guards done and sources.
struct TilemapBinding::Pending {
    std::mutex lock;
    bool done = false;
    std::vector<std::unique_ptr<TilemapSource>> sources;
};

TilemapBinding::TilemapBinding() : wgs84(Coord::CRSRegistry::find("EPSG:4326")) {}

TilemapBinding::~TilemapBinding() = default;

TilemapBinding& TilemapBinding::Instance() {
    static TilemapBinding binding;
    return binding;
}

bool TilemapBinding::isRegistering() const {
    if (!mPending) return false;
    std::lock_guard lock(mPending->lock);
    return !mPending->done;
}

bool TilemapBinding::refresh(const void* projectId, const Coord::CRS* crs, std::int32_t crsType,
                             const std::array<double, 3>& projectOrigin, Tilemap* layer) {
    if (!projectId) return false;
    if (layer && layer->isActive() && !mStylesRequested && GetTilemapSources().empty()) {
        // Not cleared afterwards, so a failed load is not repeated by later refreshes.
        mStylesRequested = true;
        auto pending = std::make_shared<Pending>();
        mPending = pending;
        // The address is read here, on the calling thread, because the source list has no lock.
        Http::ThreadPool::Global().post([pending, address = GetBaseMapServiceAddress()] {
            std::vector<std::unique_ptr<TilemapSource>> sources = MakeBaseMapStyles(address);
            if (!address.empty()) {
                for (const auto& source : sources) source->load();
            }
            // Taken only after the downloads, so refresh and isRegistering never wait for the
            // network.
            std::lock_guard lock(pending->lock);
            pending->sources = std::move(sources);
            pending->done = true;
        });
    }
    if (mPending) {
        std::unique_lock lock(mPending->lock);
        if (mPending->done) {
            std::vector<std::unique_ptr<TilemapSource>> sources = std::move(mPending->sources);
            // Unlocked before the reset, which may destroy the mutex.
            lock.unlock();
            mPending.reset();
            // Installing frees the old sources; a new one could reuse an old address and look
            // unchanged in the comparison below.
            source = nullptr;
            InstallTilemapSources(std::move(sources));
        }
    }

    bool changed = false;
    if (projectId != project || crs != projectCrs || crsType != projectCrsType ||
        projectOrigin != origin) {
        project = projectId;
        projectCrs = crs;
        projectCrsType = crsType;
        origin = projectOrigin;
        transformer.reset();
        if (crs && wgs84) {
            transformer =
                    Coord::Transformer::create(crs, wgs84, Coord::Transformer::Origin{origin},
                                               Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
        }
        changed = true;
    }
    TilemapSource* selected = GetSelectedTilemapSource();
    if (selected != source) changed = true;
    if (!changed || !selected || !selected->info || !layer) return false;
    // Recorded only once a description exists, so a newly selected source without one still counts
    // as changed at the next refresh.
    source = selected;

    TilemapSourceInfo copy = *selected->info;
    // quadKey leaves its output alone when it refuses a position, so the anchor copied from the
    // source has to be cleared here.
    if (crsType != 0 && !copy.quadKey(origin[0], origin[1], 13, copy.anchor)) copy.anchor.clear();
    if (transformer) copy.project = &TilemapProjectionCallback;
    copy.user = this;
    layer->setSource(copy, true);
    return true;
}

void TilemapProjectionCallback(double* point, void* user) {
    const auto* binding = static_cast<const TilemapBinding*>(user);
    if (!binding || !binding->transformer) return;
    double x = 0.0, y = 0.0, z = 0.0;
    if (Coord::Transformer::inverse3D(binding->transformer.get(), point[0], point[1],
                                      binding->origin[2], x, y, z, Coord::Transformer::KeepOrder)) {
        point[0] = x;
        point[1] = y;
    }
}

} // namespace Tarn
