#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

/**
 * Edits of the document that no command records: a stage style or a random colouring applied,
 * a POI category chosen from a menu, the fields that some inspectors write in place, a name set
 * by code. The question about unsaved changes compares the command histories' version with the
 * one at the last save; these edits would not show there, so they are counted here.
 *
 * Two sources feed the count. `NoteDirectEdit` is called where such an edit is made in code.
 * And a watch around the editor's windows (`BeginDirectEditWatch` / `EndDirectEditWatch`)
 * counts one edit for a frame in which its windows, menus and shortcuts gave any document
 * object work (raised a pending bit, hid or showed an object): editors that write in place mark
 * the object for its update that way. Commands run from there count as well, which costs
 * nothing but a closer look (the project text) when the history alone says "unchanged".
 *
 * Main thread only.
 */
std::uint64_t DirectEditCount();
void NoteDirectEdit();

void BeginDirectEditWatch();
void EndDirectEditWatch();
/// What was asked of the document before this moment is not an edit (a project just opened,
/// created or saved): the running watch starts again from here.
void RestartDirectEditWatch();

/// Called by Statable::RequestVisit: one more object was given work.
void CountVisitRequest();

} // namespace Tarn::Studio::IntegrationUI
