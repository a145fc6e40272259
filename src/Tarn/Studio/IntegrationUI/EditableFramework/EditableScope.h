#pragma once

namespace Tarn::Studio::IntegrationUI {

class Statable;

/**
 * The read-only scope of an inspector: while it lives, every widget is drawn disabled when the
 * object carries the uneditable state bit (0x200). Its destruction closes the scope, so every
 * way out of an inspector's `render` closes it in the same frame.
 */
class EditableScope {
public:
    explicit EditableScope(const Statable* object);
    ~EditableScope();
    EditableScope(const EditableScope&) = delete;
    EditableScope& operator=(const EditableScope&) = delete;

private:
    bool mDisabled;
};

} // namespace Tarn::Studio::IntegrationUI
