#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * How `RenderArrayEditor` shows a list: headers, callbacks (each gets `userData`) and sizes. A
 * callback left null turns its feature off: no filter shows every element, no add callback no
 * "Append" button, no remove callback no remove buttons, no reorder callback no dragging.
 */
struct ArrayEditorOptions {
    bool openByDefault = true;
    bool elementHeaders = true;
    bool elementHeadersOpenByDefault = true;
    bool (*filter)(int index, void* userData) = nullptr;
    void (*add)(void* userData) = nullptr;
    void (*remove)(int index, void* userData) = nullptr;
    void (*renderElement)(int index, void* userData) = nullptr;
    /// The element's name for its header, or null for none.
    const char* (*elementName)(int index, void* userData) = nullptr;
    /// Moves element `from` before (`below` false) or after element `to`.
    void (*reorder)(int from, int to, bool below, void* userData) = nullptr;
    void* userData = nullptr;
    float panelPadding = 4.0f;
    float indent = 0.0f;
};

/**
 * The list editor of array properties: a collapsing header with the label and, while it is
 * open, every element the filter keeps in a panel of its own (with a header "name (#j)" when
 * asked, a remove button at the panel's top right) and an "Append" button. Elements are
 * reordered by dragging their header (or, without headers, a handle at the panel's left) onto
 * another element, payload "list.element.move". Removal and reordering are applied after every
 * element was drawn, so the callbacks never change the list under the loop. `id` scopes the
 * widgets. Returns whether the header is open.
 */
bool RenderArrayEditor(const void* id, const char* label, int count,
                       const ArrayEditorOptions& options);

} // namespace Tarn::Studio::IntegrationUI
