#pragma once

#include "Tarn/Coord/CRS.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Tarn::Coord {

/**
 * The catalog of coordinate reference systems the author can choose: the local east-north-up
 * entry "ENU" first, then every projected and two-dimensional geographic system of the Earth in
 * PROJ's database (the one compiled into the program, see ProjContext.h), patched by the built-in
 * override table, plus user entries that project files and imports create.
 *
 * A single process-wide instance, built on first use by any of the static functions (thread-safe
 * one-time initialisation; other code reaches it during static initialisation) and kept until the
 * process ends. Built-in entries never move and are never deleted; user entries live until
 * clearUser. Apart from the one-time build, the catalog is used from the main thread only.
 *
 * Order of `all`: higher priority first, then authority name, then code number, then label (byte
 * comparison). `favorites` is the leading run of `all` whose priority is at least 1.
 */
class CRSRegistry {
public:
    CRSRegistry(const CRSRegistry&) = delete;
    CRSRegistry& operator=(const CRSRegistry&) = delete;
    ~CRSRegistry();

    /// The catalog, built on first use. When the database cannot be served the catalog holds only
    /// the ENU entry (and a log line says why).
    static CRSRegistry& instance();

    /// The built-in entry with this key ("EPSG:4326", "ENU"), or null. User entries are not
    /// searched.
    static const CRS* find(std::string_view key);
    /// The user entry with this key, or null.
    static const CRS* findUser(std::string_view key);

    /**
     * The user entry with this key, created (and appended to the user list) when missing. Its
     * definition becomes `definition`; its type becomes `type` unless `type` is -1 (a new entry
     * made with -1 therefore has type 0). A type outside -1..3 is refused with a log line and
     * treated as -1.
     */
    static const CRS* getOrCreateUser(std::string_view key, std::string_view definition,
                                      int type = -1);
    /// Deletes every user entry (pointers to them become invalid) and empties the user list.
    static void clearUser();

    /// Every built-in entry, in the catalog's order.
    static const std::vector<const CRS*>& all();
    /// The leading entries of `all` whose priority is at least 1.
    static const std::vector<const CRS*>& favorites();
    /// User entries in creation order.
    static const std::vector<const CRS*>& userList();

    /**
     * The key named by an OGC CRS URN ("urn:ogc:def:crs:EPSG::4326" gives "EPSG:4326"; authority
     * and code are upper-cased, the version is ignored), or the empty text when `urn` is not one.
     */
    static std::string keyFromUrn(std::string_view urn);

    /**
     * Applies an override table to entries found through `lookup` (null for an unknown key).
     * The first line is a header and is skipped; empty lines and lines starting with "#" are
     * skipped; lines end in "\n" or "\r\n". A row has six comma-separated fields: key, alias,
     * usage, urn, priority, normalized (each trimmed of white space):
     *  - alias appends " or " alias to the label, usage appends " (" usage ")";
     *  - urn replaces the URN;
     *  - priority, when all digits, sets the priority;
     *  - normalized names the preferred entry; an empty or unknown one makes the entry its own.
     * Missing trailing fields count as empty; rows naming an unknown key are ignored.
     */
    using OverrideLookup = CRS* (*)(void* context, std::string_view key);
    static void applyOverrides(std::string_view table, OverrideLookup lookup, void* context);
    /// The same with any callable taking a key and returning the entry or null.
    template <typename Lookup> static void applyOverrides(std::string_view table, Lookup&& lookup) {
        using Callable = std::remove_reference_t<Lookup>;
        applyOverrides(
                table,
                [](void* context, std::string_view key) -> CRS* {
                    return (*static_cast<Callable*>(context))(key);
                },
                const_cast<void*>(static_cast<const void*>(&lookup)));
    }

private:
    CRSRegistry();
    void build();

    struct Data;
    std::unique_ptr<Data> mData;
};

} // namespace Tarn::Coord
