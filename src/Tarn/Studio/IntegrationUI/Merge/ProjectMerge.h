#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// One object that both authors changed in ways that do not go together.
struct MergeConflict {
    enum class Kind {
        Fields,       ///< both changed the same fields differently (or added it differently)
        DeleteChange, ///< one deleted it, the other changed it
    };
    Kind kind = Kind::Fields;
    std::string uuid;                ///< the object's "uuid"
    std::string type;                ///< its "type" (as either side has it)
    std::string name;                ///< its "name" (mine first, else theirs)
    std::vector<std::string> fields; ///< the fields that differ ("layers (order)" for an order)
    nlohmann::json mine;             ///< my version of the object; null when I deleted it
    nlohmann::json theirs;           ///< their version; null when they deleted it
};

/// Which side's version a conflicting object takes.
enum class MergeChoice { Mine, Theirs };

/**
 * A three-way merge of two versions of one project (mine and theirs) from the version both
 * were made from (the base), on the project's JSON documents. Objects are matched by their
 * "uuid" wherever an array holds them (stage groups, stages, layers, items with route nodes and
 * edges, assets, annotation prototypes), and merged field by field: a change on one side only
 * is taken, the same change on both sides once; different changes of one field, a delete
 * against a change, and two different edits of one value that is not made of objects (a shape's
 * vertices, a vector) are conflicts, which the author settles per object. The order of an array
 * of objects is merged too: one side's reordering is taken, objects added on either side keep
 * their place after the object they followed there; two different reorderings are a conflict
 * of the object holding the array.
 *
 * A few fields of the project itself merge by rule rather than by conflict: "sync" (the content
 * server's ids) is theirs, since the merged project is made on top of their version; the
 * project's id counter ("meta"."uid") covers both sides, and objects that they added get new
 * ids above it where theirs could collide with mine.
 */
class ProjectMerge {
public:
    ProjectMerge(nlohmann::json base, nlohmann::json mine, nlohmann::json theirs);

    /// The objects in conflict, in document order.
    const std::vector<MergeConflict>& conflicts() const { return mConflicts; }
    /// The merged project with every conflict settled as chosen (mine where no choice is
    /// given, by uuid).
    nlohmann::json merged(const std::map<std::string, MergeChoice>& choices = {}) const;
    /// The same choice for every conflict.
    nlohmann::json merged(MergeChoice all) const;

    /// The asset files ("filepath") whose content the merged project takes from their copy:
    /// assets they added or replaced, for the choices given.
    std::vector<std::string>
    theirFiles(const std::map<std::string, MergeChoice>& choices = {}) const;

private:
    struct Run;
    nlohmann::json resolve(const std::map<std::string, MergeChoice>& choices,
                           MergeChoice fallback) const;

    nlohmann::json mBase, mMine, mTheirs;
    std::vector<MergeConflict> mConflicts;
};

} // namespace Tarn::Studio::IntegrationUI
