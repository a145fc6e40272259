// Picking per pointer move (through the plan's ground-plane grid) and the CPU time of one drawn
// frame of the plan node, in a plan of 100,000 objects: 50,000 small polygons, 25,000 route
// nodes and 25,000 route edges spread over 2,000 x 2,000 units.
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/DelegatorImpl.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/ObjectGrid.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/RendererImpl.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Scene/Screen.h"

using namespace Tarn::Plan;
using filament::math::double3;
using filament::math::mat4;

namespace {

// Builds one pseudo-random plan and times two uses of it. Both cases take their objects from
// Objects(), which makes them on the first call and keeps them until the process ends, so they
// measure the same plan. The picking case turns a random pixel into a ray, finds its ground point,
// asks an ObjectGrid for the objects near it and tests those until one is hit. The drawing case
// gives a Plan a delegator that sends what passes the frustum test to the renderer. Setup runs
// before each timed loop and the counters are filled in after it.
constexpr int kShapes = 50000;
constexpr int kNodes = 25000;
constexpr double kExtent = 2000.0;
constexpr double kWidth = 1280.0, kHeight = 800.0;

struct PlanObjects {
    std::vector<std::unique_ptr<Shape>> shapes;
    // Edges hold plain pointers to nodes. Members are destroyed in reverse order, so with nodes
    // declared before edges the edges go first.
    std::vector<std::unique_ptr<GraphNode>> nodes;
    std::vector<std::unique_ptr<GraphEdge>> edges;
    std::vector<Object*> all;

    PlanObjects() {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> place(0.0, kExtent);
        for (int i = 0; i < kShapes; ++i) {
            auto shape = std::make_unique<Shape>();
            // z is negated, so the plan lies in x 0 to 2000 and z -2000 to 0; Model() centres on
            // (1000, 0, -1000) to match.
            const double x = place(random), z = -place(random);
            shape->data.vertices = {{x, 0, z}, {x + 2, 0, z}, {x + 2, 0, z - 2}, {x, 0, z - 2}};
            shape->flags |= Object::Changed;
            shape->update();
            // The plain pointer is taken before the move, which leaves shape null. The object
            // itself stays put on the heap when the vectors grow.
            all.push_back(shape.get());
            shapes.push_back(std::move(shape));
        }
        for (int i = 0; i < kNodes; ++i) {
            auto node = std::make_unique<GraphNode>();
            node->point = double3(place(random), 0, -place(random));
            all.push_back(node.get());
            nodes.push_back(std::move(node));
        }
        for (int i = 0; i < kNodes; ++i) {
            auto edge = std::make_unique<GraphEdge>();
            edge->from = nodes[size_t(i)].get();
            // Fallback target, kept when none of the next 49 nodes lies within 60 units; for i =
            // 24999 it is 174994 % 25000 = 24994. It never equals i, because 6 * i + 1 is odd and
            // kNodes is even.
            edge->to = nodes[size_t((i * 7 + 1) % kNodes)].get();
            // Short edges: to the next node that lies close by.
            for (int k = 1; k < 50; ++k) {
                GraphNode* other = nodes[size_t((i + k) % kNodes)].get();
                if (length(other->point - edge->from->point) < 60.0) {
                    edge->to = other;
                    break;
                }
            }
            edge->update();
            all.push_back(edge.get());
            edges.push_back(std::move(edge));
        }
    }
};

PlanObjects& Objects() {
    static PlanObjects objects;
    return objects;
}

mat4 Projection(double halfWidth) {
    const double n = 0.1, f = 10000.0;
    const double r = halfWidth, t = halfWidth * kHeight / kWidth;
    mat4 m(0.0);
    m[0][0] = n / r;
    m[1][1] = n / t;
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1;
    m[3][2] = -2 * f * n / (f - n);
    return m;
}

// A camera above the plan's middle looking down; at the ground the view is `width` units wide.
mat4 Model(double height) {
    // The up vector is -z because the camera looks straight down, where +y would be parallel to
    // the view direction and give no orientation.
    const double3 centre(kExtent / 2, 0, -kExtent / 2);
    return mat4::lookAt(centre + double3(0, height, 0), centre, double3(0, 0, -1));
}

void BM_PlanPickPerPointerMove(benchmark::State& state) {
    PlanObjects& objects = Objects();
    ObjectGrid grid;
    grid.build(objects.all, 4.0);
    // A street-level view: 200 units across the screen.
    const double height = 100.0;
    const mat4 model = Model(height);
    const mat4 projection = Projection(0.1); // 0.1 at n = 0.1: 45 degrees to each side
    Tarn::ScreenProjectionState pointer;
    Tarn::updateViewState(pointer.doubleRay.viewState, inverse(model), projection,
                          Tarn::ClipToScreenMatrix(0, 0, float(kWidth), float(kHeight)), model,
                          inverse(projection),
                          Tarn::ScreenToClipMatrix(0, 0, float(kWidth), float(kHeight)));
    pointer.doubleRay.toFloat(pointer.floatRay, true);
    // At 45 degrees to each side, half the ground width equals the height: 200 / 1280 = 0.15625
    // units per pixel, so 8 pixels are 1.25 units. This must change along with the projection or
    // the height.
    const double unitsPerPixel = 2.0 * height / kWidth;
    const float tolerance = 8.0f;

    std::mt19937 random(7);
    std::uniform_real_distribution<double> px(0.0, kWidth), py(0.0, kHeight);
    std::vector<Object*> candidates;
    size_t hits = 0, tested = 0;
    for (auto _ : state) {
        pointer.setPoint(px(random), py(random));
        // Where the pick ray meets the ground.
        const auto& ray = pointer.doubleRay.world;
        // Solves for height zero along the ray: from y = 100 to y = -300, t is 0.25. The divisor
        // cannot be zero, as no ray in this view is level with the ground.
        const double t = ray.start.y / (ray.start.y - ray.end.y);
        const double3 ground = ray.start + t * (ray.end - ray.start);
        // Clearing keeps the vector's capacity, so later moves can reuse its storage.
        candidates.clear();
        grid.query(ground.x, ground.z, tolerance * unitsPerPixel, candidates);
        // Counts what the grid returned, which can be more than the objects tested below, since
        // that loop stops at the first hit.
        tested += candidates.size();
        Object* picked = nullptr;
        // The topmost (last entered) object first.
        for (auto it = candidates.rbegin(); it != candidates.rend() && !picked; ++it) {
            Object* object = *it;
            // A result of zero or more is a hit. The edge test runs only if the vertex test
            // misses, and the body test only if both miss.
            if (object->pickVertex(&pointer, tolerance, nullptr, 0, 1 << 30) >= 0 ||
                object->pickEdge(&pointer, tolerance, nullptr, 0, 1 << 30) >= 0 ||
                object->pickBody(&pointer, tolerance, nullptr, 0, 1 << 30) >= 0) {
                picked = object;
            }
        }
        hits += picked ? 1 : 0;
        benchmark::DoNotOptimize(picked);
    }
    state.counters["objects"] = double(objects.all.size());
    state.counters["candidates/move"] = double(tested) / double(state.iterations());
    state.counters["hit rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PlanPickPerPointerMove)->Unit(benchmark::kMicrosecond);

// Draws every object of the screen's set that lies in the view.
class DrawAllDelegator : public DelegatorImpl {
public:
    using DelegatorImpl::DelegatorImpl;
    void drawView(const PlanView& view) override {
        Renderer& r = *renderer();
        ObjectDrawStyle style;
        // Restarted for each view, so the counter read after the timed loop is that of the last
        // view drawn.
        drawn = 0;
        for (Object* object : Objects().all) {
            if (!object->intersectsFrustum(view.planes)) continue;
            ++drawn;
            if (Shape* shape = object->asShape()) {
                ObjectDrawStyle fill;
                fill.fill = 1;
                fill.fillAlpha = 0.5f;
                r.drawShape(*shape, fill, nullptr);
            } else if (GraphNode* node = object->asGraphNode()) {
                r.drawGraphNode(*node, style, nullptr);
            } else if (GraphEdge* edge = object->asGraphEdge()) {
                ObjectDrawStyle directed;
                directed.direction = 0;
                r.drawGraphEdge(*edge, directed, nullptr);
            }
        }
    }
    size_t drawn = 0;
};

void BM_PlanDrawFrame(benchmark::State& state) {
    // Builds the objects now; otherwise the first drawView() would do it inside the timed loop.
    Objects();
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    auto* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, float(kWidth), float(kHeight));
    // The whole plan in view.
    screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1 * kHeight / kWidth,
                                       0.1 * kHeight / kWidth, 0.1, 10000.0);
    // From 1200 units up the view covers 2400 units of ground along x and 2400 * 800 / 1280 = 1500
    // along z.
    screen->getCamera()->setModelMatrix(Model(1200.0));
    Tarn::DrawList* list = screen->getScene()->getCanvas();
    Tarn::SceneVisitor visitor(context);
    visitor.begin(*screen);
    Plan* plan = Plan::create(context);
    auto owned = std::make_unique<DrawAllDelegator>(*plan);
    // Taken before ownership moves to the plan, so that the drawn count can still be read at the
    // end.
    DrawAllDelegator& delegator = *owned;
    plan->setDelegator(std::move(owned));
    plan->setRenderer(std::make_unique<RendererImpl>(*plan));
    plan->registerScreen(screen);
    for (auto _ : state) {
        // The list is reset at the start of a frame rather than the end, so primitiveCount() after
        // the loop describes the last frame.
        list->reset();
        list->update(0.0f, visitor);
        plan->draw();
        plan->reset();
    }
    state.counters["drawn"] = double(delegator.drawn);
    state.counters["primitives"] = double(list->primitiveCount());
}
BENCHMARK(BM_PlanDrawFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
