#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

struct ImGuiTextFilter;

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;
class Project;
class Stage;
class StageGroup;

/// What every row of one frame of the Hierarchy window needs.
struct HierarchyRowContext {
    Project* project = nullptr;
    /// The interaction mode creates objects of some kind: rows take no drags and clicks only
    /// make a stage or layer current.
    bool creationMode = false;
    /// How many stages the tree draws (StagesInTree), counted once for all the rows of a frame
    /// when a stage row first asks; -1 until then.
    int drawnStages = -1;
};

/// The number of stages the tree draws, counted at the first call for the context.
int DrawnStages(HierarchyRowContext& context);

/**
 * The Hierarchy window: the current project as a tree of stage groups and stages (in the
 * root group's order), their layers and the layers' items. Rows select on click (Shift
 * toggles items), frame on double click, post the context-menu request on right click, and
 * take drags: items within and between layers, layers within their stage, stages and groups
 * between groups (a stage dropped onto a stage makes a new group of both). A filter replaces
 * the tree by the sorted list of matching items. Its buttons add stages and layers, remove
 * them and show or hide them.
 *
 * One instance for the process, created on the first visible frame. Main thread only.
 */
class HierarchyWindow {
public:
    HierarchyWindow();
    ~HierarchyWindow();
    HierarchyWindow(const HierarchyWindow&) = delete;
    HierarchyWindow& operator=(const HierarchyWindow&) = delete;

    /// The process's window, created on first use.
    static HierarchyWindow& Instance();

    /// One frame of the window's content (inside the window).
    void render();
    /// The filter field and the New Stage button; rebuilds the filtered list on a change.
    void renderFilterBar();
    /// The subtree of the object (the project when null).
    void renderTree(Identifiable* object, bool topLevel);
    void renderNewStagePopup();
    /// Sets the filter text (as typed) and rebuilds the filtered list.
    void setFilter(const std::string& text);
    /// Selects every item the search lists (the words of ItemSearch: names, kinds, categories,
    /// kept properties) as one selection; false when the search lists nothing.
    bool selectFound();

    /// The screen rectangle {start x, min y, max x, max y} of an object's row in the last frame
    /// it was drawn (start x: where its arrow begins); null when it was not drawn then.
    const std::array<float, 4>* rowRect(const Identifiable* object) const;
    /// Remembers the row just drawn (the last item) for the object.
    void recordRow(const Identifiable* object, float startX);
    /**
     * Whether the row of the object (with what it holds open) is left out of this frame: it lies
     * wholly outside the visible part of the window, judged by its height when it was last
     * drawn, and the cursor moves past that height instead. Every row is drawn in a frame after
     * a document or selection change (a row may have to open, scroll into view or change its
     * height), while something is dragged, and the first time it is met.
     */
    bool skipRow(const Identifiable* object);
    /// Remembers the height of the row of the object just drawn, from its top `top`.
    void rowDrawn(const Identifiable* object, float top);

    Project* project = nullptr;              // not owned
    Identifiable* root = nullptr;            // not owned; null for the whole project
    std::vector<Item*> filteredItems;        // not owned
    std::unique_ptr<ImGuiTextFilter> filter; // owned
    std::string newStageName;
    std::string newStageTemplate = "Stage (Default)";
    std::string newLayerName;

private:
    void rebuildFilteredItems();
    /// A key of the project's state: it changes with every change of the document (a command
    /// done or undone, a content change, a stage group, stage or layer added or removed).
    std::uint64_t documentKey() const;
    /// Lets go of a disposed project's objects (the project, the subtree, the filtered list,
    /// the stage posted for a new layer): none is asked about in later frames.
    void forgetProject();

    /// Decides for the frame whether rows may be skipped (skipRow).
    void beginRows();

    tsl::robin_map<const Identifiable*, std::array<float, 4>> mRows;
    tsl::robin_map<const Identifiable*, float> mRowHeights; // of rows when last drawn
    std::uint64_t mDocumentKey = 0; // the document's change counters at the last frame
    bool mDrawEveryRow = true;
    int mFrame = -1;
    bool mFilterStale = false;    // the filtered list is of a disposed project
    std::uint64_t mFilterKey = 0; // the document's key when the filtered list was last checked
};

/// The content of the window "Hierarchy" (key "window.stage", opened by the dock layer) over
/// the current project.
void RenderHierarchyWindow();

/// The rows of the tree, each for its kind; with `flat` only the object's children are drawn.
void RenderHierarchyStageGroupRow(HierarchyRowContext& context, StageGroup* group, bool flat);
void RenderHierarchyStageRow(HierarchyRowContext& context, Stage* stage, bool flat);
void RenderHierarchyLayerRow(HierarchyRowContext& context, Layer* layer, bool flat);
void RenderHierarchyItemRow(HierarchyRowContext& context, Item* item, bool flat);
/// The trailing buttons of an item row: the broken mark and, with the toggle, the eye.
void RenderHierarchyItemButtons(HierarchyRowContext& context, Item* item, bool withToggle);
/// The top-level stage groups and stages of the project.
void RenderHierarchyProjectChildren(HierarchyRowContext& context, bool topLevel);
/// The modal popup that adds a Shape layer to the stage (nothing without a stage).
void RenderNewLayerPopup(HierarchyWindow& window, Stage* stage);

/// Posts the request "focus" (the main view frames the object) when forced or when the flag
/// "auto.focus" is set.
void RequestFocus(Identifiable* object, bool force);

} // namespace Tarn::Studio::IntegrationUI
