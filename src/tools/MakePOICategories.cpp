// Makes the POI category catalogue's built-in tables from the OpenStreetMap tagging schema (the
// npm package @openstreetmap/id-tagging-schema, pinned in scripts/setup): every preset that can be
// a point or a vertex becomes one category, grouped by its top-level key, in every language of the
// shell's list (English where the schema has no translation).
//
// Category numbers are stored in projects, so they never change: the number table kept in the
// repository gives each preset and group its number. The editor's own categories that the schema
// has no preset of come from the table of own categories. A preset that the schema drops keeps its
// number and its entry, marked as retired.
//
//     tarn_make_poi_categories <schema dist folder> <number table> <own categories> <output folder>
//         writes, per language, "Categories_<lang>.csv" (the catalogue's CSV format) and
//         "CategoryTerms_<lang>.csv" (the words a search finds each category by), and
//         "CategoryTags.csv" (each category's preset, icon and OpenStreetMap tags). A preset
//         without a number fails: the number table must be brought up to date first.
//     tarn_make_poi_categories --update-numbers <schema dist folder> <number table> <own categories>
//         gives every preset and group of the schema that has no number the next free number of
//         its group's block and marks the numbers of presets the schema no longer has as retired.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The shell's languages, in the order of its list, and the schema's translation of each.
struct Language {
    const char* shell;
    const char* schema;
};
constexpr Language kLanguages[] = {
        {"en_US", "en"}, {"ko_KR", "ko"}, {"zh_CN", "zh-CN"}, {"zh_TW", "zh-TW"}, {"ja_JP", "ja"},
        {"fr_FR", "fr"}, {"de_DE", "de"}, {"it_IT", "it"},    {"pt_BR", "pt-BR"}, {"es_ES", "es"},
};

// New groups get blocks of numbers from here on, clear of every number of the earlier tables
// (-100035 to 70200): the group's own number is the block's first, its presets the ones after.
constexpr std::int64_t kFirstBlock = 100000;
constexpr std::int64_t kBlockSize = 1000;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "tarn_make_poi_categories: %s\n", message.c_str());
    std::exit(1);
}

json ReadJson(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path.string());
    try {
        return json::parse(in);
    } catch (const std::exception& e) {
        Fail(path.string() + ": " + e.what());
    }
}

std::vector<std::string> Split(const std::string& text, char delimiter) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, delimiter)) fields.push_back(field);
    if (!text.empty() && text.back() == delimiter) fields.emplace_back();
    return fields;
}

// The lines of a table of our own, without comments and the header.
std::vector<std::vector<std::string>> ReadTable(const fs::path& path, std::size_t columns) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path.string());
    std::vector<std::vector<std::string>> rows;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto fields = Split(line, ',');
        if (fields.size() != columns)
            Fail(path.string() + ":" + std::to_string(number) + ": " + std::to_string(columns) +
                 " fields expected");
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::int32_t ParseNumber(const std::string& text, const std::string& where) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size() && value >= INT32_MIN && value <= INT32_MAX)
            return static_cast<std::int32_t>(value);
    } catch (const std::exception&) {
    }
    Fail(where + ": \"" + text + "\" is not a category number");
}

// A name as a field of the catalogue's CSV, which has no quoting: a comma becomes U+201A (the
// low comma that looks like one) and line ends become blanks.
std::string Field(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == ',') out += "\xE2\x80\x9A";
        else if (c == '\r' || c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

std::string TopKey(const std::string& id) { return id.substr(0, id.find('/')); }

// --- the number table ------------------------------------------------------------------------

struct NumberRow {
    std::int32_t ncode = 0;
    std::string id;     // a preset id, or "group:<key>"
    bool quick = false; // in the short default list
    bool retired = false;
    std::string name; // the English name when the number was given (names a retired entry)
};

std::vector<NumberRow> ReadNumbers(const fs::path& path) {
    std::vector<NumberRow> rows;
    for (const auto& f : ReadTable(path, 5)) {
        NumberRow row;
        row.ncode = ParseNumber(f[0], path.string());
        row.id = f[1];
        row.quick = f[2] == "1";
        row.retired = f[3] == "retired";
        row.name = f[4];
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteNumbers(const fs::path& path, const std::vector<NumberRow>& rows) {
    std::ofstream out(path, std::ios::binary);
    out << "# The numbers of the POI categories, one line per preset of the OpenStreetMap tagging\n"
           "# schema that can be a point or a vertex, and per group (\"group:<top-level key>\").\n"
           "# Projects store these numbers: a number once given never changes and is never given\n"
           "# again. Lines are added by `tarn_make_poi_categories --update-numbers` when the pinned\n"
           "# schema changes; a preset the schema drops is marked retired and keeps its entry.\n"
           "# QUICK 1 puts the category in the short default list; NAME is the English name when\n"
           "# the number was given.\n"
           "#NCODE,ID,QUICK,STATE,NAME\n";
    for (const auto& row : rows)
        out << row.ncode << ',' << row.id << ',' << (row.quick ? "1" : "0") << ','
            << (row.retired ? "retired" : "") << ',' << Field(row.name) << '\n';
    if (!out) Fail("cannot write " + path.string());
}

// --- the schema ------------------------------------------------------------------------------

struct Schema {
    json presets;                          // id -> preset
    std::map<std::string, json> languages; // schema language -> its "presets" translations
    std::vector<std::string> points;       // ids of the point and vertex presets, sorted

    const json* translation(const std::string& lang, const char* section,
                            const std::string& id) const {
        const auto l = languages.find(lang);
        if (l == languages.end()) return nullptr;
        const auto s = l->second.find(section);
        if (s == l->second.end()) return nullptr;
        const auto t = s->find(id);
        return t == s->end() ? nullptr : &*t;
    }
    // The name of a preset in a language, English where the language has none.
    std::string presetName(const std::string& lang, const std::string& id) const {
        for (const std::string& l : {lang, std::string("en")}) {
            const json* t = translation(l, "presets", id);
            if (t && t->contains("name") && (*t)["name"].is_string() &&
                !(*t)["name"].get<std::string>().empty())
                return (*t)["name"];
        }
        return {};
    }
    // A group's name: the preset of the key itself, else the schema's category of that name,
    // else the field of the key, else the key in words.
    std::string groupName(const std::string& lang, const std::string& key) const {
        for (const std::string& l : {lang, std::string("en")}) {
            for (auto [section, id, member] : {std::tuple{"presets", key, "name"},
                                               std::tuple{"categories", "category-" + key, "name"},
                                               std::tuple{"fields", key, "label"}}) {
                const json* t = translation(l, section, id);
                if (t && t->contains(member) && (*t)[member].is_string() &&
                    !(*t)[member].get<std::string>().empty())
                    return (*t)[member];
            }
        }
        std::string words = key;
        std::replace(words.begin(), words.end(), '_', ' ');
        if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') words[0] -= 'a' - 'A';
        return words;
    }
    // The words a search finds a preset by in a language: its name, other names and terms.
    void searchWords(const std::string& lang, const std::string& id,
                     std::vector<std::string>& words) const {
        const json* t = translation(lang, "presets", id);
        if (!t) return;
        if (t->contains("name") && (*t)["name"].is_string()) words.push_back((*t)["name"]);
        for (const char* list : {"aliases", "terms"}) {
            if (!t->contains(list)) continue;
            const json& value = (*t)[list];
            // Translations keep their lists as arrays or as one comma-separated text.
            if (value.is_array()) {
                for (const auto& w : value)
                    if (w.is_string()) words.push_back(w);
            } else if (value.is_string()) {
                for (const auto& w : Split(value.get<std::string>(), ',')) words.push_back(w);
            }
        }
    }
};

Schema ReadSchema(const fs::path& dist) {
    Schema schema;
    schema.presets = ReadJson(dist / "presets.json");
    for (auto it = schema.presets.begin(); it != schema.presets.end(); ++it) {
        if (it.key().rfind("@", 0) == 0) continue; // templates the other presets copy from
        const json& geometry = it.value().value("geometry", json::array());
        const bool point = std::any_of(geometry.begin(), geometry.end(),
                                       [](const json& g) { return g == "point" || g == "vertex"; });
        if (point) schema.points.push_back(it.key());
    }
    std::sort(schema.points.begin(), schema.points.end());
    for (const auto& lang : kLanguages) {
        const json translations =
                ReadJson(dist / "translations" / (std::string(lang.schema) + ".json"));
        const auto top = translations.find(lang.schema);
        if (top == translations.end() || !top->contains("presets"))
            Fail(std::string("translations/") + lang.schema + ".json has no presets");
        schema.languages[lang.schema] = (*top)["presets"];
    }
    return schema;
}

// The concrete tags of a preset ("*" means any value and is no tag a feature could carry).
std::vector<std::pair<std::string, std::string>> ConcreteTags(const json& preset) {
    std::vector<std::pair<std::string, std::string>> tags;
    const auto found = preset.find("tags");
    if (found == preset.end() || !found->is_object()) return tags;
    for (auto it = found->begin(); it != found->end(); ++it)
        if (it.value().is_string() && it.value() != "*") tags.emplace_back(it.key(), it.value());
    return tags;
}

// --- own categories --------------------------------------------------------------------------

struct OwnCategory {
    std::int32_t ncode = 0;
    std::string group;                        // top-level key
    std::string parent;                       // preset id, may be empty
    std::string tags;                         // "k=v;k=v"
    std::map<std::string, std::string> names; // schema language -> name
};

std::vector<OwnCategory> ReadOwn(const fs::path& path) {
    std::vector<OwnCategory> own;
    for (const auto& f : ReadTable(path, 7)) {
        OwnCategory c;
        c.ncode = ParseNumber(f[0], path.string());
        c.group = f[1];
        c.parent = f[2];
        c.tags = f[3];
        c.names["en"] = f[4];
        if (!f[5].empty()) c.names["ko"] = f[5];
        if (!f[6].empty()) c.names["ja"] = f[6];
        own.push_back(std::move(c));
    }
    return own;
}

// --- updating the numbers --------------------------------------------------------------------

int UpdateNumbers(const fs::path& dist, const fs::path& table, const fs::path& ownTable) {
    const Schema schema = ReadSchema(dist);
    std::vector<NumberRow> rows = ReadNumbers(table);
    std::set<std::int32_t> taken;
    std::map<std::string, std::size_t> byId;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        taken.insert(rows[i].ncode);
        byId[rows[i].id] = i;
    }
    for (const auto& c : ReadOwn(ownTable)) taken.insert(c.ncode);

    std::set<std::string> wanted(schema.points.begin(), schema.points.end());
    std::set<std::string> keys;
    for (const auto& id : schema.points) keys.insert(TopKey(id));
    for (const auto& key : keys) wanted.insert("group:" + key);
    for (auto& row : rows) {
        row.retired = !wanted.count(row.id);
        if (row.name.empty() && !row.retired)
            row.name = row.id.rfind("group:", 0) == 0 ? schema.groupName("en", row.id.substr(6))
                                                      : schema.presetName("en", row.id);
    }

    // Groups first, each taking the next free block; then each preset the next free number of
    // its group's block.
    std::map<std::string, std::int64_t> blockOf;
    for (const auto& row : rows)
        if (row.id.rfind("group:", 0) == 0) blockOf[row.id.substr(6)] = row.ncode;
    std::int64_t nextBlock = kFirstBlock;
    for (const auto& [key, start] : blockOf) nextBlock = std::max(nextBlock, start + kBlockSize);
    for (const auto& key : keys) {
        if (blockOf.count(key)) continue;
        while (taken.count(static_cast<std::int32_t>(nextBlock))) nextBlock += kBlockSize;
        blockOf[key] = nextBlock;
        taken.insert(static_cast<std::int32_t>(nextBlock));
        rows.push_back({static_cast<std::int32_t>(nextBlock), "group:" + key, false, false,
                        schema.groupName("en", key)});
        byId["group:" + key] = rows.size() - 1;
        nextBlock += kBlockSize;
    }
    for (const auto& id : schema.points) {
        if (byId.count(id)) continue;
        const std::int64_t start = blockOf[TopKey(id)];
        std::int64_t n = start + 1;
        while (n < start + kBlockSize && taken.count(static_cast<std::int32_t>(n))) ++n;
        if (n == start + kBlockSize) Fail("the block of group " + TopKey(id) + " is full");
        taken.insert(static_cast<std::int32_t>(n));
        rows.push_back(
                {static_cast<std::int32_t>(n), id, false, false, schema.presetName("en", id)});
        byId[id] = rows.size() - 1;
    }
    WriteNumbers(table, rows);
    return 0;
}

// --- making the tables -----------------------------------------------------------------------

// One line of the tables before it is written in a language.
struct Line {
    std::int32_t ncode = 0;
    std::int32_t dpCode = 0;
    bool group = false;
    bool quick = false;
    bool retired = false;
    std::string key;      // top-level key of the group
    std::string id;       // preset id (empty for own categories and groups)
    std::string parentId; // preset whose name is SEC2 (empty when none)
    const OwnCategory* own = nullptr;
    std::string retiredName; // English name of a retired preset
    std::string sortKey;
};

class TableWriter {
public:
    explicit TableWriter(const fs::path& path) : mOut(path, std::ios::binary), mPath(path) {
        if (!mOut) Fail("cannot write " + path.string());
    }
    // Lines end in CR LF; the last one has none.
    void line(const std::string& text) {
        if (mLines++) mOut << "\r\n";
        mOut << text;
    }
    ~TableWriter() {
        mOut.flush();
        if (!mOut) Fail("cannot write " + mPath.string());
    }

private:
    std::ofstream mOut;
    fs::path mPath;
    int mLines = 0;
};

std::string Join(const std::vector<std::string>& words) {
    // Each word once, in order; a lower-case copy of each word with capitals beside it, since a
    // search matches exact bytes ("elevator" finds "Elevator").
    std::vector<std::string> all;
    std::set<std::string> seen;
    auto add = [&](std::string w) {
        w = Field(w);
        std::replace(w.begin(), w.end(), '|', ' ');
        if (!w.empty() && seen.insert(w).second) all.push_back(w);
    };
    for (const auto& w : words) {
        add(w);
        std::string lower = w;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        add(lower);
    }
    std::string text;
    for (const auto& w : all) text += (text.empty() ? "" : "|") + w;
    return text;
}

int MakeTables(const fs::path& dist, const fs::path& table, const fs::path& ownTable,
               const fs::path& outDir) {
    const Schema schema = ReadSchema(dist);
    const std::vector<NumberRow> rows = ReadNumbers(table);
    const std::vector<OwnCategory> own = ReadOwn(ownTable);

    std::map<std::string, const NumberRow*> byId;
    std::set<std::int32_t> numbers;
    for (const auto& row : rows) {
        if (!numbers.insert(row.ncode).second)
            Fail("number " + std::to_string(row.ncode) + " is given twice in " + table.string());
        byId[row.id] = &row;
    }
    for (const auto& c : own)
        if (!numbers.insert(c.ncode).second)
            Fail("own category " + std::to_string(c.ncode) + " takes a number of " +
                 table.string());

    const std::set<std::string> points(schema.points.begin(), schema.points.end());
    for (const auto& id : schema.points)
        if (!byId.count(id) || byId[id]->retired)
            Fail("preset " + id + " has no number: run tarn_make_poi_categories --update-numbers " +
                 dist.string() + " " + table.string() + " " + ownTable.string());

    // The parent of a preset is its nearest ancestor below the top-level key that is a point
    // preset too ("amenity/toilets" of "amenity/toilets/disposal/flush"); the key's own preset
    // ("amenity") is the group, not a parent.
    auto parentOf = [&](const std::string& id) -> std::string {
        std::string p = id;
        while (true) {
            const auto slash = p.rfind('/');
            if (slash == std::string::npos) return {};
            p.resize(slash);
            if (p.find('/') == std::string::npos) return {};
            if (points.count(p)) return p;
        }
    };

    std::vector<Line> lines;
    std::set<std::string> keys;
    for (const auto& row : rows) {
        Line l;
        l.ncode = row.ncode;
        l.quick = row.quick;
        if (row.id.rfind("group:", 0) == 0) {
            if (row.retired) continue; // a group without presets has nothing to head
            l.group = true;
            l.key = row.id.substr(6);
            l.sortKey = l.key;
            keys.insert(l.key);
        } else {
            l.id = row.id;
            l.key = TopKey(row.id);
            l.retired = row.retired;
            l.retiredName = row.name;
            if (!l.retired) l.parentId = parentOf(row.id);
            l.dpCode = l.parentId.empty() ? row.ncode : byId[l.parentId]->ncode;
            l.sortKey = l.key + "\x01" + row.id;
        }
        lines.push_back(std::move(l));
    }
    for (const auto& c : own) {
        Line l;
        l.ncode = c.ncode;
        l.key = c.group;
        l.own = &c;
        if (!c.parent.empty()) {
            if (!points.count(c.parent))
                Fail("own category " + std::to_string(c.ncode) + ": " + c.parent +
                     " is no point preset");
            l.parentId = c.parent;
            l.dpCode = byId[c.parent]->ncode;
            l.sortKey = c.group + "\x01" + c.parent + "\x02" + c.names.at("en");
        } else {
            l.dpCode = c.ncode;
            l.sortKey = c.group + "\x01~" + c.names.at("en");
        }
        if (!keys.count(c.group))
            Fail("own category " + std::to_string(c.ncode) + ": no group " + c.group);
        lines.push_back(std::move(l));
    }
    for (auto& l : lines)
        if (!l.group && !keys.count(l.key)) Fail("preset " + l.id + " has no group line");
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return a.sortKey < b.sortKey; });

    fs::create_directories(outDir);
    for (const auto& lang : kLanguages) {
        TableWriter csv(outDir / ("Categories_" + std::string(lang.shell) + ".csv"));
        TableWriter terms(outDir / ("CategoryTerms_" + std::string(lang.shell) + ".csv"));
        csv.line("#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK");
        terms.line("#NCODE,TERMS");
        for (const auto& l : lines) {
            const std::string group = Field(schema.groupName(lang.schema, l.key));
            if (l.group) {
                csv.line(std::to_string(l.ncode) + "," + group + ",,,,3,3,0");
                continue;
            }
            std::string name, parent;
            std::vector<std::string> words;
            if (l.own) {
                const auto n = l.own->names.find(lang.schema);
                name = n != l.own->names.end() ? n->second : l.own->names.at("en");
                words.push_back(name);
                words.push_back(l.own->names.at("en"));
            } else if (l.retired) {
                name = l.retiredName + " (retired)";
                words.push_back(l.retiredName);
            } else {
                name = schema.presetName(lang.schema, l.id);
                schema.searchWords(lang.schema, l.id, words);
                if (std::string(lang.schema) != "en") schema.searchWords("en", l.id, words);
            }
            if (!l.parentId.empty()) parent = schema.presetName(lang.schema, l.parentId);
            // SEC2 names the parent and SEC3 the category where there is a parent; the key's own
            // preset is the group's plain entry.
            std::string sec2, sec3;
            if (!parent.empty()) {
                sec2 = parent;
                sec3 = name;
            } else if (l.id != l.key) {
                sec2 = name;
            }
            csv.line(std::to_string(l.ncode) + "," + group + "," + Field(sec2) + "," + Field(sec3) +
                     "," + std::to_string(l.dpCode) + ",3,3," + (l.quick ? "1" : "0"));
            terms.line(std::to_string(l.ncode) + "," + Join(words));
        }
    }

    TableWriter tags(outDir / "CategoryTags.csv");
    tags.line("#NCODE,PRESET,ICON,TAGS");
    for (const auto& l : lines) {
        if (l.group || l.retired) continue;
        std::string tagText, icon, preset;
        if (l.own) {
            tagText = l.own->tags;
        } else {
            const json& p = schema.presets[l.id];
            for (const auto& [k, v] : ConcreteTags(p)) {
                if (k.find_first_of(",;=") != std::string::npos ||
                    v.find_first_of(",;=") != std::string::npos)
                    Fail("preset " + l.id + ": a tag holds ',', ';' or '='");
                tagText += (tagText.empty() ? "" : ";") + k + "=" + v;
            }
            icon = p.value("icon", "");
            preset = l.id;
        }
        tags.line(std::to_string(l.ncode) + "," + preset + "," + Field(icon) + "," + tagText);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--update-numbers")
        return UpdateNumbers(argv[2], argv[3], argv[4]);
    if (argc == 5) return MakeTables(argv[1], argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: tarn_make_poi_categories <schema dist> <number table> <own categories> "
                 "<output folder>\n"
                 "       tarn_make_poi_categories --update-numbers <schema dist> <number table> "
                 "<own categories>\n");
    return 2;
}
