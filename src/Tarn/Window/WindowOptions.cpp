/*
 * Keeps one process-wide options record, built on first use, and copies whole records into or out
 * of it.
 */
#include "Tarn/Window/WindowOptions.h"

namespace Tarn {

WindowOptions& WindowOptions::getDefault() {
    static WindowOptions options;
    return options;
}

void WindowOptions::setDefault(const WindowOptions& options) { getDefault() = options; }

WindowOptions& WindowOptions::resetToDefault() {
    *this = getDefault();
    return *this;
}

} // namespace Tarn
