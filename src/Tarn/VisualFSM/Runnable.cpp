/*
 * Reads and writes typed values in a runnable's raw parameter bytes, and appends or copies
 * runnables while setting the flag set they refer to.
 */
#include "Tarn/VisualFSM/Runnable.h"

#include <algorithm>
#include <cstring>

namespace Tarn::VisualFSM {

void Runnable::setMethod(int newMethod) {
    method = newMethod;
    parameters.fill(0);
}

bool Runnable::boolAt(std::size_t offset) const { return parameters[offset] != 0; }

void Runnable::setBoolAt(std::size_t offset, bool value) { parameters[offset] = value ? 1 : 0; }

float Runnable::floatAt(std::size_t offset) const {
    float value;
    // Fields are packed, so a float may start at an unaligned byte, as the Fade duration does at
    // offset 1; memcpy copes with that where a float pointer would not.
    std::memcpy(&value, parameters.data() + offset, sizeof value);
    return value;
}

void Runnable::setFloatAt(std::size_t offset, float value) {
    std::memcpy(parameters.data() + offset, &value, sizeof value);
}

std::string_view Runnable::textAt(std::size_t offset, std::size_t capacity) const {
    const char* text = reinterpret_cast<const char*>(parameters.data() + offset);
    return {text, strnlen(text, capacity)};
}

void Runnable::setTextAt(std::size_t offset, std::size_t capacity, std::string_view text) {
    // The capacity must be at least 1, or the subtraction wraps. With a capacity of 8, a text of
    // 10 bytes is cut to 7.
    std::size_t count = std::min(text.size(), capacity - 1);
    // Clearing the whole field supplies the terminator and leaves no old bytes that operator==
    // would count as a difference.
    std::memset(parameters.data() + offset, 0, capacity);
    std::memcpy(parameters.data() + offset, text.data(), count);
}

float Runnable::effectiveFadeDuration() const {
    float duration = floatAt(RunnableField::kFadeDuration);
    return duration == 0.0f ? 0.001f : duration;
}

Runnable& RunnableList::append() {
    Runnable& runnable = items.emplace_back();
    runnable.flagSet = flagSet;
    return runnable;
}

void RunnableList::copyItemsFrom(const RunnableList& other, FlagSet* flags) {
    items = other.items;
    for (auto& runnable : items) runnable.flagSet = flags;
}

} // namespace Tarn::VisualFSM
