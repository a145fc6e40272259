#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Tarn::Studio {

/**
 * The base of every modal dialog ("confirm box"). A box is registered under the id of its class
 * (at most one box per class), drawn modally once per frame by RenderConfirmBoxes while open,
 * and closed when its button resolution gives a result of 1 (Cancel), 2 (Confirm) or 3; then
 * onClose and the close callback run once, and without KeepAfterClose the box is deleted.
 */
class ConfirmBoxDelegatorBase {
public:
    enum Flags : std::uint32_t {
        KeepAfterClose = 1u << 0, ///< stays registered after closing (its state survives)
        NoCancelButton = 1u << 1,
        AutoConfirm = 1u << 2,    ///< no Confirm button: confirms in the first frame it is enabled
        NoButtons = 1u << 4,      ///< the result comes from resolveButtons alone
        Narrow = 1u << 8,         ///< body 240 wide
        Wide = 1u << 9,           ///< body 480 wide (unless Narrow)
        OpenRequested = 1u << 31, ///< opened at the next RenderConfirmBoxes
    };

    /// The results a box closes with (0 while open).
    enum Result : int { Open = 0, Cancelled = 1, Confirmed = 2, Failed = 3 };

    virtual ~ConfirmBoxDelegatorBase() = default;

    /// The body, drawn inside the modal window.
    virtual void onRender() {}
    /// Once, with the result that closed the box.
    virtual void onClose(int result) {}
    /// Whether "Confirm" can be pressed (AutoConfirm: whether to confirm now).
    virtual bool isConfirmEnabled() { return true; }
    /// Turns this frame's button presses into a result: when either was pressed, Confirmed if
    /// Confirm was pressed (it wins over Cancel), else Cancelled; otherwise leaves it unchanged.
    virtual void resolveButtons(int* result, bool confirmPressed, bool cancelPressed);
    /// The title text of the box (null: none).
    virtual const char* title() { return nullptr; }
    /// The icon-font glyph before the title, as UTF-8 (null: none).
    virtual const char* icon() { return nullptr; }

    /// The body width by the flags: 240 Narrow, else 480 Wide, else 320.
    float width() const;

    /**
     * Draws the box as an open modal popup: the body, the buttons and the result of
     * resolveButtons, which closes the popup when it is 1, 2 or 3. `inside` runs inside the popup
     * before it ends (boxes stacked above this one). Returns the result (0 while open or when the
     * popup is not open).
     */
    int render(const std::function<void()>& inside = {});

    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::function<void(int)> closeCallback;

private:
    void drawButtons(bool& confirmPressed, bool& cancelPressed);
};

namespace ConfirmBoxes {
/// The registered box of a class id, or null.
ConfirmBoxDelegatorBase* Find(std::uint32_t id);
/// Registers a box (owned from now on) under its id.
ConfirmBoxDelegatorBase* Register(std::unique_ptr<ConfirmBoxDelegatorBase> box);
/// How many boxes are registered.
std::size_t Count();
/// Removes the box of a class id without closing it. During RenderConfirmBoxes (a box removing
/// itself from its own body or callback) the removal waits until the pass is over.
void Remove(std::uint32_t id);
/// Removes every box without closing it.
void Clear();
} // namespace ConfirmBoxes

/// The 32-bit id of a dialog class.
template <typename T> std::uint32_t ConfirmBoxId() {
    auto hash = static_cast<std::uint64_t>(typeid(T).hash_code());
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

/**
 * Opens the dialog of class T: when none is registered, constructs one with the arguments,
 * the given flags plus OpenRequested and the close callback, and registers it; otherwise only
 * sets the open request of the registered one (the arguments and callback are dropped).
 */
template <typename T, typename... Args>
T* OpenConfirmBox(std::uint32_t flags, std::function<void(int)> onClose, Args&&... args) {
    std::uint32_t id = ConfirmBoxId<T>();
    if (ConfirmBoxDelegatorBase* box = ConfirmBoxes::Find(id)) {
        box->flags |= ConfirmBoxDelegatorBase::OpenRequested;
        return static_cast<T*>(box);
    }
    auto box = std::make_unique<T>(std::forward<Args>(args)...);
    box->id = id;
    box->flags = flags | ConfirmBoxDelegatorBase::OpenRequested;
    box->closeCallback = std::move(onClose);
    return static_cast<T*>(ConfirmBoxes::Register(std::move(box)));
}

/// Draws the open boxes modally; once per frame, inside the ImGui frame.
void RenderConfirmBoxes();

} // namespace Tarn::Studio
