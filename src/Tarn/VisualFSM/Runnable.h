#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Tarn::VisualFSM {

class FlagSet;
class FSM;

/// Method numbers of a runnable.
enum RunnableMethod : int {
    kMethodNone = -1,
    kMethodSetActive = 0,
    kMethodPlayAnimation = 1,
    kMethodFade = 2,
    kMethodSetOpacity = 3,
    kMethodSetAutoRotate = 4,
    kMethodSetFlag = 5,
    kMethodUnsetFlag = 6,
    kMethodNavigateTo = 7,
};

constexpr std::size_t kRunnableParameterSize = 100;

/// Byte offsets (and text capacities, terminator included) of the fields in a runnable's packed
/// parameter block; the fields of one method follow each other without alignment gaps.
namespace RunnableField {
constexpr std::size_t kActive = 0;                         // Set Active: bool
constexpr std::size_t kLoop = 0, kCustomName = 1;          // Play Animation: bool, bool
constexpr std::size_t kAnimation = 2, kAnimationSize = 98; // Play Animation: text
constexpr std::size_t kFadeIn = 0, kFadeDuration = 1;      // Fade: bool, float
constexpr std::size_t kOpacity = 0;                        // Set Opacity: float
constexpr std::size_t kAutoRotate = 0;                     // Set Auto-Rotate: bool
constexpr std::size_t kFlag = 0, kFlagSize = 100;          // Set Flag / Unset Flag: text
constexpr std::size_t kStage = 0, kStageSize = 8;          // Navigate To: text
constexpr std::size_t kX = 8, kY = 12, kZ = 16;            // Navigate To: floats
} // namespace RunnableField

/**
 * An action run by a state or a transition: a method number and a 100-byte parameter block whose
 * fields depend on the method (see RunnableField). Texts are NUL-terminated within their field.
 */
struct Runnable {
    int method = kMethodNone;
    std::array<std::uint8_t, kRunnableParameterSize> parameters{};
    FlagSet* flagSet = nullptr; // not owned: the project's flag names

    /// Changes the method and clears every parameter.
    void setMethod(int newMethod);

    bool boolAt(std::size_t offset) const;
    void setBoolAt(std::size_t offset, bool value);
    float floatAt(std::size_t offset) const;
    void setFloatAt(std::size_t offset, float value);
    /// The text up to its terminator (or the field's end).
    std::string_view textAt(std::size_t offset, std::size_t capacity) const;
    /// Stores at most capacity - 1 bytes and the terminator; the rest of the field is cleared.
    void setTextAt(std::size_t offset, std::size_t capacity, std::string_view text);

    std::string_view animation() const {
        return textAt(RunnableField::kAnimation, RunnableField::kAnimationSize);
    }
    std::string_view flag() const { return textAt(RunnableField::kFlag, RunnableField::kFlagSize); }
    std::string_view stage() const {
        return textAt(RunnableField::kStage, RunnableField::kStageSize);
    }
    /// The Fade duration as shown and written: 0 counts as 0.001.
    float effectiveFadeDuration() const;

    bool operator==(const Runnable& other) const {
        return method == other.method && parameters == other.parameters;
    }
};

/// The actions of a state or transition.
struct RunnableList {
    std::vector<Runnable> items;
    FlagSet* flagSet = nullptr; // not owned: handed to new runnables
    FSM* fsm = nullptr;         // not owned: the machine the owner was made for

    /// Appends a runnable of method -1 with cleared parameters and this list's flag set.
    Runnable& append();
    /// Replaces the items by copies of another list's items that refer to the given flag set.
    void copyItemsFrom(const RunnableList& other, FlagSet* flags);
};

} // namespace Tarn::VisualFSM
