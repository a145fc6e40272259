#pragma once

namespace Tarn::Studio::IntegrationUI {

// The AR expansion's registrations, each made once (later calls do nothing). They run during
// static initialisation, before the program entry; every registry they fill is created on
// first use.

/// The indicator and POI configuration kinds with their writers, readers and prototypes, the
/// misc prototype of the project appendix, and the object configuration's writer and reader.
void RegisterConfigurationsAR();
/// The AR project appendix's kind, writer and reader.
void RegisterAppendixARProject();
/// The stage, model and custom-range appendices' kinds, writers and readers.
void RegisterObjectAppendicesAR();
/// The inspectors of the appendices and configurations and the configurations' editor windows.
void RegisterEditablesAR();
/// The inspectors of the AR items (single and multiple selection), of courses and tours and of
/// the POI style, where their kinds have none yet (after the item kinds are registered).
void RegisterAREditables();

} // namespace Tarn::Studio::IntegrationUI
