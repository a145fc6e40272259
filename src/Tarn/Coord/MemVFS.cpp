/*
 * Lets SQLite read a database straight from process memory. A caller announces a byte range,
 * registers the file system and opens a URI carrying address and size; memOpen checks these
 * against the announced ranges and fills a MemFile, whose reads are then plain copies. Files other
 * than main databases, and services such as time or randomness, go to the file system that was
 * SQLite's default when this one was set up. The list of ranges is shared state behind a mutex; it
 * is consulted at open, not on each read.
 */
#include "Tarn/Coord/MemVFS.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Served ranges: memvfs only opens memory the program announced.

struct ServedRanges {
    std::mutex mutex;
    std::vector<std::span<const std::byte>> ranges;
};

// A function-local static is initialised on first use, so ranges can be announced even while other
// static objects are being constructed.
ServedRanges& servedRanges() {
    static ServedRanges served;
    return served;
}

// True when the requested bytes lie wholly inside one announced range. Adjacent ranges are not
// joined, so a request spanning two of them is refused.
bool isServed(const std::byte* begin, std::uint64_t size) {
    ServedRanges& served = servedRanges();
    std::lock_guard lock(served.mutex);
    const auto address = reinterpret_cast<std::uintptr_t>(begin);
    for (const auto& range : served.ranges) {
        const auto first = reinterpret_cast<std::uintptr_t>(range.data());
        // Compares by subtraction because address + size could wrap around. For 100 bytes at 1000,
        // a request at 1040 leaves 100 - 40 = 60 bytes: size 60 passes, 61 does not.
        if (address >= first && address - first <= range.size() &&
            size <= range.size() - (address - first)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Files

struct MemFile {
    sqlite3_file base; // must come first: SQLite hands this object to the io methods
    const std::byte* data;
    sqlite3_int64 size;
    // Set from the URI; when true, closing the file gives the memory to sqlite3_free.
    bool freeOnClose;
};

MemFile* memFile(sqlite3_file* file) { return reinterpret_cast<MemFile*>(file); }

int memClose(sqlite3_file* file) {
    MemFile* f = memFile(file);
    if (f->freeOnClose) {
        // Withdrawn before it is freed, so no other open can be granted this range once the memory
        // is gone. Only an announced range with exactly this start and size is removed.
        Tarn::Coord::memvfsWithdraw({f->data, static_cast<std::size_t>(f->size)});
        sqlite3_free(const_cast<std::byte*>(f->data));
    }
    f->data = nullptr;
    f->size = 0;
    return SQLITE_OK;
}

// Copies what the image holds at `offset` and zero-fills the rest. With 100 bytes, reading 16 at
// offset 90 copies 10, clears 6 and reports a short read.
int memRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    const MemFile* f = memFile(file);
    if (amount < 0 || offset < 0) return SQLITE_IOERR_READ;
    auto* out = static_cast<std::byte*>(buffer);
    // An offset at or past the end gives 0, so the copy is skipped and the whole buffer is
    // cleared.
    const sqlite3_int64 available = offset < f->size ? f->size - offset : 0;
    const auto copied = static_cast<int>(std::min<sqlite3_int64>(available, amount));
    if (copied > 0) std::memcpy(out, f->data + offset, static_cast<std::size_t>(copied));
    if (copied < amount) {
        // SQLite expects the rest of a short read zero-filled.
        std::memset(out + copied, 0, static_cast<std::size_t>(amount - copied));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int memWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }

int memTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }

int memSync(sqlite3_file*, int) { return SQLITE_OK; }

int memFileSize(sqlite3_file* file, sqlite3_int64* size) {
    *size = memFile(file)->size;
    return SQLITE_OK;
}

// The image never changes and is never written, so locks have nothing to protect.
int memLock(sqlite3_file*, int) { return SQLITE_OK; }

int memUnlock(sqlite3_file*, int) { return SQLITE_OK; }

int memCheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

// SQLITE_NOTFOUND is the regular answer for a control code the file does not handle; SQLite then
// carries on with its own behaviour.
int memFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int memSectorSize(sqlite3_file*) { return 4096; }

// Tells SQLite that the content cannot change while open, which lets it do without locking and
// change detection. This relies on the caller leaving the served bytes untouched.
int memDeviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

const sqlite3_io_methods kMemIoMethods = {
        1, // iVersion: no shared memory, no memory mapping
        memClose,
        memRead,
        memWrite,
        memTruncate,
        memSync,
        memFileSize,
        memLock,
        memUnlock,
        memCheckReservedLock,
        memFileControl,
        memSectorSize,
        memDeviceCharacteristics,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
};

// ---------------------------------------------------------------------------------------------
// File system

sqlite3_vfs* defaultVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int memOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    if (!(flags & SQLITE_OPEN_MAIN_DB)) {
        // Temporary files (sorting, statement journals) go to the default file system; the file
        // object is large enough for it (szOsFile) and gets its io methods.
        sqlite3_vfs* fallback = defaultVfs(vfs);
        return fallback->xOpen(fallback, name, file, flags, outFlags);
    }
    file->pMethods = nullptr; // SQLite calls no close on a failed open
    if (!name) return SQLITE_CANTOPEN;
    const char* pointerText = sqlite3_uri_parameter(name, "ptr");
    // A missing "sz" yields -1 and is refused below with other negative sizes.
    const sqlite3_int64 size = sqlite3_uri_int64(name, "sz", -1);
    if (!pointerText || size < 0) return SQLITE_CANTOPEN;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts a "0x" prefix as well as decimal. errno is cleared first because strtoull
    // sets it on overflow but does not reset it on success; `end` reveals empty text and trailing
    // characters.
    const unsigned long long address = std::strtoull(pointerText, &end, 0);
    if (errno != 0 || end == pointerText || *end != '\0' || address == 0) return SQLITE_CANTOPEN;
    const auto* data = reinterpret_cast<const std::byte*>(static_cast<std::uintptr_t>(address));
    // The address comes from a filename, so it is not read from until it is known to lie in an
    // announced range.
    if (!isServed(data, static_cast<std::uint64_t>(size))) return SQLITE_CANTOPEN;

    MemFile* f = memFile(file);
    f->data = data;
    f->size = size;
    f->freeOnClose = sqlite3_uri_boolean(name, "freeonclose", 0) != 0;
    // A file with methods will be closed through memClose, so they are set only after every check
    // has passed.
    f->base.pMethods = &kMemIoMethods;
    // Served read-only whatever was asked: a caller that wanted to write learns it here.
    if (outFlags) {
        *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    return SQLITE_OK;
}

int memDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    return fallback->xDelete(fallback, name, syncDir);
}

int memAccess(sqlite3_vfs*, const char*, int, int* result) {
    // Served images never have journals or write-ahead logs beside them; answering "absent"
    // also keeps SQLite from looking for such files on disk.
    *result = 0;
    return SQLITE_OK;
}

// The name is copied unchanged: there is no directory to resolve it against.
int memFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

void* memDlOpen(sqlite3_vfs* vfs, const char* path) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    return fallback->xDlOpen(fallback, path);
}

void memDlError(sqlite3_vfs* vfs, int size, char* message) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    fallback->xDlError(fallback, size, message);
}

void (*memDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    return fallback->xDlSym(fallback, handle, symbol);
}

void memDlClose(sqlite3_vfs* vfs, void* handle) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    fallback->xDlClose(fallback, handle);
}

int memRandomness(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    return fallback->xRandomness(fallback, size, out);
}

int memSleep(sqlite3_vfs* vfs, int microseconds) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    return fallback->xSleep(fallback, microseconds);
}

int memCurrentTime(sqlite3_vfs* vfs, double* now) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    return fallback->xCurrentTime(fallback, now);
}

int memGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    // This function is optional in a file system, so a null pointer is answered with 0.
    return fallback->xGetLastError ? fallback->xGetLastError(fallback, size, out) : 0;
}

// The version is tested first because a version 1 structure has no xCurrentTimeInt64 field to look
// at. The fallback turns days into milliseconds: 1.5 days become 129600000.
int memCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    sqlite3_vfs* fallback = defaultVfs(vfs);
    if (fallback->iVersion >= 2 && fallback->xCurrentTimeInt64) {
        return fallback->xCurrentTimeInt64(fallback, now);
    }
    double days = 0.0;
    const int rc = fallback->xCurrentTime(fallback, &days);
    *now = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

sqlite3_vfs* memVfs() {
    // Built once; the default file system is fixed at that moment and serves temporary files.
    static sqlite3_vfs* const vfs = []() -> sqlite3_vfs* {
        sqlite3_vfs* fallback = sqlite3_vfs_find(nullptr);
        if (!fallback) return nullptr;
        // Static because SQLite keeps the pointer and links the structure into its list. Members
        // not set below stay null or zero.
        static sqlite3_vfs memvfs{};
        memvfs.iVersion = 2;
        // SQLite allocates this many bytes per file before memOpen decides who serves it, so the
        // size must suit both a MemFile and the default system's file object.
        memvfs.szOsFile = std::max(static_cast<int>(sizeof(MemFile)), fallback->szOsFile);
        memvfs.mxPathname = std::max(1024, fallback->mxPathname);
        memvfs.zName = "memvfs";
        memvfs.pAppData = fallback;
        memvfs.xOpen = memOpen;
        memvfs.xDelete = memDelete;
        memvfs.xAccess = memAccess;
        memvfs.xFullPathname = memFullPathname;
        memvfs.xDlOpen = memDlOpen;
        memvfs.xDlError = memDlError;
        memvfs.xDlSym = memDlSym;
        memvfs.xDlClose = memDlClose;
        memvfs.xRandomness = memRandomness;
        memvfs.xSleep = memSleep;
        memvfs.xCurrentTime = memCurrentTime;
        memvfs.xGetLastError = memGetLastError;
        memvfs.xCurrentTimeInt64 = memCurrentTimeInt64;
        return &memvfs;
    }();
    return vfs;
}

} // namespace

// Called directly with a null `db`, or by SQLite as an extension entry point with a connection.
// The error text comes from sqlite3_mprintf, so the receiver releases it with sqlite3_free.
extern "C" int sqlite3_memvfs_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines*) {
    sqlite3_vfs* vfs = memVfs();
    if (!vfs) {
        if (errorMessage) *errorMessage = sqlite3_mprintf("memvfs: no default file system");
        return SQLITE_ERROR;
    }
    // Registering again only moves the file system in SQLite's list; it never becomes the default.
    const int rc = sqlite3_vfs_register(vfs, 0);
    if (rc != SQLITE_OK) return rc;
    // Loading permanently keeps the library in memory after the connection closes, since the
    // registered structure points to functions inside it.
    return db ? SQLITE_OK_LOAD_PERMANENTLY : SQLITE_OK;
}

namespace Tarn::Coord {

// A range announced twice is stored once and not counted, so a single withdrawal ends both
// announcements. A null start is ignored.
void memvfsServe(std::span<const std::byte> bytes) {
    if (bytes.data() == nullptr) return;
    ServedRanges& served = servedRanges();
    std::lock_guard lock(served.mutex);
    for (const auto& range : served.ranges) {
        if (range.data() == bytes.data() && range.size() == bytes.size()) return;
    }
    served.ranges.push_back(bytes);
}

// Both start and size must match; withdrawing part of a range changes nothing.
void memvfsWithdraw(std::span<const std::byte> bytes) {
    ServedRanges& served = servedRanges();
    std::lock_guard lock(served.mutex);
    std::erase_if(served.ranges, [&](const auto& range) {
        return range.data() == bytes.data() && range.size() == bytes.size();
    });
}

} // namespace Tarn::Coord
