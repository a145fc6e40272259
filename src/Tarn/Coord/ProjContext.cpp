/*
 * Creates PROJ contexts that read their database from memory through memvfs. Each creation
 * registers the file system if needed, announces the bytes, then points the context at a URI made
 * from their address and size. That order is required, because memvfs refuses ranges it was not
 * told about.
 */
#include "Tarn/Coord/ProjContext.h"

#include "Embedded/ProjDatabase.h"
#include "Tarn/Coord/MemVFS.h"
#include "Tarn/Core/Logger.h"

#include <sqlite3.h>

#include <cstdio>

namespace Tarn::Coord {

namespace {

// Registers memvfs once per process; false when SQLite refused it.
bool registerMemVfs() {
    // The outcome of the first attempt is kept, so a failure is not retried.
    static const bool registered = [] {
        if (sqlite3_memvfs_init(nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        sqlite3_vfs* vfs = sqlite3_vfs_find("memvfs");
        return vfs != nullptr && sqlite3_vfs_register(vfs, 0) == SQLITE_OK;
    }();
    return registered;
}

} // namespace

std::span<const std::byte> builtinProjDatabase() { return Embedded::ProjDatabase(); }

PJ_CONTEXT* createProjContext() { return createProjContext(builtinProjDatabase()); }

PJ_CONTEXT* createProjContext(std::span<const std::byte> database) {
    if (!registerMemVfs()) {
        std::fputs("failed to load proj.db\n", stderr);
        Logger::Instance().Log(LogLevel::Warning,
                               "createProjContext() -> failed to load proj.db : {}",
                               "the in-memory file system cannot be registered");
        return nullptr;
    }
    memvfsServe(database);

    PJ_CONTEXT* context = proj_context_create();
    if (!context) return nullptr;
    // SQLite's own "%p" prints hexadecimal digits without a prefix, hence the written "0x".
    // freeonclose=0 leaves the memory with its owner.
    char* path = sqlite3_mprintf("file:/proj.db?ptr=0x%p&sz=%lld&freeonclose=0",
                                 static_cast<const void*>(database.data()),
                                 static_cast<long long>(database.size()));
    // Set before the path, so that the path is opened through memvfs.
    proj_context_set_sqlite3_vfs_name(context, "memvfs");
    // A null `path` means that sqlite3_mprintf ran out of memory.
    const bool loaded = path && proj_context_set_database_path(context, path, nullptr, nullptr);
    sqlite3_free(path);
    if (!loaded) {
        std::fputs("failed to load proj.db\n", stderr);
        Logger::Instance().Log(LogLevel::Warning,
                               "createProjContext() -> failed to load proj.db : {}",
                               proj_context_errno_string(context, proj_context_errno(context)));
        proj_context_destroy(context);
        return nullptr;
    }
    return context;
}

PJ_CONTEXT* sharedProjContext() {
    // Never destroyed: entries and transformers made with it live until the process ends.
    static PJ_CONTEXT* const context = createProjContext();
    return context;
}

} // namespace Tarn::Coord
