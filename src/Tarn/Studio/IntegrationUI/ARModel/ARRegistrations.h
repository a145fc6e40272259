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
/**
 * Every kind of the AR model with its writer, reader and prototypes: the configurations, the
 * appendices, the AR items, the POI style, courses and tours and the path-finder configurations
 * (each registration above and those of their own headers, in that order). What the model's
 * kinds need of the editor (their inspectors, the hooks) the expansion registers.
 */
void RegisterARModel();

} // namespace Tarn::Studio::IntegrationUI
