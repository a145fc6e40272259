#pragma once

namespace Tarn::Studio::IntegrationUI {

/// Marks a class whose instances live in the registry of T (T is the interface itself: an
/// inspector, a multi-selection inspector or a table context). No data, no virtual operations.
template <class T> class Registerable {};

} // namespace Tarn::Studio::IntegrationUI
