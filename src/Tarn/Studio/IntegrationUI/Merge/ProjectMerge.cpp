/*
 * Merges two edited JSON versions of a project against their common base. The constructor runs the
 * merge once to list the conflicts; merged runs it again with the given choices through resolve,
 * which then renumbers clashing ids, and theirFiles compares that result with mine. Run does the
 * walking: object merges the fields of one object through members and value, and value hands
 * arrays of uuid objects to collection, which calls object again for elements both sides changed.
 * Conflicts gather in the shared Run, while field paths gather in the Owner of the object being
 * merged.
 */
#include "Tarn/Studio/IntegrationUI/Merge/ProjectMerge.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace Tarn::Studio::IntegrationUI {

using nlohmann::json;

namespace {

// A null pointer means the value is absent: two absent values are equal, and an absent one differs
// from a present JSON null.
bool same(const json* a, const json* b) {
    if (!a || !b) return a == b;
    return *a == *b;
}

// The result points into the document, so it holds only while that document lives and is
// unchanged. Null comes back for a missing key as well as for a null or non-object input, which
// lets lookups be chained without checks.
const json* member(const json* object, const std::string& key) {
    if (!object || !object->is_object()) return nullptr;
    auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

bool isObjectWithUuid(const json& value) {
    return value.is_object() && value.contains("uuid") && value["uuid"].is_string();
}

/// Whether an array holds objects known by their uuid (an empty one says nothing).
bool holdsObjects(const json* array, bool& any) {
    if (!array) return true;
    if (!array->is_array()) return false;
    for (const json& element : *array) {
        if (!isObjectWithUuid(element)) return false;
        any = true;
    }
    return true;
}

std::string textOf(const json* object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::int64_t numberOf(const json* value) {
    return value && value->is_number_integer() ? value->get<std::int64_t>() : 0;
}

/// The elements of an array of objects by uuid, and their order.
struct Keyed {
    std::map<std::string, const json*> byUuid;
    std::vector<std::string> order;
    // The first of several elements with the same uuid wins and elements without a uuid are
    // skipped, so order holds each key of byUuid exactly once. The map points into the array,
    // which must outlive it.
    explicit Keyed(const json* array) {
        if (!array || !array->is_array()) return;
        for (const json& element : *array) {
            if (!isObjectWithUuid(element)) continue;
            std::string uuid = element["uuid"].get<std::string>();
            if (byUuid.emplace(uuid, &element).second) order.push_back(uuid);
        }
    }
    const json* find(const std::string& uuid) const {
        auto found = byUuid.find(uuid);
        return found == byUuid.end() ? nullptr : found->second;
    }
};

} // namespace

// One pass over the three documents. It keeps a reference to the choices, so the map has to
// outlive the Run. A conflict is recorded whichever side is chosen, so the list found by the
// constructor also fits later passes with other choices.
struct ProjectMerge::Run {
    const std::map<std::string, MergeChoice>& choices;
    MergeChoice fallback;
    std::vector<MergeConflict> conflicts;

    /// The object whose fields are being merged, gathering the fields in conflict.
    struct Owner {
        bool project = false;
        std::vector<std::string> fields;
        MergeChoice choice = MergeChoice::Mine;
    };

    // A choice is made per object, not per field: it settles all conflicting fields of the object
    // with that uuid.
    MergeChoice choiceFor(const std::string& uuid) const {
        auto found = choices.find(uuid);
        return found == choices.end() ? fallback : found->second;
    }

    static const json* pick(MergeChoice choice, const json* m, const json* t) {
        return choice == MergeChoice::Mine ? m : t;
    }

    /// A merged value; null for one absent from the result.
    std::optional<json> value(const json* b, const json* m, const json* t, Owner& owner,
                              const std::string& path) {
        const auto give = [](const json* v) { return v ? std::optional<json>(*v) : std::nullopt; };
        // Tested before the comparisons, so theirs wins even where only mine changed it, and no
        // conflict is reported.
        if (owner.project && path == "sync") return give(t ? t : m);
        if (owner.project && path == "meta.uid") {
            // Takes the highest counter; a missing or non-integer one counts as 0. With 10 in
            // base, 12 in mine and 15 in theirs the result is 15.
            return json(std::max({numberOf(b), numberOf(m), numberOf(t)}));
        }
        // The three-way rule: base 1, mine 2, theirs 1 gives 2; base 1, mine 1, theirs 3 gives 3;
        // only 1, 2, 3 goes on below. Absence follows the same rule, so a field deleted in mine
        // and untouched in theirs is dropped.
        if (same(m, t) || same(b, t)) return give(m);
        if (same(b, m)) return give(t);
        // Both changed it, differently.
        if (m && t && m->is_object() && t->is_object() && (!b || b->is_object()) &&
            !isObjectWithUuid(*m)) {
            // The members of a plain object keep the same owner, so a conflict inside is listed
            // under a dotted path such as "a.b". An object with a uuid held directly by a field is
            // not opened here; it is taken whole from one side.
            return members(b, m, t, owner, path + ".");
        }
        bool any = false;
        if (m && t && m->is_array() && t->is_array() && holdsObjects(b, any) &&
            holdsObjects(m, any) && holdsObjects(t, any) && any) {
            return collection(b, m, t, owner, path);
        }
        // What remains can't be combined: differing plain values, arrays that don't hold uuid
        // objects, a change of type, or a deletion against a change. If the chosen side lacks the
        // field, the result lacks it too.
        owner.fields.push_back(path);
        return give(pick(owner.choice, m, t));
    }

    /// An object's members merged one by one, their paths under the prefix.
    json members(const json* b, const json* m, const json* t, Owner& owner,
                 const std::string& prefix) {
        json out = json::object();
        // The union of the keys of all sides, so a field present on only one side is still
        // visited.
        std::set<std::string> keys;
        for (const json* side : {b, m, t}) {
            if (!side) continue;
            for (auto it = side->begin(); it != side->end(); ++it) keys.insert(it.key());
        }
        for (const std::string& key : keys) {
            auto merged =
                    value(member(b, key), member(m, key), member(t, key), owner, prefix + key);
            if (merged) out[key] = std::move(*merged);
        }
        return out;
    }

    /// One object known by its uuid, on the sides that hold it (b absent for one added).
    json object(const json* b, const json* m, const json* t, bool project = false) {
        const std::string uuid = textOf(m ? m : t, "uuid");
        Owner own;
        own.project = project;
        own.choice = choiceFor(uuid);
        // Its conflict is listed before those of the objects it holds.
        const std::size_t slot = conflicts.size();
        json out = members(b, m, t, own, "");
        if (!own.fields.empty()) {
            // Nested objects have already appended their conflicts after slot, so inserting there
            // puts the holder first. An index is kept because an iterator would not survive the
            // growth of the vector.
            conflicts.insert(conflicts.begin() + static_cast<std::ptrdiff_t>(slot),
                             conflictOf(MergeConflict::Kind::Fields, m, t, std::move(own.fields)));
        }
        return out;
    }

    static MergeConflict conflictOf(MergeConflict::Kind kind, const json* m, const json* t,
                                    std::vector<std::string> fields) {
        MergeConflict conflict;
        conflict.kind = kind;
        const json* either = m ? m : t;
        conflict.uuid = textOf(either, "uuid");
        conflict.type = textOf(either, "type");
        conflict.name = textOf(either, "name");
        conflict.fields = std::move(fields);
        conflict.mine = m ? *m : json();
        conflict.theirs = t ? *t : json();
        return conflict;
    }

    /// An array of objects by uuid: each object merged, deletions and additions taken, and the
    /// order of those all sides hold merged as one value of the owner.
    json collection(const json* b, const json* m, const json* t, Owner& owner,
                    const std::string& path) {
        const Keyed base(b), mine(m), theirs(t);
        std::map<std::string, json> survivors;
        // Starts with mine's order, then adds uuids found only in theirs and in base, each once.
        // This fixes the order in which conflicts are listed, not the order of the result.
        std::vector<std::string> all = mine.order;
        for (const auto* side : {&theirs, &base}) {
            for (const std::string& uuid : side->order) {
                if (!mine.find(uuid) && std::find(all.begin(), all.end(), uuid) == all.end())
                    all.push_back(uuid);
            }
        }
        for (const std::string& uuid : all) {
            const json* bo = base.find(uuid);
            const json* mo = mine.find(uuid);
            const json* to = theirs.find(uuid);
            if (mo && to) {
                if (same(mo, to) || same(bo, to)) {
                    survivors[uuid] = *mo;
                } else if (same(bo, mo)) {
                    survivors[uuid] = *to;
                } else {
                    // Also reached with bo null, when both sides added the same uuid: a field held
                    // by one side only is then kept, and a field that differs becomes a conflict.
                    survivors[uuid] = object(bo, mo, to);
                }
                continue;
            }
            if (!bo) {
                survivors[uuid] = mo ? *mo : *to; // added on one side
                continue;
            }
            // Deleted on one side (or both): kept deleted unless the other side changed it.
            const json* kept = mo ? mo : to;
            // Both sides deleted it, or the remaining side left it as in base: no survivor and no
            // conflict.
            if (!kept || same(bo, kept)) continue;
            conflicts.push_back(conflictOf(MergeConflict::Kind::DeleteChange, mo, to, {}));
            // Choosing the deleting side gives null, so the object stays out of the result.
            if (const json* chosen = pick(choiceFor(uuid), mo, to)) survivors[uuid] = *chosen;
        }

        // The order of the objects all three hold.
        const auto common = [&](const Keyed& side) {
            std::vector<std::string> order;
            for (const std::string& uuid : side.order) {
                if (base.find(uuid) && mine.find(uuid) && theirs.find(uuid) &&
                    survivors.count(uuid))
                    order.push_back(uuid);
            }
            return order;
        };
        // Only objects held by all three are compared, so an addition or deletion alone never
        // counts as a reordering. Base [A, B, C] against mine [A, X, C] compares as [A, C] on each
        // side.
        const std::vector<std::string> inBase = common(base), inMine = common(mine),
                                       inTheirs = common(theirs);
        std::vector<std::string> order;
        if (inMine == inTheirs || inTheirs == inBase) {
            order = inMine;
        } else if (inMine == inBase) {
            order = inTheirs;
        } else {
            // Both sides reordered, differently. The holder of the array gets the conflict, and
            // its choice settles the order, not the choices of the elements.
            owner.fields.push_back(path + " (order)");
            order = owner.choice == MergeChoice::Mine ? inMine : inTheirs;
        }
        // The others follow the object they follow on the side that holds them; where both
        // sides added after one object, mine come first.
        std::set<std::string> placedBefore; // added by a side already walked
        for (const Keyed* side : {&mine, &theirs}) {
            std::set<std::string> placedNow;
            for (std::size_t i = 0; i < side->order.size(); ++i) {
                const std::string& uuid = side->order[i];
                if (!survivors.count(uuid) ||
                    std::find(order.begin(), order.end(), uuid) != order.end())
                    continue;
                // Walks back to the nearest predecessor already placed; with none, the object goes
                // to the front. With base [A, B], mine [A, X, B] and theirs [A, Y, B], X lands
                // after A; Y then also aims behind A, is moved past X, and the result is [A, X, Y,
                // B].
                auto at = order.begin();
                for (std::size_t j = i; j-- > 0;) {
                    auto placed = std::find(order.begin(), order.end(), side->order[j]);
                    if (placed != order.end()) {
                        at = placed + 1;
                        break;
                    }
                }
                while (at != order.end() && placedBefore.count(*at)) ++at;
                at = order.insert(at, uuid);
                placedNow.insert(uuid);
            }
            // Merged in only after the whole side is walked, so the skip above passes objects
            // placed from the other side and not this side's own.
            placedBefore.insert(placedNow.begin(), placedNow.end());
        }
        json out = json::array();
        for (const std::string& uuid : order) out.push_back(std::move(survivors[uuid]));
        return out;
    }
};

namespace {

/// Calls visit on every object known by its uuid, depth first.
void eachObject(json& value, const std::function<void(json&)>& visit) {
    // The object itself is visited before its children, and the visitor may change its fields in
    // place.
    if (value.is_object()) {
        if (isObjectWithUuid(value)) visit(value);
        for (auto& [key, child] : value.items()) eachObject(child, visit);
    } else if (value.is_array()) {
        for (json& child : value) eachObject(child, visit);
    }
}

/// The ids of the objects of a document, by uuid.
std::map<std::string, std::int64_t> idsOf(const json& document) {
    std::map<std::string, std::int64_t> ids;
    // eachObject needs a mutable value, hence the copy; the visitor only reads.
    json copy = document;
    eachObject(copy, [&ids](json& object) {
        if (object.contains("id") && object["id"].is_number_integer())
            ids[object["uuid"].get<std::string>()] = object["id"].get<std::int64_t>();
    });
    return ids;
}

} // namespace

ProjectMerge::ProjectMerge(json base, json mine, json theirs)
    : mBase(std::move(base)), mMine(std::move(mine)), mTheirs(std::move(theirs)) {
    // Named because the Run keeps a reference to it. The merged document of this pass is dropped;
    // only the conflicts are kept, so Mine is as good a fallback as Theirs.
    const std::map<std::string, MergeChoice> none;
    Run run{none, MergeChoice::Mine, {}};
    run.object(&mBase, &mMine, &mTheirs, true);
    mConflicts = std::move(run.conflicts);
}

// With no single choices, the fallback settles each conflict.
json ProjectMerge::merged(MergeChoice all) const { return resolve({}, all); }

json ProjectMerge::merged(const std::map<std::string, MergeChoice>& choices) const {
    return resolve(choices, MergeChoice::Mine);
}

json ProjectMerge::resolve(const std::map<std::string, MergeChoice>& choices,
                           MergeChoice fallback) const {
    Run run{choices, fallback, {}};
    json out = run.object(&mBase, &mMine, &mTheirs, true);
    // Objects only they added may carry ids that mine gave to others: those get new ones above
    // both sides' counters, and the counter covers them.
    const std::map<std::string, std::int64_t> mineIds = idsOf(mMine);
    std::set<std::int64_t> taken;
    for (const auto& [uuid, id] : mineIds) taken.insert(id);
    std::int64_t counter = out.contains("meta") ? numberOf(member(&out["meta"], "uid")) : 0;
    // taken holds the ids used in mine, seen those met so far in the result; seen also catches two
    // objects of theirs that share an id.
    std::set<std::int64_t> seen;
    eachObject(out, [&](json& object) {
        if (!object.contains("id") || !object["id"].is_number_integer()) return;
        std::int64_t id = object["id"].get<std::int64_t>();
        const bool mineHasIt = mineIds.count(object["uuid"].get<std::string>()) != 0;
        // Objects mine knows keep their ids. If both sides counted to 12 and each gave id 11 to a
        // new object, theirs becomes 13 and the counter written back below is 13.
        if (!mineHasIt && (taken.count(id) || seen.count(id))) {
            id = ++counter;
            object["id"] = id;
        }
        seen.insert(id);
    });
    if (out.contains("meta") && out["meta"].is_object() && out["meta"].contains("uid"))
        out["meta"]["uid"] = counter;
    return out;
}

// Lists the file paths of the merged assets that mine lacks or holds with another checksum or
// path. For an asset unknown to mine, own is null and its fields read as absent, so a present
// checksum or path already counts as a difference. Assets without a path are left out.
std::vector<std::string>
ProjectMerge::theirFiles(const std::map<std::string, MergeChoice>& choices) const {
    std::vector<std::string> files;
    const json result = merged(choices);
    const json* assets = member(&result, "assets");
    if (!assets || !assets->is_array()) return files;
    const json* mineAssets = member(&mMine, "assets");
    const Keyed mine(mineAssets && mineAssets->is_array() ? mineAssets : nullptr);
    for (const json& asset : *assets) {
        if (!isObjectWithUuid(asset)) continue;
        const json* own = mine.find(asset["uuid"].get<std::string>());
        if (!same(member(own, "checksum"), member(&asset, "checksum")) ||
            !same(member(own, "filepath"), member(&asset, "filepath"))) {
            std::string path = textOf(&asset, "filepath");
            if (!path.empty()) files.push_back(path);
        }
    }
    return files;
}

} // namespace Tarn::Studio::IntegrationUI
