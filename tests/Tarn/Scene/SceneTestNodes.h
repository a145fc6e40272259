/*
 * Gives each node a chosen number of real Filament entities, made in the constructor and released
 * in the destructor, and offers them through the content getters. Calls are recorded in public
 * members, so a test can run a pass and then compare counts.
 */
#pragma once

// Small nodes for the scene tests: a node that shows renderables of its own and counts the
// calls the scene machinery makes on it.

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <utils/EntityManager.h>

#include <string>
#include <vector>

namespace TarnTest {

class CountingNode : public Tarn::Node {
public:
    /// renderables: how many (empty) renderables the node shows.
    CountingNode(Tarn::Context& context, int renderables = 1,
                 std::uint8_t typeId = Tarn::ENGINE_TYPE_NODE,
                 std::vector<std::string>* prepareLog = nullptr, std::string name = {})
        : Node(context, typeId), mPrepareLog(prepareLog), mLabel(std::move(name)) {
        filament::Engine& engine = *context.getEngine();
        for (int i = 0; i < renderables; ++i) {
            const utils::Entity entity = utils::EntityManager::get().create();
            // Zero primitives leave nothing to draw, yet the entity still has a renderable
            // component. The second vector is the half extent, so bounds read back as 1 per axis.
            filament::RenderableManager::Builder(0)
                    .boundingBox({{0, 0, 0}, {1, 1, 1}})
                    .build(engine, entity);
            mContent.push_back(entity);
        }
    }
    ~CountingNode() override {
        for (const utils::Entity entity : mContent) {
            // The component goes before its entity id, and the context must still be alive to
            // supply the manager.
            getContext().getRenderableManager()->destroy(entity);
            utils::EntityManager::get().destroy(entity);
        }
    }

    const utils::Entity* getContent() const override {
        return mContent.empty() ? nullptr : mContent.data();
    }
    std::size_t getContentCount() const override { return mContent.size(); }
    void update(float, Tarn::SceneVisitor&) override { ++updates; }
    void prepare() override {
        ++prepares;
        // The log is borrowed, so it must outlive these calls; labels land in call order.
        if (mPrepareLog) mPrepareLog->push_back(mLabel);
    }

    int updates = 0;
    int prepares = 0;
    std::vector<utils::Entity> mContent;

private:
    std::vector<std::string>* mPrepareLog;
    std::string mLabel;
};

} // namespace TarnTest
