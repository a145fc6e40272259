#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

/**
 * A menu label: the icon, two blanks, the localized text, "###" and the key (without icon:
 * the text, "###" and the key), so that the entry keeps its identity in every language. The
 * text lives in a scratch buffer, valid until eight further scratch-buffer requests.
 */
const char* MenuLabel(const char* icon, const char* text, const char* key);

/// The label of an object entry: the icon, two blanks, the name, "###" and the object's id.
const char* ObjectMenuLabel(const char* icon, const char* name, std::int32_t id);

} // namespace Tarn::Studio::IntegrationUI
