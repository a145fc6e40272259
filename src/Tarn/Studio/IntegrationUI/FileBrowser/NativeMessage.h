#pragma once

namespace NFD {

/// Shows a message in a native window of its own, titled, with one OK button, and waits until it
/// is closed. False, with nothing shown, when no display can be opened. Main thread.
bool ShowNativeMessage(const char* title, const char* text);

} // namespace NFD
