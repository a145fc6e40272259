#pragma once

#include <cstddef>
#include <span>

#include <proj.h>

namespace Tarn::Coord {

/**
 * A new PROJ context that reads PROJ's database from the bytes compiled into the program, served
 * through the in-memory SQLite file system "memvfs" (no file is written). The caller owns the
 * context (proj_context_destroy). Returns null, after writing "failed to load proj.db" to standard
 * error and a log line, when PROJ cannot use the database.
 */
PJ_CONTEXT* createProjContext();

/// The same over another database image. `database` must stay valid and unchanged for as long as
/// the context (and any object made with it) lives.
PJ_CONTEXT* createProjContext(std::span<const std::byte> database);

/**
 * The process-wide context: created once with createProjContext (thread-safe one-time
 * initialisation), used by the catalog and by every transformer asking for the shared context,
 * never destroyed. Null when the database cannot be served. Main thread only: PROJ contexts are
 * not thread-safe.
 */
PJ_CONTEXT* sharedProjContext();

/// The bytes of the built-in database (PROJ's proj.db of the PROJ the program is linked with).
std::span<const std::byte> builtinProjDatabase();

} // namespace Tarn::Coord
