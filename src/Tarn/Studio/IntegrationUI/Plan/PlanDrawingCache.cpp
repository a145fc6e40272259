#include "Tarn/Studio/IntegrationUI/Plan/PlanDrawingCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <typeinfo>

#include <math/mat4.h>
#include <math/vec4.h>
#include <tsl/robin_map.h>

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Canvas/KeptDrawing.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/Core/TriangulationSubject.h"
#include "Tarn/Core/ZOrder.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/ObjectSet.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/PlanView.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewImage.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/DirectEdits.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using Plan::Object;
using Plan::ObjectDrawStyle;

namespace {

std::string NameOfItem(const void* item) { return static_cast<const Item*>(item)->displayName(); }

constexpr std::uint32_t kNoChunk = std::numeric_limits<std::uint32_t>::max();
/// Objects per chunk when a layer is cut into chunks, and the most a chunk takes before it is
/// split; a chunk is also closed at a number of vertices, so that no drawing of one is slow.
constexpr std::size_t kChunkObjects = 512;
constexpr std::size_t kChunkSplit = 1024;
constexpr std::size_t kChunkVertices = 16384;
/// The kept drawings draw before the views' canvases, which draw the selection, the objects
/// under the pointer and the guides over them.
constexpr std::uint8_t kChunkPriority = 6;
constexpr std::uint8_t kCanvasPriority = 7;
/// Objects checked against their fingerprint per frame: a share of all, at least a few and at
/// most a few hundred (so that a frame with nothing changed stays cheap at any size).
constexpr std::size_t kScrubShare = 256;
constexpr std::size_t kScrubMost = 512;
/// A layer's item list is compared with the one taken in at least once in this many frames
/// (in every frame with a document change).
constexpr std::uint32_t kListTurns = 16;
constexpr std::size_t kScrubLeast = 64;
/// In a frame without a sign of a change to the shown layers, this many of them are looked at
/// in turn (their item lists, elevations and looks), and all of them once in kWalkTurns frames.
constexpr std::size_t kLayerSlice = 64;
constexpr std::uint32_t kWalkTurns = 256;
/// The items of the slice's lists compared whole in one frame, at most (longer lists in turn).
constexpr std::size_t kSliceItems = 8192;

/// Whether a pointer button is down in the window that shows the screen.
bool ButtonsHeld(const Screen& screen) {
    const WindowNode* node = screen.getWindowNode();
    const Window* window = node != nullptr ? node->getWindow() : nullptr;
    const InputManager* input = window != nullptr ? window->getInputQueue() : nullptr;
    return input != nullptr && input->getSnapshot().buttons != 0;
}

bool Usable(const Box& box) {
    return std::isfinite(box.center.x) && std::isfinite(box.center.y) &&
           std::isfinite(box.center.z) && std::isfinite(box.halfExtent.x) &&
           std::isfinite(box.halfExtent.y) && std::isfinite(box.halfExtent.z) &&
           box.halfExtent.x >= 0.0 && box.halfExtent.y >= 0.0 && box.halfExtent.z >= 0.0;
}

Box Union(const Box& a, const Box& b) {
    const double3 lo = min(a.center - a.halfExtent, b.center - b.halfExtent);
    const double3 hi = max(a.center + a.halfExtent, b.center + b.halfExtent);
    return Box{(lo + hi) * 0.5, (hi - lo) * 0.5};
}

/// 0 outside, 1 inside, 2 partly inside the six planes (outward normals).
int Classify(const Box& box, const double4* planes) {
    bool inside = true;
    for (int i = 0; i < 6; ++i) {
        const double4& p = planes[i];
        const double centre = p.x * box.center.x + p.y * box.center.y + p.z * box.center.z + p.w;
        const double reach = std::abs(p.x) * box.halfExtent.x + std::abs(p.y) * box.halfExtent.y +
                             std::abs(p.z) * box.halfExtent.z;
        if (centre - reach >= 0.0) return 0;
        if (centre + reach >= 0.0) inside = false;
    }
    return inside ? 1 : 2;
}

std::uint32_t Fold(std::uint32_t h, const void* bytes, std::size_t size) {
    return computeCrc32(h, bytes, size);
}

template <class T> std::uint32_t FoldValue(std::uint32_t h, const T& value) {
    return Fold(h, &value, sizeof value);
}

/// What an object looks like to the drawing: geometry, text, the marks that change its look.
std::uint64_t Fingerprint(Object& object) {
    constexpr std::uint32_t kLook = Object::KindMask | Object::EdgeDirectionMask |
                                    Object::NodeAnchoredToEdge | Object::NodeTransit |
                                    Object::Selected;
    std::uint32_t h = FoldValue(0u, object.flags & kLook);
    std::uint32_t size = 0;
    if (const Plan::Shape* shape = object.asShape()) {
        const auto& data = shape->data;
        size = static_cast<std::uint32_t>(data.vertices.size());
        h = Fold(h, data.vertices.data(), data.vertices.size() * sizeof(double3));
        h = FoldValue(h, data.flags);
        h = Fold(h, data.segments.data(), data.segments.size() * sizeof(data.segments[0]));
    } else if (const Plan::Label* label = object.asLabel()) {
        h = FoldValue(h, label->point);
        h = FoldValue(h, label->text);
        if (label->text != nullptr) {
            size = static_cast<std::uint32_t>(label->text->size());
            h = Fold(h, label->text->data(), label->text->size());
        }
    } else if (const Plan::GraphNode* node = object.asGraphNode()) {
        h = FoldValue(h, node->point);
    } else if (const Plan::GraphEdge* edge = object.asGraphEdge()) {
        h = FoldValue(h, edge->from);
        h = FoldValue(h, edge->to);
        if (edge->from != nullptr) h = FoldValue(h, edge->from->point);
        if (edge->to != nullptr) h = FoldValue(h, edge->to->point);
    }
    return (std::uint64_t(size) << 32) | h;
}

struct LayerCache;

/// One plan object of a layer (one per object of the shown layers: the flags sit in what would
/// be padding before the fingerprint).
struct Entry {
    LayerCache* layer = nullptr; // null for a free slot
    Item* item = nullptr;        // not owned
    Object* object = nullptr;    // not owned
    std::uint32_t order = 0;     // its item's place in the layer's list
    std::uint32_t chunk = kNoChunk;
    std::uint32_t key = 0;
    bool dirty = false; // waits for a refresh
    bool refreshedOnce = false;
    bool selected = false; // selected as far as the chunks' drawings know
    std::uint64_t fingerprint = 0;
};
static_assert(sizeof(void*) != 8 || sizeof(Entry) == 48);

/// Nearby objects of a layer and their kept drawing.
struct Chunk {
    std::vector<std::uint32_t> members; // entry slots
    Box bounds;                         // of every member (also selected ones), grown as they move
    bool hasBounds = false;
    bool stale = true; // its drawing must be made again
    std::uint64_t look = 0;
    std::unique_ptr<KeptDrawing> drawing;
    /// The drawings with less detail for the views' pictures (box, outline), made when a
    /// picture needs one; stale whenever the full drawing is made again.
    std::unique_ptr<KeptDrawing> coarse[2];
    bool coarseStale[2] = {true, true};
    /// How far, in pixels, its drawings reach past its box on the screen (lines' widths, points'
    /// sizes); negative when no bound is known (text, symbols).
    float reach = -1.0f;
    std::vector<std::uint32_t> arrows; // directed edges drawn there without their arrows
    std::vector<std::uint32_t> joints; // graph nodes with joints drawn there
};

struct LayerCache {
    Layer* layer = nullptr;
    Stage* stage = nullptr;
    std::vector<Item*> items;              // the layer's list as last taken in
    const Item* const* seenData = nullptr; // where the layer's list lay when last compared
    std::vector<std::uint32_t> slots;      // per item, its entry (0: none)
    std::vector<Chunk> chunks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byKey; // (first key, chunk), sorted
    double frame[4] = {0.0, 0.0, 1.0, 1.0}; // minimum x, z and the spans of the key grid
    std::size_t chunked = 0;                // objects with a box at the last full chunking
    std::size_t boxed = 0;                  // objects with a box now
    bool rechunk = true;
    double elevation = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t look = 0;
    std::size_t extras = 0; // chunks with arrows or joints
    bool pending = true;    // a chunk may wait to be drawn again
    bool active = false;
    bool shown = false;
    bool wasActive = false;
    bool due = false; // in the list of layers that wait for a cut or a drawing
    std::uint32_t rank = 0;
};

/// A drawing in a view's picture: its version (Tarn::KeptDrawing::version), its chunk's box and
/// how far past it the drawing reaches on the screen (negative: unknown).
struct PicturePart {
    std::uint64_t version = 0;
    Box box;
    float reach = -1.0f;
    bool operator<(const PicturePart& other) const noexcept { return version < other.version; }
    bool operator==(const PicturePart& other) const noexcept { return version == other.version; }
};

struct ViewRecord {
    double4 planes[6];
    DrawList* list = nullptr;
    std::uint32_t handed = 0; // the stamp of the kept content last handed to the list
    // With pictures: the view's picture, when its camera last changed and the kept content the
    // picture shows.
    std::unique_ptr<ViewImage> picture;
    std::chrono::steady_clock::time_point moved{};
    std::uint32_t pictured = 0;
    /// What the picture shows: its drawings' versions (sorted), and the fills' alpha.
    std::vector<PicturePart> parts;
    float partsAlpha = -1.0f;
    bool placed = false;
};

} // namespace

struct PlanDrawingCache::Impl {
    Plan::Plan* plan = nullptr;          // not owned
    DocumentContext* document = nullptr; // not owned
    Project* project = nullptr;          // not owned
    std::vector<Entry> entries{1};       // slot 0 is never used
    std::vector<std::uint32_t> freeSlots;
    std::vector<std::uint32_t> dirty;
    tsl::robin_map<Layer*, std::unique_ptr<LayerCache>> layers;
    std::vector<LayerCache*> caches; // the same, in a list to sweep
    std::size_t sweep = 0;
    std::vector<LayerCache*> active;    // walk order
    std::vector<LayerCache*> dueLayers; // layers that are to be cut or have chunks to draw
    /// What decides which layers are shown and how, as of the last walk over all of them.
    std::uint64_t walkKey = 0;
    bool walkKnown = false;
    std::uint32_t walkTurn = 0;
    std::size_t layerTurn = 0;
    std::size_t layersLooked = 0; // layers looked at by the last update
    std::vector<std::unique_ptr<KeptDrawing>> spareDrawings;
    DrawList* recorder = nullptr; // owned (an engine object of the context)
    std::uint64_t contentLog = 0;
    bool logKnown = false;
    /// What every change of the layers' item lists through the document shows in: the command
    /// history's version, the content log and the kinds' structure stamps, as last seen.
    std::uint64_t listKey = 0;
    bool listKeyKnown = false;
    std::uint32_t listTurn = 0;
    std::uint32_t selectionHash = 0;
    std::size_t selectionCount = 0;
    bool selectionStale = true;
    std::vector<std::uint32_t> selectedSlots; // sorted by slot
    std::vector<Object*> selection;           // walk order
    tsl::robin_map<Screen*, ViewRecord> views;
    std::vector<utils::Entity> kept;
    std::uint32_t stamp = 1;     // raised whenever the kept drawings change
    std::uint32_t structure = 0; // raised whenever what the views would list may change
    std::uint32_t listed = 0;    // `structure` when the plan's object sets were marked stale
    std::uint32_t keptStamp = 0; // `stamp` and `structure` when `kept` was made
    std::uint32_t keptStructure = 0;
    std::uint32_t keptVersion = 1; // raised whenever `kept` is made again
    double3 worldOrigin{0.0};
    float fillAlpha = -1.0f;
    float scale = 1.0f;
    std::size_t scrub = 1;
    std::size_t rebuilds = 0;
    bool refreshing = false;
    bool pictures = false;
    std::size_t pictureCount = 0;
    std::size_t placings = 0; // pictures laid out for their views' cameras
    std::size_t picturedCoarse = 0;
    std::uint32_t pictureStamp = 1;
    std::vector<utils::Entity> pictureContent;
    std::vector<PicturePart> pictureParts; // of pictureContent, sorted by version
    std::size_t unchangedPictures = 0;     // retakes found to show the same drawings
    std::size_t partPictures = 0;          // retakes of only the part that changed
    /// A rectangle over that share of the picture is taken whole.
    static constexpr double kMostOfPicture = 0.6;


    /// The layer waits for a cut or a drawing.
    void queue(LayerCache& l) {
        if (l.due) return;
        l.due = true;
        dueLayers.push_back(&l);
    }
    void markPending(LayerCache& l) {
        l.pending = true;
        queue(l);
    }

    static void OnChanged(Object& object, bool ended, void* user) {
        Impl& d = *static_cast<Impl*>(user);
        if (ended) {
            d.forget(object);
        } else {
            d.markChanged(object);
        }
    }

    /// An indexed object ends (its item is destroyed): its entry goes, the object untouched.
    void forget(Object& object) {
        Entry* e = entryOf(&object);
        if (e == nullptr) return;
        const std::uint32_t slot = object.indexSlot.value;
        LayerCache& l = *e->layer;
        for (std::size_t i = 0; i < l.slots.size(); ++i) {
            if (l.slots[i] != slot) continue;
            l.slots[i] = 0;
            l.items[i] = nullptr; // taken in again at the next look at the layer's list
        }
        releaseEntry(slot, true); // the object's own members still stand in its destructor
    }

    Entry* entryOf(const Object* object) {
        if (object == nullptr) return nullptr;
        const std::uint32_t slot = object->indexSlot.value;
        if (slot == 0 || slot >= entries.size()) return nullptr;
        Entry& e = entries[slot];
        return e.object == object && e.layer != nullptr ? &e : nullptr;
    }

    /// Whether the object is selected as far as the chunks know (and is so still).
    static bool Selected(const Entry& e) {
        return e.selected && e.object != nullptr && (e.object->flags & Object::Selected) != 0;
    }

    void markDirty(std::uint32_t slot) {
        Entry& e = entries[slot];
        if (e.layer == nullptr || e.dirty) return;
        e.dirty = true;
        dirty.push_back(slot);
    }

    void markChanged(Object& object) {
        if (refreshing) return;
        if (entryOf(&object) != nullptr) markDirty(object.indexSlot.value);
    }

    void markItem(Item* item) {
        if (item == nullptr) return;
        if (Entry* e = entryOf(item->planObject())) markDirty(e->object->indexSlot.value);
    }

    // --- entries ---------------------------------------------------------------------------

    std::uint32_t newEntry(LayerCache& layer, Item* item, Object* object, std::uint32_t order) {
        std::uint32_t slot = 0;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = static_cast<std::uint32_t>(entries.size());
            entries.emplace_back();
        }
        Entry& e = entries[slot];
        e = Entry{};
        e.layer = &layer;
        e.item = item;
        e.object = object;
        e.order = order;
        object->indexSlot.value = slot;
        e.dirty = true;
        dirty.push_back(slot);
        return slot;
    }

    /// Takes the entry out of its chunk and frees its slot; the object is told only when its
    /// item is still alive.
    void releaseEntry(std::uint32_t slot, bool objectsAlive) {
        Entry& e = entries[slot];
        if (e.layer == nullptr) return;
        leaveChunk(*e.layer, e);
        if (e.object != nullptr && (objectsAlive || ReferenceInfo::IsAlive(e.item)) &&
            e.object->indexSlot.value == slot) {
            e.object->indexSlot.value = 0;
        }
        e = Entry{};
        freeSlots.push_back(slot);
    }

    // --- chunks ----------------------------------------------------------------------------

    std::uint32_t keyOf(const LayerCache& l, const Box& box) const {
        const auto quantize = [](double t) {
            return static_cast<std::uint32_t>(std::clamp(t, 0.0, 1.0) * 65535.0);
        };
        const std::uint32_t x = quantize((box.center.x - l.frame[0]) / l.frame[2]);
        const std::uint32_t z = quantize((box.center.z - l.frame[1]) / l.frame[3]);
        return ZOrderKey(x, z);
    }

    std::uint32_t chunkFor(LayerCache& l, std::uint32_t key) {
        if (l.byKey.empty()) {
            l.chunks.emplace_back();
            l.byKey.emplace_back(0u, 0u);
        }
        auto it = std::upper_bound(l.byKey.begin(), l.byKey.end(),
                                   std::pair<std::uint32_t, std::uint32_t>(key, kNoChunk));
        return std::prev(it)->second;
    }

    /// The first key of the chunk and of the chunk after it (the end of its range).
    std::pair<std::uint64_t, std::uint64_t> rangeOf(const LayerCache& l, std::uint32_t chunk) {
        for (std::size_t i = 0; i < l.byKey.size(); ++i) {
            if (l.byKey[i].second != chunk) continue;
            const std::uint64_t end = i + 1 < l.byKey.size() ? l.byKey[i + 1].first : 1ull << 32;
            return {l.byKey[i].first, end};
        }
        return {0, 0};
    }

    void leaveChunk(LayerCache& l, Entry& e) {
        if (e.chunk == kNoChunk || e.chunk >= l.chunks.size()) {
            e.chunk = kNoChunk;
            return;
        }
        Chunk& c = l.chunks[e.chunk];
        auto it = std::find_if(c.members.begin(), c.members.end(),
                               [&](std::uint32_t s) { return &entries[s] == &e; });
        if (it != c.members.end()) c.members.erase(it);
        // A selected object is not in the drawing (dragged across chunks it leaves them be).
        if (!Selected(e)) {
            c.stale = true;
            markPending(l);
        }
        e.chunk = kNoChunk;
        --l.boxed;
    }

    void joinChunk(LayerCache& l, std::uint32_t slot, const Box& box) {
        Entry& e = entries[slot];
        e.key = keyOf(l, box);
        e.chunk = chunkFor(l, e.key);
        Chunk& c = l.chunks[e.chunk];
        c.members.push_back(slot);
        c.bounds = c.hasBounds ? Union(c.bounds, box) : box;
        c.hasBounds = true;
        if (!Selected(e)) {
            c.stale = true;
            markPending(l);
        }
        ++l.boxed;
        if (c.members.size() > kChunkSplit) split(l, e.chunk);
    }

    /// Cuts a grown chunk in two at its median key (nothing when its members share one key).
    void split(LayerCache& l, std::uint32_t index) {
        std::vector<std::uint32_t> members = l.chunks[index].members;
        std::sort(members.begin(), members.end(), [this](std::uint32_t a, std::uint32_t b) {
            return entries[a].key < entries[b].key;
        });
        const std::uint32_t median = entries[members[members.size() / 2]].key;
        if (median == entries[members.front()].key) return;
        const auto fresh = static_cast<std::uint32_t>(l.chunks.size());
        l.chunks.emplace_back();
        Chunk& low = l.chunks[index];
        Chunk& high = l.chunks[fresh];
        low.members.clear();
        low.hasBounds = false;
        for (std::uint32_t slot : members) {
            Entry& e = entries[slot];
            Chunk& target = e.key < median ? low : high;
            e.chunk = e.key < median ? index : fresh;
            const Box box = e.object->bounds();
            target.members.push_back(slot);
            target.bounds = target.hasBounds ? Union(target.bounds, box) : box;
            target.hasBounds = true;
        }
        low.stale = high.stale = true;
        markPending(l);
        l.byKey.insert(std::upper_bound(l.byKey.begin(), l.byKey.end(),
                                        std::pair<std::uint32_t, std::uint32_t>(median, 0u)),
                       {median, fresh});
    }

    /// Cuts the layer into chunks anew: a key grid over its objects' extent, runs of nearby
    /// objects along the curve.
    void chunkLayer(LayerCache& l) {
        for (Chunk& c : l.chunks) {
            if (c.drawing) spareDrawings.push_back(std::move(c.drawing));
        }
        l.chunks.clear();
        l.byKey.clear();
        l.extras = 0;
        markPending(l);
        std::vector<std::uint32_t> boxed;
        double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        double hi[2] = {-lo[0], -lo[1]};
        for (std::uint32_t slot : l.slots) {
            if (slot == 0) continue;
            Entry& e = entries[slot];
            e.chunk = kNoChunk;
            const Box box = e.object->bounds();
            if (!Usable(box)) continue;
            boxed.push_back(slot);
            lo[0] = std::min(lo[0], box.center.x);
            lo[1] = std::min(lo[1], box.center.z);
            hi[0] = std::max(hi[0], box.center.x);
            hi[1] = std::max(hi[1], box.center.z);
        }
        l.boxed = boxed.size();
        l.chunked = boxed.size();
        l.rechunk = false;
        if (boxed.empty()) return;
        l.frame[0] = lo[0];
        l.frame[1] = lo[1];
        l.frame[2] = std::max(hi[0] - lo[0], 1e-9);
        l.frame[3] = std::max(hi[1] - lo[1], 1e-9);
        for (std::uint32_t slot : boxed)
            entries[slot].key = keyOf(l, entries[slot].object->bounds());
        std::stable_sort(boxed.begin(), boxed.end(), [this](std::uint32_t a, std::uint32_t b) {
            return entries[a].key < entries[b].key;
        });
        std::size_t vertices = 0;
        for (std::size_t i = 0; i < boxed.size(); ++i) {
            Entry& e = entries[boxed[i]];
            const bool full = l.chunks.empty() || l.chunks.back().members.size() >= kChunkObjects ||
                              vertices >= kChunkVertices;
            // Objects of one key stay in one chunk: a key belongs to one range.
            if (full && (l.chunks.empty() || entries[boxed[i - 1]].key != e.key)) {
                l.byKey.emplace_back(l.chunks.empty() ? 0u : e.key,
                                     static_cast<std::uint32_t>(l.chunks.size()));
                l.chunks.emplace_back();
                vertices = 0;
            }
            Chunk& c = l.chunks.back();
            const Box box = e.object->bounds();
            e.chunk = static_cast<std::uint32_t>(l.chunks.size() - 1);
            c.members.push_back(boxed[i]);
            c.bounds = c.hasBounds ? Union(c.bounds, box) : box;
            c.hasBounds = true;
            vertices += static_cast<std::size_t>(std::max(e.object->vertexCount(), 1));
        }
    }

    // --- taking in changes ----------------------------------------------------------------

    /// Brings the entries in step with the layer's item list; true when it differed.
    bool syncItems(LayerCache& l, bool compare) {
        const std::vector<Item*>& now = l.layer->items;
        const std::vector<Item*>& was = l.items;
        // A list of the same length where it lay before, in a frame without a document change,
        // is compared only in its turn (one frame in kListTurns).
        if (!compare && now.size() == was.size() && now.data() == l.seenData) return false;
        l.seenData = now.data();
        if (now.size() == was.size() &&
            (now.empty() || std::memcmp(now.data(), was.data(), now.size() * sizeof(Item*)) == 0)) {
            return false;
        }
        const std::size_t common = std::min(now.size(), was.size());
        std::size_t head = 0;
        while (head < common && now[head] == was[head]) ++head;
        std::size_t tail = 0;
        while (tail < common - head && now[now.size() - 1 - tail] == was[was.size() - 1 - tail])
            ++tail;
        tsl::robin_map<Item*, std::uint32_t> middle;
        for (std::size_t i = head; i < was.size() - tail; ++i) {
            if (l.slots[i] != 0) middle[was[i]] = l.slots[i];
        }
        std::vector<std::uint32_t> slots(now.size(), 0u);
        std::copy(l.slots.begin(), l.slots.begin() + std::ptrdiff_t(head), slots.begin());
        std::copy(l.slots.end() - std::ptrdiff_t(tail), l.slots.end(),
                  slots.end() - std::ptrdiff_t(tail));
        for (std::size_t i = head; i < now.size() - tail; ++i) {
            Item* item = now[i];
            if (auto it = middle.find(item); it != middle.end()) {
                slots[i] = it->second;
                middle.erase(it);
                // Moved within the list: its chunk draws in another order.
                Entry& e = entries[slots[i]];
                if (e.chunk != kNoChunk) {
                    l.chunks[e.chunk].stale = true;
                    markPending(l);
                }
                continue;
            }
            Object* object = item != nullptr ? item->planObject() : nullptr;
            // An object listed twice is indexed once.
            if (object == nullptr || entryOf(object) != nullptr) continue;
            slots[i] = newEntry(l, item, object, static_cast<std::uint32_t>(i));
        }
        for (const auto& [item, slot] : middle) releaseEntry(slot, false);
        for (std::size_t i = head; i < slots.size(); ++i) {
            if (slots[i] != 0) entries[slots[i]].order = static_cast<std::uint32_t>(i);
        }
        l.items = now;
        l.slots = std::move(slots);
        return true;
    }

    /// After a layer was away from the views: every entry still stands for its item's object.
    void verify(LayerCache& l) {
        for (std::size_t i = 0; i < l.slots.size(); ++i) {
            const std::uint32_t slot = l.slots[i];
            if (slot == 0) continue;
            Entry& e = entries[slot];
            if (!ReferenceInfo::IsAlive(e.item) || e.item->planObject() != e.object) {
                releaseEntry(slot, false);
                l.slots[i] = 0;
                // The list is taken in again: what stands there now gets an entry.
                l.items[i] = nullptr;
            }
        }
    }

    /// The objects whose items the project's log of content changes names since the last look.
    void takeContentLog() {
        if (project == nullptr) return;
        const ChangeTable& changes = project->changes;
        if (!logKnown) {
            contentLog = changes.ContentMarkCount();
            logKnown = true;
            return;
        }
        std::vector<const Statable*> marked;
        bool complete = true;
        for (const std::type_info* type : {&typeid(GeometryItem), &typeid(POIItem),
                                           &typeid(GraphNodeItem), &typeid(GraphEdgeItem)}) {
            std::uint64_t since = contentLog;
            complete = changes.ContentMarksSince(*type, since, marked) && complete;
        }
        contentLog = changes.ContentMarkCount();
        if (!complete) {
            // More changed than the log keeps: every object is looked at again.
            for (std::uint32_t slot = 1; slot < entries.size(); ++slot) markDirty(slot);
            return;
        }
        for (const Statable* object : marked) {
            if (!ReferenceInfo::IsAlive(object)) continue;
            markItem(dynamic_cast<Item*>(const_cast<Statable*>(object)));
        }
    }

    /// What follows an object: its anchored labels and nodes, a node's edges.
    void markDependents(Entry& e) {
        Item* item = e.item;
        if (item == nullptr) return;
        if (Project* owner = item->GetOwner()) {
            if (const ItemLinkTable::LinkSet* linked = owner->links.Find(item)) {
                for (Identifiable* dependent : *linked) {
                    if (dependent != nullptr) markItem(dependent->asItem());
                }
            }
        }
        if (GraphNodeItem* node = item->asGraphNodeItem()) {
            for (GraphEdgeItem* edge : node->edges) markItem(edge);
        }
    }

    void refresh(std::uint32_t slot) {
        Entry& e = entries[slot];
        e.dirty = false;
        LayerCache& l = *e.layer;
        Object& object = *e.object;
        refreshing = true;
        object.setElevation(l.stage->elevation);
        {
            // A shape that triangulates badly is named in the warning.
            const TriangulationSubject subject(e.item, e.item != nullptr ? NameOfItem : nullptr);
            object.update();
        }
        refreshing = false;
        // What follows the object refreshes too, when it changed at all (so that a node and its
        // edges stop marking each other once nothing moves).
        const std::uint64_t fingerprint = Fingerprint(object);
        if (fingerprint != e.fingerprint || !e.refreshedOnce) markDependents(e);
        e.fingerprint = fingerprint;
        e.refreshedOnce = true;
        if (l.rechunk) return; // the whole layer is cut anew
        const Box box = object.bounds();
        if (!Usable(box)) {
            leaveChunk(l, e);
            return;
        }
        if (e.chunk == kNoChunk) {
            joinChunk(l, slot, box);
            return;
        }
        const std::uint32_t key = keyOf(l, box);
        const auto [first, end] = rangeOf(l, e.chunk);
        if (key < first || key >= end) {
            leaveChunk(l, e);
            joinChunk(l, slot, box);
            return;
        }
        e.key = key;
        Chunk& c = l.chunks[e.chunk];
        c.bounds = c.hasBounds ? Union(c.bounds, box) : box;
        c.hasBounds = true;
        // A selected object is not in its chunk's drawing: its moves leave that as it is.
        if (!Selected(e)) {
            c.stale = true;
            markPending(l);
        }
    }

    /// A slice of the objects against their fingerprints, in turn over the frames.
    void scrubSlice() {
        const std::size_t count = std::clamp(entries.size() / kScrubShare, kScrubLeast, kScrubMost);
        for (std::size_t n = 0; n < count && entries.size() > 1; ++n) {
            if (scrub >= entries.size()) scrub = 1;
            const auto slot = static_cast<std::uint32_t>(scrub++);
            Entry& e = entries[slot];
            if (e.layer == nullptr || e.dirty || !e.layer->active) continue;
            if (Fingerprint(*e.object) != e.fingerprint) markDirty(slot);
        }
    }

    // --- selection ------------------------------------------------------------------------

    void takeSelection() {
        const Selection& state = project->selection;
        const bool changed =
                selectionStale || state.hash != selectionHash || state.Count() != selectionCount;
        if (!changed) return;
        selectionStale = false;
        selectionHash = state.hash;
        selectionCount = state.Count();
        std::vector<std::uint32_t> now;
        for (Identifiable* object : state.selected) {
            Item* item = object != nullptr ? object->asItem() : nullptr;
            Entry* e = item != nullptr ? entryOf(item->planObject()) : nullptr;
            if (e != nullptr && e->layer->active) now.push_back(e->object->indexSlot.value);
        }
        std::sort(now.begin(), now.end());
        now.erase(std::unique(now.begin(), now.end()), now.end());
        // Objects that joined or left the selection leave or join their chunk's drawing.
        std::vector<std::uint32_t> changedSlots;
        std::set_symmetric_difference(now.begin(), now.end(), selectedSlots.begin(),
                                      selectedSlots.end(), std::back_inserter(changedSlots));
        for (std::uint32_t slot : changedSlots) {
            Entry& e = entries[slot];
            if (e.layer == nullptr) continue;
            e.selected = std::binary_search(now.begin(), now.end(), slot);
            if (e.chunk != kNoChunk) {
                e.layer->chunks[e.chunk].stale = true;
                markPending(*e.layer);
            }
        }
        selectedSlots = std::move(now);
        std::vector<std::uint32_t> ordered = selectedSlots;
        std::sort(ordered.begin(), ordered.end(), [this](std::uint32_t a, std::uint32_t b) {
            const Entry& x = entries[a];
            const Entry& y = entries[b];
            return x.layer->rank != y.layer->rank ? x.layer->rank < y.layer->rank
                                                  : x.order < y.order;
        });
        selection.clear();
        for (std::uint32_t slot : ordered) selection.push_back(entries[slot].object);
    }

    // --- the layers of the frame ----------------------------------------------------------

    /// What every layer's drawing shares: the renderer's base style, the faded look of other
    /// stages, the Shape Editing mode and the screen scale.
    std::uint32_t sharedLook(PlanRenderer& renderer, bool editing) const {
        const float offStage = renderer.settings.offStageAlpha;
        std::uint32_t h = FoldValue(0u, offStage);
        h = FoldValue(h, static_cast<std::uint8_t>(editing));
        h = FoldValue(h, scale);
        return Fold(h, renderer.baseStyle.slots, sizeof renderer.baseStyle.slots);
    }

    /// A layer's look: the shared one, its colour and whether its stage is the current one.
    std::uint64_t lookOf(const LayerCache& l, std::uint32_t shared) const {
        std::uint32_t colour[3];
        std::memcpy(colour, &l.layer->color, sizeof colour);
        const bool current = l.stage == project->selection.currentStage;
        const std::uint64_t h = (std::uint64_t(colour[0]) * 0x9E3779B97F4A7C15ull) ^
                                (std::uint64_t(colour[1]) * 0xC2B2AE3D27D4EB4Full) ^
                                (std::uint64_t(colour[2]) * 0x165667B19E3779F9ull);
        return ((h ^ (std::uint64_t(shared) << 1)) & ~std::uint64_t{1}) | (current ? 1u : 0u);
    }

    /// The cache of a layer: the one at the same place of the walk as in the last frame, else
    /// the one kept for it, else a new one.
    LayerCache& cacheOf(Layer* layer, std::size_t rank, const std::vector<LayerCache*>& before) {
        if (rank < before.size() && before[rank]->layer == layer) return *before[rank];
        if (auto found = layers.find(layer); found != layers.end()) return *found->second;
        auto made = std::make_unique<LayerCache>();
        made->layer = layer;
        LayerCache& l = *made;
        layers.emplace(layer, std::move(made));
        caches.push_back(&l);
        queue(l); // to be cut and drawn
        return l;
    }

    /// See listKey.
    std::uint64_t itemListKey() const {
        const ChangeTable& changes = project->changes;
        std::uint32_t stamps = 0;
        for (const std::type_info* type :
             {&typeid(Stage), &typeid(Layer), &typeid(GeometryItem), &typeid(POIItem),
              &typeid(GraphNodeItem), &typeid(GraphEdgeItem)}) {
            stamps = ChangeTable::Combine(stamps, changes.StructureStamp(*type));
        }
        const std::uint64_t version = Studio::CommandManager::Get().Version();
        return (version * 0x9E3779B97F4A7C15ull) ^ (changes.ContentMarkCount() << 32) ^ stamps;
    }

    /// Looks at one shown layer: its item list (compared whole when `compare`), its stage's
    /// elevation, its look and whether it is to be cut anew.
    void takeLayer(LayerCache& l, std::uint32_t shared, bool compare) {
        if (syncItems(l, compare)) ++structure;
        if (l.elevation != double(l.stage->elevation)) {
            l.elevation = l.stage->elevation;
            for (std::uint32_t slot : l.slots) {
                if (slot != 0) markDirty(slot);
            }
        }
        const std::uint64_t look = lookOf(l, shared);
        if (look != l.look) {
            l.look = look;
            markPending(l);
            ++stamp;
        }
        checkChunking(l);
    }

    /// A layer whose objects gained or lost many boxes since it was cut is cut anew.
    void checkChunking(LayerCache& l) {
        if (l.boxed > 2 * l.chunked + kChunkObjects ||
            (l.chunked > 4 * kChunkObjects && l.boxed < l.chunked / 4)) {
            l.rechunk = true;
            queue(l);
        }
    }

    /// What decides which layers are shown and how: the document's change counters (commands,
    /// content changes, kinds' structure, edits outside the commands), the stage lock, the
    /// current stage, the display settings and the shared look.
    std::uint64_t walkKeyOf(std::uint64_t listKey, bool stageLock, std::uint32_t shared,
                            const PlanDisplaySettings& settings) const {
        std::uint32_t h = FoldValue(0u, listKey);
        h = FoldValue(h, DirectEditCount());
        h = FoldValue(h, project->selection.currentStage);
        h = FoldValue(h, project->stages.data());
        h = FoldValue(h, project->stages.size());
        const std::uint8_t flags = std::uint8_t(
                (stageLock ? 1 : 0) | (settings.shapeLayersVisible ? 2 : 0) |
                (settings.symbolLayersVisible ? 4 : 0) | (settings.routeLayersVisible ? 8 : 0));
        h = FoldValue(h, flags);
        return (std::uint64_t(h) << 32) | shared;
    }

    void takeLayers(PlanRenderer& renderer) {
        const Selection& state = project->selection;
        const bool stageLock = document->GetFlag(GlobalFlag::StageLock, false);
        const PlanDisplaySettings& settings = renderer.settings;
        const bool editing = document->CurrentMode() == InteractionMode::ShapeEditing;
        const std::uint32_t shared = sharedLook(renderer, editing);
        const std::uint64_t key = itemListKey();
        const bool compareAll = !listKeyKnown || key != listKey;
        listKey = key;
        listKeyKnown = true;
        ++listTurn;
        // Nothing says the shown layers changed: a few of them are looked at in turn (a change
        // nothing told of still shows), all of them now and then.
        const std::uint64_t walk = walkKeyOf(key, stageLock, shared, settings);
        const bool walkAll = !walkKnown || walk != walkKey || ++walkTurn % kWalkTurns == 0;
        walkKey = walk;
        walkKnown = true;
        if (!walkAll) {
            // Their item lists are compared whole while they are short, long ones in their turn.
            const std::size_t count = std::min(kLayerSlice, active.size());
            std::size_t room = kSliceItems;
            for (std::size_t n = 0; n < count; ++n) {
                if (layerTurn >= active.size()) layerTurn = 0;
                LayerCache& l = *active[layerTurn++];
                const bool compare =
                        l.items.size() <= room || (l.rank + listTurn) % kListTurns == 0;
                if (l.items.size() <= room) room -= l.items.size();
                takeLayer(l, shared, compare);
            }
            layersLooked = count;
            sweepGone();
            return;
        }
        std::vector<LayerCache*> before;
        before.swap(active);
        for (LayerCache* l : before) {
            l->wasActive = true;
            l->active = false;
        }
        for (Stage* stage : project->stages) {
            if (stage == nullptr || !stage->isEnabled() || !stage->isVisible()) continue;
            if (stageLock && stage != state.currentStage) continue;
            for (Layer* layer : stage->layers) {
                if (layer == nullptr || !layer->isEnabled() || !layer->isVisible()) continue;
                bool shown = false;
                switch (layer->layerType) {
                case kLayerShape: shown = settings.shapeLayersVisible; break;
                case kLayerSymbol: shown = settings.symbolLayersVisible; break;
                case kLayerRoute: shown = settings.routeLayersVisible; break;
                default: continue;
                }
                LayerCache& l = cacheOf(layer, active.size(), before);
                if (l.stage != stage || l.shown != shown) ++structure;
                l.stage = stage;
                l.active = true;
                l.shown = shown;
                l.rank = static_cast<std::uint32_t>(active.size());
                active.push_back(&l);
                if (!l.wasActive) {
                    verify(l);
                    markPending(l);
                    ++structure;
                }
                takeLayer(l, shared, compareAll || (l.rank + listTurn) % kListTurns == 0);
            }
        }
        for (LayerCache* l : before) {
            if (!l->active) ++structure;
            l->wasActive = false;
        }
        layersLooked = active.size();
        sweepGone();
    }

    /// A few layers away from the views, in turn: one that is gone for good takes its entries
    /// with it (its objects may be gone too, so they are not touched).
    void sweepGone() {
        for (int n = 0; n < 16 && !caches.empty(); ++n) {
            if (sweep >= caches.size()) sweep = 0;
            LayerCache* l = caches[sweep];
            if (l->active || ReferenceInfo::IsAlive(l->layer)) {
                ++sweep;
                continue;
            }
            for (std::uint32_t slot : l->slots) {
                if (slot != 0) releaseEntry(slot, false);
            }
            dropDrawings(*l);
            if (l->due) std::erase(dueLayers, l);
            caches[sweep] = caches.back();
            caches.pop_back();
            layers.erase(l->layer);
        }
    }

    void dropDrawings(LayerCache& l) {
        for (Chunk& c : l.chunks) {
            for (std::unique_ptr<KeptDrawing>* d : {&c.drawing, &c.coarse[0], &c.coarse[1]}) {
                if (*d) {
                    (*d)->clear();
                    spareDrawings.push_back(std::move(*d));
                }
            }
        }
    }

    KeptDrawing& drawingSlot(std::unique_ptr<KeptDrawing>& slot) {
        if (!slot) {
            if (!spareDrawings.empty()) {
                slot = std::move(spareDrawings.back());
                spareDrawings.pop_back();
            } else {
                slot = std::make_unique<KeptDrawing>(plan->getContext());
            }
        }
        return *slot;
    }

    /// Readies the recorder for a chunk drawing relative to `origin` in the renderer's style;
    /// returns the list the renderer drew on before.
    DrawList* beginRecording(PlanRenderer& renderer, const double3& origin) {
        DrawList& list = *recorder;
        list.reset();
        list.pushDisplayScale(scale);
        list.pushStyle(renderer.baseStyle);
        list.setSpaceDomain(0);
        list.setTextSpaceDomain(0);
        list.pushTransform(mat4::translation(-origin), true);
        DrawList* viewList = renderer.drawList;
        renderer.drawList = &list;
        renderer.layerStyles.clear();
        renderer.pushSmallStyle();
        return viewList;
    }

    void endRecording(PlanRenderer& renderer, DrawList* viewList, KeptDrawing& drawing,
                      const double3& origin, const Box& drawn) {
        renderer.popSmallStyle();
        renderer.drawList = viewList;
        renderer.layerStyles.clear();
        const Box local{drawn.center - origin, drawn.halfExtent};
        drawing.build(*recorder, origin, local, kChunkPriority);
        drawing.setOpacity("canvas_triangle", fillAlpha);
        recorder->reset();
    }

    /// Widens the chunk's reach for the object drawn in the renderer's present style: a line's
    /// whole width or a point's size with its border past the object's box (generous for the
    /// lines' joins and antialiasing); text and symbols have no known bound.
    void noteReach(Chunk& c, const Object& object, PlanRenderer& renderer) const {
        if (c.reach < 0.0f) return;
        if (object.asShape() == nullptr && object.asGraphEdge() == nullptr) {
            c.reach = -1.0f;
            return;
        }
        const DrawListStyle& style = renderer.drawList->style();
        const float point = style.getFloat(DrawListStyle::pointSize) +
                            2.0f * style.getFloat(DrawListStyle::pointBorderWidth);
        const float across = std::max(style.getFloat(DrawListStyle::lineWidth), point) * scale;
        if (!(across < 1.0e4f)) {
            c.reach = -1.0f;
            return;
        }
        c.reach = std::max(c.reach, across + 2.0f);
    }

    /// The chunk with less detail for the pictures: its box (0) or its objects' outlines (1).
    KeptDrawing& drawCoarse(Chunk& c, int which, PlanRenderer& renderer) {
        KeptDrawing& drawing = drawingSlot(c.coarse[which]);
        if (!c.coarseStale[which]) return drawing;
        c.coarseStale[which] = false;
        Box drawn;
        Object* first = nullptr;
        for (std::uint32_t slot : c.members) {
            Object& object = *entries[slot].object;
            if (object.flags & Object::Selected) continue;
            drawn = first != nullptr ? Union(drawn, object.bounds()) : object.bounds();
            if (first == nullptr) first = &object;
        }
        if (first == nullptr || recorder == nullptr) {
            drawing.clear();
            return drawing;
        }
        const double3 origin = drawn.center;
        DrawList* viewList = beginRecording(renderer, origin);
        ObjectDrawStyle style;
        style.unused1 = 1;
        style.fillAlpha = 1.0f;
        if (which == 0) {
            style.fill = 1;
            renderer.beginObjectStyle(first, style, nullptr);
            noteReach(c, *first, renderer);
            recorder->drawBox(drawn.center, drawn.halfExtent);
            renderer.endObjectStyle();
        } else {
            style.fill = 0;
            style.points = 0;
            for (std::uint32_t slot : c.members) {
                Object& object = *entries[slot].object;
                if (object.flags & Object::Selected) continue;
                renderer.beginObjectStyle(&object, style, nullptr);
                noteReach(c, object, renderer);
                if (Plan::Shape* shape = object.asShape()) {
                    renderer.drawShape(*shape, style, nullptr);
                } else if (Plan::GraphEdge* edge = object.asGraphEdge()) {
                    renderer.drawGraphEdge(*edge, style, nullptr);
                }
                renderer.endObjectStyle();
            }
        }
        endRecording(renderer, viewList, drawing, origin, drawn);
        return drawing;
    }

    // --- drawing --------------------------------------------------------------------------

    bool inSomeView(const Chunk& c, const std::vector<Plan::PlanView>& frameViews) const {
        if (!c.hasBounds) return false;
        for (const Plan::PlanView& view : frameViews) {
            if (Classify(c.bounds, view.planes) != 0) return true;
        }
        return false;
    }

    /// Draws the chunk's objects that are not selected as the delegator draws them, without
    /// what depends on the view or the pointer, and keeps the drawing.
    void drawChunk(LayerCache& l, Chunk& c, PlanRenderer& renderer, bool editing) {
        std::sort(c.members.begin(), c.members.end(), [this](std::uint32_t a, std::uint32_t b) {
            return entries[a].order < entries[b].order;
        });
        if (!c.arrows.empty() || !c.joints.empty()) --l.extras;
        c.arrows.clear();
        c.joints.clear();
        c.stale = false;
        c.coarseStale[0] = c.coarseStale[1] = true;
        c.look = l.look;
        ++rebuilds;
        ++stamp;
        c.hasBounds = false;
        Box drawn;
        bool any = false;
        for (std::uint32_t slot : c.members) {
            Object& object = *entries[slot].object;
            const Box box = object.bounds();
            c.bounds = c.hasBounds ? Union(c.bounds, box) : box;
            c.hasBounds = true;
            if (object.flags & Object::Selected) continue;
            drawn = any ? Union(drawn, box) : box;
            any = true;
        }
        drawingSlot(c.drawing);
        if (!any || recorder == nullptr) {
            c.drawing->clear();
            return;
        }
        const double3 origin = drawn.center;
        DrawList* viewList = beginRecording(renderer, origin);
        c.reach = 0.0f;
        const auto styled = [&](Object& object, const ObjectDrawStyle& style, auto&& draw) {
            renderer.beginObjectStyle(&object, style, nullptr);
            noteReach(c, object, renderer);
            draw();
            renderer.endObjectStyle();
        };
        const auto each = [&](auto&& visit) {
            for (std::uint32_t slot : c.members) {
                Object& object = *entries[slot].object;
                if ((object.flags & Object::Selected) == 0) visit(slot, object);
            }
        };
        each([&](std::uint32_t, Object& object) {
            Plan::Shape* shape = object.asShape();
            if (shape == nullptr) return;
            ObjectDrawStyle style;
            style.fill = !editing;
            style.unused1 = 1;
            style.points = editing;
            // The fill's alpha is the instances' opacity: Alt changes it without a redraw.
            style.fillAlpha = 1.0f;
            styled(object, style, [&] { renderer.drawShape(*shape, style, nullptr); });
        });
        each([&](std::uint32_t slot, Object& object) {
            Plan::GraphEdge* edge = object.asGraphEdge();
            if (edge == nullptr) return;
            ObjectDrawStyle style;
            style.unused1 = 1;
            style.points = 1;
            style.direction = 2; // the arrow turns with the view: drawn over it each frame
            styled(object, style, [&] { renderer.drawGraphEdge(*edge, style, nullptr); });
            if ((edge->flags &
                 (Object::EdgeSecondWeightNegative | Object::EdgeFirstWeightNegative)) != 0)
                c.arrows.push_back(slot);
        });
        each([&](std::uint32_t slot, Object& object) {
            Plan::GraphNode* node = object.asGraphNode();
            if (node == nullptr) return;
            ObjectDrawStyle style;
            styled(object, style, [&] { renderer.drawGraphNode(*node, style, nullptr); });
            GraphNodeItem* item = object.item != nullptr ? object.item->asGraphNodeItem() : nullptr;
            if (item != nullptr && !item->joints.empty()) c.joints.push_back(slot);
        });
        each([&](std::uint32_t, Object& object) {
            Plan::Label* label = object.asLabel();
            if (label == nullptr) return;
            ObjectDrawStyle style;
            style.target = nullptr;
            styled(object, style, [&] { renderer.drawLabel(*label, style, nullptr); });
        });
        if (!c.arrows.empty() || !c.joints.empty()) ++l.extras;
        endRecording(renderer, viewList, *c.drawing, origin, drawn);
    }

    /// The picture of the view: taken again when what it shows changed while the camera rests
    /// or once the camera has rested long enough, moved with the camera meanwhile. A change of
    /// the kept drawings that leaves the picture's own as they were (an object out of its view,
    /// a selected one deleted) takes no picture.
    void showPicture(const Plan::PlanView& view, ViewRecord& record, PlanRenderer& renderer,
                     bool moved, std::chrono::steady_clock::time_point now) {
        if (!record.picture) {
            record.picture = std::make_unique<ViewImage>(plan->getContext());
            record.picture->setMargin(kPictureMargin);
        }
        ViewImage& picture = *record.picture;
        const bool resting = now - record.moved >= std::chrono::duration<double>(kRestSeconds);
        const bool cameraAsTaken = picture.takenClipFromWorld() == view.viewProjection;
        const bool first = !picture.drawn() && !picture.renderPending();
        // A hand that holds the view still in the middle of a drag has not let go of it yet: the
        // moved picture is taken again once the button is up.
        const bool held = ButtonsHeld(*view.screen);
        const bool changed = record.pictured != keptVersion || record.partsAlpha != fillAlpha;
        const bool retake = first || (resting && (changed || (!cameraAsTaken && !held)));
        bool taken = false;
        if (retake && view.screen->getViewportWidth() >= 1.0f &&
            view.screen->getViewportHeight() >= 1.0f) {
            record.pictured = keptVersion;
            const bool same =
                    !first && record.partsAlpha == fillAlpha && picture.sameAsTaken(*view.screen);
            if (same) collectPicture(view, picture.pictureClipFromWorld(), renderer);
            if (same && pictureParts == record.parts) {
                ++unchangedPictures;
            } else if (same && retakeChanged(view, picture, record.parts)) {
                ++partPictures;
                taken = true;
            } else if (picture.take(*view.screen)) {
                ++pictureCount;
                collectPicture(view, picture.pictureClipFromWorld(), renderer);
                picture.setContent(pictureContent);
                taken = true;
            }
            record.parts = pictureParts;
            record.partsAlpha = fillAlpha;
        }
        // The world origin may have moved while the view was not drawn (another view went far):
        // the picture's points are relative to the origin it was placed at.
        if (taken || moved || !record.placed || record.list != view.drawList ||
            !picture.placedAtOrigin()) {
            double height = 0.0;
            for (const LayerCache* l : active) {
                if (l->shown && std::isfinite(l->elevation)) {
                    height = l->elevation;
                    break;
                }
            }
            picture.place(*view.screen, height);
            ++placings;
            record.placed = true;
            ++pictureStamp;
            if (record.list != nullptr && record.list != view.drawList)
                record.list->setKeptContent({}, 0);
            record.list = view.drawList;
            const utils::Entity shown = picture.entity();
            view.drawList->setKeptContent({&shown, shown.isNull() ? 0u : 1u}, pictureStamp);
            view.drawList->setPriority(kCanvasPriority);
        }
    }

    /// Draws again only the picture's rectangle that the changed drawings cover (their chunks'
    /// boxes before and after, grown by how far they reach), with every drawing of the picture
    /// that meets it: false, nothing taken, when the reach of a drawing of the picture is unknown
    /// (text, symbols: what they draw into the rectangle is not known) or the rectangle is most
    /// of the picture. `pictureParts` holds the picture's drawings now,
    /// `before` those it showed.
    bool retakeChanged(const Plan::PlanView& view, ViewImage& picture,
                       const std::vector<PicturePart>& before) {
        const double pictureArea = double(picture.pictureWidth()) * picture.pictureHeight();
        if (!(pictureArea > 0.0)) return false;
        bool any = false;
        ViewImage::Part part;
        std::int32_t right = 0, top = 0;
        const auto add = [&](const PicturePart& changed) {
            if (changed.reach < 0.0f) return false;
            const ViewImage::Part p = picture.partOf(changed.box.center, changed.box.halfExtent,
                                                     int(std::ceil(changed.reach)));
            if (p.width <= 0 || p.height <= 0) return true; // drawn nowhere in the picture
            if (!any) {
                part = p;
                right = p.left + p.width;
                top = p.bottom + p.height;
                any = true;
            } else {
                part.left = std::min(part.left, p.left);
                part.bottom = std::min(part.bottom, p.bottom);
                right = std::max(right, p.left + p.width);
                top = std::max(top, p.bottom + p.height);
            }
            return true;
        };
        // The drawings in one list and not the other (both sorted by version).
        auto a = before.begin();
        auto b = pictureParts.begin();
        while (a != before.end() || b != pictureParts.end()) {
            if (b == pictureParts.end() || (a != before.end() && a->version < b->version)) {
                if (!add(*a++)) return false;
            } else if (a == before.end() || b->version < a->version) {
                if (!add(*b++)) return false;
            } else {
                ++a;
                ++b;
            }
        }
        if (!any) return false;
        const std::int32_t left = std::max(part.left, 0);
        const std::int32_t bottom = std::max(part.bottom, 0);
        right = std::min(right, std::int32_t(picture.pictureWidth()));
        top = std::min(top, std::int32_t(picture.pictureHeight()));
        // Outside the picture: nothing it shows changed (it holds the drawings as they are now).
        if (right <= left || top <= bottom) {
            picture.setContent(pictureContent);
            return true;
        }
        if (double(right - left) * double(top - bottom) > kMostOfPicture * pictureArea)
            return false;
        // What the drawings around it draw there: each reaches at most this far past its box.
        float reach = 0.0f;
        for (const PicturePart& shown : pictureParts) {
            if (shown.reach < 0.0f) return false;
            reach = std::max(reach, shown.reach);
        }
        picture.setContent(pictureContent);
        return picture.retakePart(*view.screen, {left, bottom, right - left, top - bottom},
                                  int(std::ceil(reach)));
    }

    /// The drawings a view's picture shows: per chunk of the shown layers in the picture's
    /// frustum, the detail its size on that screen calls for.
    void collectPicture(const Plan::PlanView& view, const mat4& pictureClipFromWorld,
                        PlanRenderer& renderer) {
        pictureContent.clear();
        pictureParts.clear();
        picturedCoarse = 0;
        Frustum frustum;
        frustum.setFromMatrix(pictureClipFromWorld);
        const double width = view.screen->getViewportWidth();
        const double height = view.screen->getViewportHeight();
        for (LayerCache* l : active) {
            if (!l->shown) continue;
            for (Chunk& c : l->chunks) {
                if (!c.drawing || c.drawing->empty() || c.look != l->look || !c.hasBounds) continue;
                if (Classify(c.bounds, frustum.planes) == 0) continue;
                const double across = PlanDrawingCache::pixelsAcross(
                        c.bounds.center, c.bounds.halfExtent, view.viewProjection, width, height);
                KeptDrawing* drawing = nullptr;
                switch (PlanDrawingCache::detailFor(across)) {
                case ChunkDetail::None: break;
                case ChunkDetail::Box: drawing = &drawCoarse(c, 0, renderer); break;
                case ChunkDetail::Outline: drawing = &drawCoarse(c, 1, renderer); break;
                case ChunkDetail::Full: drawing = c.drawing.get(); break;
                }
                if (drawing != nullptr && !drawing->empty()) {
                    pictureContent.push_back(drawing->entity());
                    pictureParts.push_back({drawing->version(), c.bounds, c.reach});
                    if (drawing != c.drawing.get()) ++picturedCoarse;
                }
            }
        }
        std::sort(pictureParts.begin(), pictureParts.end());
    }

    void clearAll(bool objectsAlive) {
        for (std::uint32_t slot = 1; slot < entries.size(); ++slot) {
            if (entries[slot].layer != nullptr) releaseEntry(slot, objectsAlive);
        }
        entries.assign(1, Entry{});
        freeSlots.clear();
        dirty.clear();
        for (auto& [layer, cache] : layers) dropDrawings(*cache);
        layers.clear();
        caches.clear();
        active.clear();
        dueLayers.clear();
        walkKnown = false;
        selection.clear();
        selectedSlots.clear();
        selectionStale = true;
        logKnown = false;
        kept.clear();
        Context& context = plan->getContext();
        for (auto& [screen, view] : views) {
            // A canvas that ended before the plan needs nothing.
            if (view.list != nullptr && context.isAlive(view.list))
                view.list->setKeptContent({}, 0);
            // The picture lets go of the drawings before they end.
            if (view.picture) view.picture->setContent({});
        }
        views.clear();
        ++stamp;
        ++structure;
    }
};

PlanDrawingCache::PlanDrawingCache(Plan::Plan& plan, DocumentContext& document)
    : mImpl(std::make_unique<Impl>()) {
    mImpl->plan = &plan;
    mImpl->document = &document;
    mImpl->recorder = DrawList::create(plan.getContext());
    Object::setChangeListener(&Impl::OnChanged, mImpl.get());
}

PlanDrawingCache::~PlanDrawingCache() {
    if (Object::changeListenerUser() == mImpl.get()) Object::setChangeListener(nullptr, nullptr);
    Context& context = mImpl->plan->getContext();
    mImpl->clearAll(false);
    mImpl->spareDrawings.clear();
    if (mImpl->recorder != nullptr && context.isAlive(mImpl->recorder))
        context.destroy(mImpl->recorder);
}

void PlanDrawingCache::reset() {
    mImpl->clearAll(true);
    mImpl->project = nullptr;
}

void PlanDrawingCache::withdraw() {
    Context& context = mImpl->plan->getContext();
    for (auto it = mImpl->views.begin(); it != mImpl->views.end(); ++it) {
        ViewRecord& view = it.value();
        if (view.list != nullptr && (view.handed != 0 || view.placed) &&
            context.isAlive(view.list)) {
            view.list->setKeptContent({}, 0);
        }
        view.handed = 0;
        view.placed = false;
    }
}

void PlanDrawingCache::update(const std::vector<Plan::PlanView>& frameViews, PlanRenderer& renderer,
                              float fillAlpha) {
    Impl& d = *mImpl;
    Project* project = d.document->GetCurrentProject();
    if (project != d.project) {
        d.clearAll(false);
        d.project = project;
    }
    if (project == nullptr) return;
    if (!frameViews.empty()) {
        d.scale = frameViews.front().screen != nullptr ? frameViews.front().screen->getScreenScale()
                                                       : 1.0f;
    }
    const bool editing = d.document->CurrentMode() == InteractionMode::ShapeEditing;

    d.takeLayers(renderer);
    d.takeContentLog();
    d.scrubSlice();
    // Dirty objects of active layers are refreshed; those of layers away from the views wait.
    std::vector<std::uint32_t> waiting;
    std::vector<std::uint32_t> queue;
    while (!d.dirty.empty()) {
        queue.swap(d.dirty);
        for (std::uint32_t slot : queue) {
            Entry& e = d.entries[slot];
            if (e.layer == nullptr || !e.dirty) continue;
            if (!e.layer->active) {
                waiting.push_back(slot);
                continue;
            }
            d.refresh(slot);
            d.checkChunking(*e.layer);
            ++d.structure;
        }
        queue.clear();
    }
    d.dirty = std::move(waiting);
    // Only the layers that wait for a cut or a drawing are looked at from here on.
    for (std::size_t i = 0; i < d.dueLayers.size(); ++i) {
        LayerCache* l = d.dueLayers[i];
        if (l->active && l->rechunk) {
            d.chunkLayer(*l);
            ++d.structure;
        }
    }
    d.takeSelection();

    // The fills' alpha is their instances' opacity: a change needs no drawing again.
    if (fillAlpha != d.fillAlpha) {
        d.fillAlpha = fillAlpha;
        for (auto& [layer, cache] : d.layers) {
            for (Chunk& c : cache->chunks) {
                for (auto* drawing : {c.drawing.get(), c.coarse[0].get(), c.coarse[1].get()}) {
                    if (drawing != nullptr) drawing->setOpacity("canvas_triangle", fillAlpha);
                }
            }
        }
    }
    // The chunks that changed and are in a view are drawn again; the others when they come in.
    std::vector<LayerCache*> due;
    due.swap(d.dueLayers);
    for (LayerCache* l : due) l->due = false;
    for (LayerCache* l : due) {
        if (l->active && l->shown && l->pending) {
            bool waiting = false;
            for (Chunk& c : l->chunks) {
                if (!c.stale && c.look == l->look) continue;
                if (d.inSomeView(c, frameViews)) {
                    d.drawChunk(*l, c, renderer, editing);
                } else {
                    waiting = true;
                }
            }
            l->pending = waiting;
        }
        // Layers away from the views keep waiting, as do chunks out of every view.
        if (l->pending || l->rechunk) d.queue(*l);
    }

    // The world origin moved (the camera went far): the drawings are placed again (the views'
    // pictures when they are shown next).
    if (const double3& origin = d.plan->getContext().getWorldOrigin(); origin != d.worldOrigin) {
        d.worldOrigin = origin;
        for (LayerCache* l : d.active) {
            for (Chunk& c : l->chunks) {
                for (auto* drawing : {c.drawing.get(), c.coarse[0].get(), c.coarse[1].get()}) {
                    if (drawing != nullptr) drawing->place();
                }
            }
        }
    }

    // Every view's canvas shows the kept drawings of the shown layers.
    if (d.stamp != d.keptStamp || d.structure != d.keptStructure) {
        d.keptStamp = d.stamp;
        d.keptStructure = d.structure;
        ++d.keptVersion;
        d.kept.clear();
        for (LayerCache* l : d.active) {
            if (!l->shown) continue;
            for (Chunk& c : l->chunks) {
                if (c.drawing && !c.drawing->empty() && c.look == l->look)
                    d.kept.push_back(c.drawing->entity());
            }
        }
    }
    const std::uint32_t handed = d.keptVersion;
    bool viewsMoved = false;
    const auto now = std::chrono::steady_clock::now();
    for (const Plan::PlanView& view : frameViews) {
        ViewRecord& record = d.views[view.screen];
        const bool moved = std::memcmp(record.planes, view.planes, sizeof record.planes) != 0;
        if (moved) {
            std::memcpy(record.planes, view.planes, sizeof record.planes);
            viewsMoved = true;
            record.moved = now;
        }
        if (d.pictures && view.screen != nullptr) {
            d.showPicture(view, record, renderer, moved, now);
            continue;
        }
        if (record.picture) {
            record.picture.reset();
            record.handed = 0;
        }
        if (record.list != view.drawList || record.handed != handed) {
            if (record.list != nullptr && record.list != view.drawList)
                record.list->setKeptContent({}, 0);
            record.list = view.drawList;
            record.handed = handed;
            view.drawList->setKeptContent(d.kept, handed);
            view.drawList->setPriority(kCanvasPriority);
        }
    }
    if (viewsMoved || d.structure != d.listed) {
        d.listed = d.structure;
        d.plan->markObjectSetsStale();
    }
}

void PlanDrawingCache::collectView(Screen* screen, Plan::ObjectSet& out) {
    Impl& d = *mImpl;
    auto found = d.views.find(screen);
    if (found == d.views.end() || d.project == nullptr) return;
    const double4* planes = found->second.planes;
    std::vector<std::uint8_t> classes;
    for (LayerCache* l : d.active) {
        if (!l->shown) continue;
        classes.assign(l->chunks.size(), 0);
        for (std::size_t i = 0; i < l->chunks.size(); ++i) {
            const Chunk& c = l->chunks[i];
            classes[i] = c.hasBounds ? static_cast<std::uint8_t>(Classify(c.bounds, planes)) : 0;
        }
        for (std::uint32_t slot : l->slots) {
            if (slot == 0) continue;
            Entry& e = d.entries[slot];
            const int kind = e.chunk == kNoChunk ? 2 : classes[e.chunk];
            // Objects changed since the last update may have left their chunk's bounds.
            if (kind == 1 && !e.dirty) {
                out.append(e.object);
            } else if ((kind == 2 || e.dirty) && e.object->intersectsFrustum(planes)) {
                out.append(e.object);
            }
        }
    }
}

const std::vector<Object*>& PlanDrawingCache::selection() const { return mImpl->selection; }

void PlanDrawingCache::viewExtras(const Plan::PlanView& view, std::vector<Plan::GraphEdge*>& arrows,
                                  std::vector<Plan::GraphNode*>& jointNodes) {
    Impl& d = *mImpl;
    for (LayerCache* l : d.active) {
        if (!l->shown || l->extras == 0) continue;
        for (const Chunk& c : l->chunks) {
            if ((c.arrows.empty() && c.joints.empty()) || !c.hasBounds ||
                Classify(c.bounds, view.planes) == 0)
                continue;
            for (std::uint32_t slot : c.arrows) {
                Object* object = d.entries[slot].object;
                if (object != nullptr && (object->flags & Object::Selected) == 0)
                    arrows.push_back(object->asGraphEdge());
            }
            for (std::uint32_t slot : c.joints) {
                Object* object = d.entries[slot].object;
                if (object != nullptr && (object->flags & Object::Selected) == 0)
                    jointNodes.push_back(object->asGraphNode());
            }
        }
    }
}

PlanDrawingCache::ObjectState PlanDrawingCache::stateOf(const Plan::Object* object) const {
    ObjectState state;
    Entry* e = mImpl->entryOf(object);
    if (e == nullptr || !e->layer->active) return state;
    state.indexed = true;
    if (e->chunk == kNoChunk) return state;
    const Chunk& c = e->layer->chunks[e->chunk];
    state.neighbours = c.members.size();
    const bool current = !c.stale && c.look == e->layer->look && c.drawing != nullptr;
    state.inDrawing = current && !e->selected && (object->flags & Object::Selected) == 0;
    state.drawing = current ? c.drawing->contentHash() : 0;
    return state;
}

void PlanDrawingCache::setPictures(bool on) { mImpl->pictures = on; }

bool PlanDrawingCache::pictures() const noexcept { return mImpl->pictures; }

PlanDrawingCache::ChunkDetail PlanDrawingCache::detailFor(double pixelsAcross) {
    if (std::isnan(pixelsAcross)) return ChunkDetail::Full;
    if (pixelsAcross < 1.0) return ChunkDetail::None;
    if (pixelsAcross < 12.0) return ChunkDetail::Box;
    if (pixelsAcross < 48.0) return ChunkDetail::Outline;
    return ChunkDetail::Full;
}

double PlanDrawingCache::pixelsAcross(const double3& center, const double3& halfExtent,
                                      const mat4& clipFromWorld, double width, double height) {
    double lo[2] = {std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[2] = {-lo[0], -lo[1]};
    for (int corner = 0; corner < 8; ++corner) {
        const double3 p = center + double3((corner & 1) ? halfExtent.x : -halfExtent.x,
                                           (corner & 2) ? halfExtent.y : -halfExtent.y,
                                           (corner & 4) ? halfExtent.z : -halfExtent.z);
        const double4 clip = clipFromWorld * double4(p, 1.0);
        if (!(clip.w > 0.0)) return std::numeric_limits<double>::infinity();
        const double x = clip.x / clip.w * 0.5 * width;
        const double y = clip.y / clip.w * 0.5 * height;
        lo[0] = std::min(lo[0], x);
        hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], y);
        hi[1] = std::max(hi[1], y);
    }
    return std::max(hi[0] - lo[0], hi[1] - lo[1]);
}

PlanDrawingCache::Counts PlanDrawingCache::counts() const {
    const Impl& d = *mImpl;
    Counts counts;
    counts.pictures = d.pictureCount;
    counts.placings = d.placings;
    counts.unchangedPictures = d.unchangedPictures;
    counts.pictured = d.pictureContent.size();
    counts.partPictures = d.partPictures;
    counts.picturedCoarse = d.picturedCoarse;
    counts.rebuilds = d.rebuilds;
    counts.renderables = d.kept.size();
    counts.layersLooked = d.layersLooked;
    for (const LayerCache* l : d.active) {
        for (std::uint32_t slot : l->slots) counts.objects += slot != 0 ? 1 : 0;
        counts.chunks += l->chunks.size();
        for (const Chunk& c : l->chunks) {
            if (c.drawing && !c.drawing->empty() && !c.stale && c.look == l->look) {
                ++counts.drawn;
                counts.primitives += c.drawing->primitiveCount();
                for (std::uint32_t slot : c.members) {
                    const Object* object = d.entries[slot].object;
                    if (object != nullptr && (object->flags & Object::Selected) == 0)
                        ++counts.drawnObjects;
                }
            }
        }
    }
    return counts;
}

} // namespace Tarn::Studio::IntegrationUI
