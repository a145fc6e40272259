#pragma once

namespace Tarn::Studio::IntegrationUI {

/// "text###key" of a key's localized text, or "##key" when that text is empty; a scratch buffer.
const char* LocalizedLabel(const char* key);

/// A collapsing header with the localized label of key; whether it is open.
bool CollapsingHeaderLocalized(const char* key, bool defaultOpen);

} // namespace Tarn::Studio::IntegrationUI
