#pragma once

#include "Tarn/Studio/IntegrationUI/Document/Statable.h"

namespace Tarn {
class DrawList;
struct SceneVisitor;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * Extension data that a feature pack attaches to an Identifiable (project, stage, layer, item).
 *
 * An appendix has the state words, the owning project and a liveness record, but no id, UUID
 * or name. Its host holds it in its appendix list and deletes it when the host is destroyed.
 * The host is set at construction or once when the appendix is attached, and never changes.
 */
class Appendix : public Statable {
public:
    explicit Appendix(Identifiable* host = nullptr) : mHost(host) {}

    TARN_DOCUMENT_TYPE(Appendix)

    Appendix* asAppendix() override { return this; }
    const Appendix* asAppendix() const override { return this; }
    bool isAppendix() const override { return true; }

    /// Called by the owner that drives the appendix, in the frames its host is visited: when the
    /// host or the appendix itself has work (a pending bit set on either asks for the visit), or
    /// in every frame while `watchesOthers` says so.
    virtual void update() {}
    /**
     * Whether the appendix watches objects other than itself and its host (a set reference, a
     * reply still awaited) and must therefore be updated in every frame to see them change.
     * Base: false, so an idle project asks for no visits.
     */
    virtual bool watchesOthers() const { return false; }
    /// Called by the scene's pass over the host's node (hosts with a node of their own). A kind
    /// that draws one sets `kAlwaysDrawOverlay` in its constructor (see Identifiable).
    virtual void drawOverlay(double time, SceneVisitor& visitor) {}
    /**
     * Draws into the canvas of a view that is drawing in world coordinates (between its
     * `beginView` and `endView`): the plan views call it for the appendices of their selected
     * plan items, which have no node of their own. Leaves the canvas's styles and state as it
     * found them. Base: nothing.
     */
    virtual void drawViewOverlay(DrawList& canvas) {}
    /// Whether the appendix's data can be used.
    virtual bool isValid() const { return true; }

    /// The host (which updates its appendices).
    Statable* VisitParent() const override;

    Identifiable* GetHost() const { return mHost; }
    /// Sets the host of an appendix that has none; a set host never changes.
    bool SetHost(Identifiable* host) {
        if (mHost != nullptr) {
            return false;
        }
        mHost = host;
        return true;
    }

private:
    Identifiable* mHost = nullptr; // not owned: the host owns the appendix
};

} // namespace Tarn::Studio::IntegrationUI
