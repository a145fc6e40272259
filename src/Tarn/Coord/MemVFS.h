#pragma once

#include <cstddef>
#include <span>

struct sqlite3;
struct sqlite3_api_routines;

/**
 * Entry of the in-memory SQLite file system "memvfs", which serves a read-only database image that
 * lives in the process's memory. Registers the file system (not as the default one) and returns
 * SQLITE_OK; may be called any number of times. With a database connection (when loaded as an
 * extension) it returns SQLITE_OK_LOAD_PERMANENTLY.
 *
 * A database is opened through a URI filename naming the file system and the memory:
 *     file:/name.db?ptr=0x<address>&sz=<bytes>&freeonclose=<0|1>   (vfs "memvfs")
 * The range must have been announced with Tarn::Coord::memvfsServe first: the file system refuses
 * (SQLITE_CANTOPEN) any other address, so a filename cannot make it read arbitrary memory. Writes
 * fail with SQLITE_READONLY. With freeonclose=1 the range was allocated with sqlite3_malloc and is
 * freed (and withdrawn) when the file closes. Temporary files SQLite needs are delegated to the
 * default file system.
 */
extern "C" int sqlite3_memvfs_init(sqlite3* db, char** errorMessage,
                                   const sqlite3_api_routines* api);

namespace Tarn::Coord {

/// Allows memvfs to serve `bytes` (and any range inside it). The bytes must stay valid and
/// unchanged while a database opened on them is open.
void memvfsServe(std::span<const std::byte> bytes);

/// Withdraws a range announced with memvfsServe; databases already open on it are not affected.
void memvfsWithdraw(std::span<const std::byte> bytes);

} // namespace Tarn::Coord
