#pragma once

#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class DataTableContextBase;
class Project;

/**
 * The Table window: the objects of one kind of the current project as a data table. The kinds
 * offered are those whose type factory provides a table context, sorted by name; a combo
 * chooses one and its context draws the table. A new project releases every context and
 * rebuilds the list. One instance for the process; main thread only.
 */
class TableWindowState {
public:
    struct Entry {
        std::string kind;
        DataTableContextBase* context = nullptr; // not owned: the registry's instance
    };

    static TableWindowState& Instance();

    /// Binds the project: a different one resets every entry's context, empties the list,
    /// clears the choice (-1) and asks for a rebuild.
    void adopt(Project* newProject);
    /// Rebuilds the entries when asked; the combo and the chosen kind's table.
    void render();
    /// The entries of the type registry's kinds that have a table context, sorted by name;
    /// index 0, or -1 when there is none.
    void rebuild();

    Project* project = nullptr; // not owned
    int index = -1;
    bool rebuildDue = true;
    std::vector<Entry> entries;
};

/// The content of the window "Table" (key "window.table") over the current project.
void RenderTableWindow();

} // namespace Tarn::Studio::IntegrationUI
