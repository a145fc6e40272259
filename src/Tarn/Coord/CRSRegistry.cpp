/*
 * Builds the process-wide catalog of coordinate systems and answers lookups in it. The first call
 * to a static function constructs the one instance, whose constructor gathers the ENU entry and
 * PROJ's list, patches them from the override table, then sorts them and cuts off the favorites.
 * The order matters: overrides change the priority and label that the sort compares. Built-in
 * entries sit in one reserved vector that the lists and the key map point into, while user entries
 * are owned one by one by a separate map and can be cleared.
 */
#include "Tarn/Coord/CRSRegistry.h"

#include "Embedded/CRSOverrides.h"
#include "Tarn/Coord/ProjContext.h"
#include "Tarn/Core/Logger.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <charconv>

namespace Tarn::Coord {

namespace {

// Being transparent, together with std::equal_to<>, lets find take a string_view without building
// a std::string. Stored keys are hashed through the same string_view, so both forms of a key give
// the same hash.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// The table moves its slots when it grows, so the maps below hold pointers to entries and not the
// entries themselves.
template <typename T> using KeyMap = tsl::robin_map<std::string, T, StringHash, std::equal_to<>>;

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

// The result is a view into `text`, so it lives only as long as the characters behind it. "  a b "
// gives "a b", and text of white space alone gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// Empty text is refused explicitly because all_of accepts an empty range. Signs are refused too,
// so "-1" or "+2" does not count as a number.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The catalog's order: higher priority first, then authority, code number and label. String
// comparison of std::string is by unsigned bytes, and a prefix sorts before its extensions.
bool catalogLess(const CRS* a, const CRS* b) {
    if (a->priority != b->priority) return a->priority > b->priority;
    if (const int c = a->authName.compare(b->authName); c != 0) return c < 0;
    // Numbers are compared as numbers: 4326 comes before 27700, although the text "27700" sorts
    // before "4326".
    if (a->codeNumber != b->codeNumber) return a->codeNumber < b->codeNumber;
    return a->label < b->label;
}

std::string_view overrideTable() {
    const std::span<const std::byte> bytes = Embedded::CRSOverrides();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

struct CRSRegistry::Data {
    // Built-in entries by value; room is reserved before the first one is added, so no entry ever
    // moves and pointers to them stay valid until the process ends.
    std::vector<CRS> entries;
    std::vector<const CRS*> all;
    std::vector<const CRS*> favorites;
    // Points into `entries`, without const, so that the override step can change an entry it finds
    // by key.
    KeyMap<CRS*> byKey;
    // Owns the user entries; each has its own allocation, so its address survives growth of the
    // map.
    KeyMap<std::unique_ptr<CRS>> users;
    // Kept beside the map because a hash map does not remember the order of creation.
    std::vector<const CRS*> userList;
};

// build runs while instance() is still initialising its static, so it must work on mData directly:
// calling find or all from there would enter that initialisation again.
CRSRegistry::CRSRegistry() : mData(std::make_unique<Data>()) { build(); }

CRSRegistry::~CRSRegistry() = default;

CRSRegistry& CRSRegistry::instance() {
    // Never destroyed: entries must outlive every static object that keeps a pointer to one.
    static CRSRegistry* const registry = new CRSRegistry();
    return *registry;
}

void CRSRegistry::build() {
    Data& d = *mData;
    PJ_CONTEXT* context = sharedProjContext();

    PROJ_CRS_LIST_PARAMETERS* parameters = nullptr;
    PROJ_CRS_INFO** list = nullptr;
    int count = 0;
    if (context) {
        static const PJ_TYPE types[] = {PJ_TYPE_PROJECTED_CRS, PJ_TYPE_GEOGRAPHIC_2D_CRS};
        parameters = proj_get_crs_list_parameters_create();
        parameters->types = types;
        // Must equal the length of `types`, since PROJ receives only a pointer to the array.
        parameters->typesCount = 2;
        parameters->bbox_valid = 0;
        parameters->allow_deprecated = 0;
        parameters->celestial_body_name = "Earth";
        list = proj_get_crs_info_list_from_database(context, nullptr, parameters, &count);
        if (!list) {
            count = 0;
            Logger::Instance().Log(LogLevel::Warning,
                                   "CRSRegistry::build() -> PROJ lists no systems : {}",
                                   proj_context_errno_string(context, proj_context_errno(context)));
        }
    } else {
        Logger::Instance().Log(LogLevel::Warning, "CRSRegistry::build() -> no PROJ database : {}",
                               "the catalog holds only the ENU entry");
    }

    // One ENU entry plus `count` listed ones are added, so 100 systems use 101 of 102 places.
    // Adding more entries than reserved would reallocate and leave `all`, `byKey` and `enu`
    // dangling.
    d.entries.reserve(static_cast<std::size_t>(count) + 2);
    d.all.reserve(static_cast<std::size_t>(count) + 1);

    CRS& enu = d.entries.emplace_back();
    enu.code = "ENU";
    enu.name = "ENU";
    enu.urn = "ENU";
    enu.key = "ENU";
    enu.label = "ENU (Topocentric)";
    // The three "%f" are placeholders: Transformer fills them with the geocentric coordinates of
    // the chosen origin.
    enu.definition = "+proj=topocentric +ellps=WGS84 +X_0=%f +Y_0=%f +Z_0=%f units=m +type=crs";
    enu.priority = 2;
    enu.type = CRSType::Topocentric;
    enu.projected = true;
    d.all.push_back(&enu);
    d.byKey[enu.key] = &enu;

    for (int i = 0; i < count; ++i) {
        const PROJ_CRS_INFO* info = list[i];
        CRS& entry = d.entries.emplace_back();
        // PROJ may leave these texts null, and a std::string cannot be assigned from a null
        // pointer.
        entry.authName = info->auth_name ? info->auth_name : "";
        entry.code = info->code ? info->code : "";
        entry.name = info->name ? info->name : "";
        entry.urn = makeUrn(entry.authName, entry.code);
        entry.key = entry.authName + ":" + entry.code;
        entry.definition = entry.key;
        entry.label = "[" + entry.key + "] " + entry.name;
        entry.codeNumber = CRS::codeNumberOf(entry.code);
        entry.projected = info->type == PJ_TYPE_PROJECTED_CRS;
        d.all.push_back(&entry);
        d.byKey[entry.key] = &entry; // a later duplicate key takes the map's place
    }

    // Runs before the sort, and looks up through the local map for the reason given at the
    // constructor.
    applyOverrides(overrideTable(), [&d](std::string_view key) -> CRS* {
        const auto it = d.byKey.find(key);
        return it == d.byKey.end() ? nullptr : it->second;
    });

    std::sort(d.all.begin(), d.all.end(), catalogLess);
    for (const CRS* entry : d.all) {
        // The list is sorted by falling priority, so the first entry below 1 ends the favorites:
        // 2, 1, 0 keeps two.
        if (entry->priority < 1) break;
        d.favorites.push_back(entry);
    }

    if (list) proj_crs_info_list_destroy(list);
    if (parameters) proj_get_crs_list_parameters_destroy(parameters);
}

void CRSRegistry::applyOverrides(std::string_view table, OverrideLookup lookupEntry,
                                 void* context) {
    auto lookup = [&](std::string_view key) { return lookupEntry(context, key); };
    bool header = true;
    while (!table.empty()) {
        const auto end = table.find('\n');
        // Without a final line break `end` is npos, and substr then takes all that is left.
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        if (header) {
            // The first line is dropped before any look at its content, even when it is empty or a
            // "#" line.
            header = false;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        std::string_view fields[6];
        // There is no quoting, so a comma always ends a field. "EPSG:1, B" gives key "EPSG:1",
        // alias "B" and four empty fields; text after a sixth field is ignored.
        for (std::string_view& field : fields) {
            const auto comma = line.find(',');
            field = trim(line.substr(0, comma));
            line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        }
        const auto& [key, alias, usage, urn, priority, normalized] = fields;
        if (key.empty()) continue;
        CRS* entry = lookup(key);
        if (!entry) continue;

        // Label "[EPSG:1] A" with alias "B" and usage "C" becomes "[EPSG:1] A or B (C)". The parts
        // are appended, so a second row for the same key extends the label again.
        if (!alias.empty()) {
            entry->label += " or ";
            entry->label += alias;
        }
        if (!usage.empty()) {
            entry->label += " (";
            entry->label += usage;
            entry->label += ")";
        }
        if (!urn.empty()) entry->urn = urn;
        if (allDigits(priority)) {
            std::int32_t value = 0;
            const auto [last, error] =
                    std::from_chars(priority.data(), priority.data() + priority.size(), value);
            // Digits alone do not ensure a fit: "99999999999" overflows 32 bits, from_chars
            // reports an error and the old priority stays.
            if (error == std::errc() && last == priority.data() + priority.size()) {
                entry->priority = value;
            }
        }
        const CRS* preferred = normalized.empty() ? nullptr : lookup(normalized);
        entry->normalized = preferred ? preferred : entry;
    }
}

const CRS* CRSRegistry::find(std::string_view key) {
    const Data& d = *instance().mData;
    const auto it = d.byKey.find(key);
    return it == d.byKey.end() ? nullptr : it->second;
}

const CRS* CRSRegistry::findUser(std::string_view key) {
    const Data& d = *instance().mData;
    const auto it = d.users.find(key);
    return it == d.users.end() ? nullptr : it->second.get();
}

// An existing entry is updated in place, so pointers handed out earlier see the new definition and
// type.
const CRS* CRSRegistry::getOrCreateUser(std::string_view key, std::string_view definition,
                                        int type) {
    Data& d = *instance().mData;
    if (type < -1 || type > 3) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "CRSRegistry::getOrCreateUser() -> unknown CRS type, kept unchanged : {}", type);
        type = -1;
    }
    auto it = d.users.find(key);
    if (it == d.users.end()) {
        auto entry = std::make_unique<CRS>();
        entry->key = key;
        // Moving the unique_ptr passes on ownership but leaves the CRS at its address, so the
        // reference to its key stays valid while the map copies it.
        it = d.users.emplace(entry->key, std::move(entry)).first;
        d.userList.push_back(it->second.get());
    }
    CRS& entry = *it.value();
    entry.definition = definition;
    if (type != -1) entry.type = static_cast<CRSType>(type);
    return &entry;
}

void CRSRegistry::clearUser() {
    Data& d = *instance().mData;
    // The plain pointers go before their owners, so the list never holds a deleted entry.
    d.userList.clear();
    d.users.clear();
}

const std::vector<const CRS*>& CRSRegistry::all() { return instance().mData->all; }

const std::vector<const CRS*>& CRSRegistry::favorites() { return instance().mData->favorites; }

// This is the live vector: creating a user entry may invalidate iterators into it, and clearUser
// empties it.
const std::vector<const CRS*>& CRSRegistry::userList() { return instance().mData->userList; }

// For "urn:ogc:def:crs:EPSG::4326" the rest is "EPSG::4326", with colons at 4 and 5; the version
// has length 5 - 4 - 1 = 0 and the code is "4326".
std::string CRSRegistry::keyFromUrn(std::string_view urn) {
    // "urn:ogc:def:crs:" AUTHORITY ":" [VERSION] ":" CODE, the whole text: the authority of ASCII
    // letters, the version of digits and dots (may be empty), the code of letters and digits.
    constexpr std::string_view prefix = "urn:ogc:def:crs:";
    if (!urn.starts_with(prefix)) return {};
    std::string_view rest = urn.substr(prefix.size());
    const std::size_t first = rest.find(':');
    if (first == std::string_view::npos) return {};
    const std::size_t second = rest.find(':', first + 1);
    if (second == std::string_view::npos) return {};
    const std::string_view authority = rest.substr(0, first);
    const std::string_view version = rest.substr(first + 1, second - first - 1);
    const std::string_view code = rest.substr(second + 1);
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto versionChar = [&](char c) { return digit(c) || c == '.'; };
    auto codeChar = [&](char c) { return letter(c) || digit(c); };
    auto all = [](std::string_view text, auto accept) {
        return std::all_of(text.begin(), text.end(), accept);
    };
    // The character tests below accept empty text, which is right for the version only, so the
    // other two parts are checked here. A further colon lands in the code and is refused there.
    if (authority.empty() || code.empty()) return {};
    if (!all(authority, letter) || !all(version, versionChar) || !all(code, codeChar)) return {};
    auto upper = [](std::string_view text) {
        std::string result(text);
        for (char& c : result) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return result;
    };
    return upper(authority) + ":" + upper(code);
}

} // namespace Tarn::Coord
