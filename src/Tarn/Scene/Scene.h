#pragma once

#include "Tarn/Scene/SceneWalk.h"

#include <utils/Entity.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace filament {
class Scene;
} // namespace filament

namespace Tarn {

class Context;
class DrawList;
class IBL;
class Node;
class Screen;
class ShadowPlane;
class Skybox;
struct LightEntity;
struct SceneVisitor;

/**
 * The scene holder of a screen: the Filament scene the screen's view draws, the root node of
 * the screen's tree, its skybox, image-based light, light and shadow plane, a canvas for
 * immediate drawing and the visitor that walks the tree. Screens of one group share the root.
 *
 * Once per frame and screen, update() walks the tree, prepares each visible node once per frame,
 * refills the Filament scene with exactly the entities the visible nodes contribute and
 * computes a change stamp: unchanged content and view keep the stamp from frame to frame, any
 * change alters it. The stamp chains the view cache, then for each visible node (in the order of
 * preparation, each taken right after its own preparation) its world revision and content hash,
 * then the canvases and the sky colour. Nodes destroyed during the update stay out of it.
 *
 * The skybox, image-based light, light and shadow plane are not owned; clear them here before
 * destroying them. Main thread only.
 */
class Scene {
public:
    /// root may be null: the holder then makes (and owns) a root node of its own.
    Scene(Context& context, Node* root);
    ~Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// The per-frame update for a screen.
    void update(Screen& screen);

    void setSkybox(Skybox* skybox);
    void setIBL(IBL* ibl);
    void setLight(LightEntity* light);
    void setShadowPlane(ShadowPlane* plane);
    /// Bits 24-31 of the visitor's mask become (values & select) | (old & ~select).
    void setVisibleLayers(std::uint8_t values, std::uint8_t select);
    std::uint8_t getVisibleLayers() const;
    /// Removes every entity from the Filament scene; the holder's fields stay.
    void clear();

    Context& getContext() const noexcept { return *mContext; }
    Node* getRoot() const noexcept { return mRoot; }
    Skybox* getSkybox() const noexcept { return mSkybox; }
    IBL* getIBL() const noexcept { return mIBL; }
    LightEntity* getLight() const noexcept { return mLight; }
    ShadowPlane* getShadowPlane() const noexcept { return mShadowPlane; }
    DrawList* getCanvas() const noexcept { return mCanvas; }
    SceneVisitor& getVisitor() const noexcept { return *mVisitor; }
    /// The walk of the tree that update runs.
    const SceneWalk& getWalk() const noexcept { return mWalk; }
    filament::Scene* getFilamentScene() const noexcept { return mScene; }
    std::uint32_t getChangeStamp() const noexcept { return mChangeStamp; }

private:
    Context* mContext;
    Node* mRoot = nullptr;               // an engine object; owned when mOwnsRoot
    Skybox* mSkybox = nullptr;           // not owned
    IBL* mIBL = nullptr;                 // not owned
    LightEntity* mLight = nullptr;       // not owned
    ShadowPlane* mShadowPlane = nullptr; // not owned
    DrawList* mCanvas = nullptr;         // an engine object made for this holder
    std::unique_ptr<SceneVisitor> mVisitor;
    SceneWalk mWalk;
    filament::Scene* mScene = nullptr; // owned
    std::uint32_t mChangeStamp = 0;
    bool mOwnsRoot = false;
    // Every entity this holder put into the Filament scene, so that it can take them out again.
    std::vector<utils::Entity> mSceneEntities;
    std::vector<utils::Entity> mNextEntities; // reused by update
};

} // namespace Tarn
