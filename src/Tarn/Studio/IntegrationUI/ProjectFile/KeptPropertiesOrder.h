#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

/**
 * The order of the members of kept feature properties ("featureProperties" of the items an
 * imported GeoJSON feature made) as a project file's text holds them. A project file is parsed
 * into a tree whose objects sort their members, which is the fast parse; kept properties are the
 * only objects whose order is the author's (the order of the file they came from). A table made
 * from the text (each "featureProperties" object taken in order, without a second parse)
 * answers, while installed on the calling thread, for the sorted object its text in the file's
 * order.
 *
 * The records of items of kinds this editor does not know are kept the same way, whole: the
 * table holds their text in the file's order (RecordText), which a save writes back as it was.
 *
 * Usage: the loader collects the table with the parse and installs it (Scope) while the tree is
 * read; readers call Text and RecordText.
 */
class KeptPropertiesOrder {
public:
    /// The table of a project file's text; empty (and made at no cost beyond one search) when the
    /// text holds no "featureProperties" member.
    static std::unique_ptr<KeptPropertiesOrder> Collect(std::string_view text);
    /// The same, with the records of the unknown items of the text's sorted tree
    /// (CollectUnknownItemRecords): what a project file's read installs.
    static std::unique_ptr<KeptPropertiesOrder> Collect(std::string_view text,
                                                        const nlohmann::json& tree);
    /// Items of unknown kinds the table keeps the records of.
    std::size_t unknownItemCount() const { return mRecords.size(); }

    /// Installs a table (null: none) on the calling thread for the scope's life.
    class Scope {
    public:
        explicit Scope(const KeptPropertiesOrder* table);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const KeptPropertiesOrder* mPrevious;
    };

    /// The text of a kept properties object in the order of the installed table's file (each
    /// occurrence of equal objects in turn); its sorted text without a table, or for an object
    /// the table does not hold.
    static std::string Text(const nlohmann::json& kept);

    /// The record an element of the sorted tree stands for, in the file's order, as
    /// AddRecord gave it; the element's sorted text when the installed table holds none.
    static std::string RecordText(const nlohmann::json& element);
    /// Keeps the file's text of an element of the sorted tree (which must outlive the table).
    void AddRecord(const nlohmann::json* element, std::string ordered);

    std::size_t size() const { return mCount; }

private:
    // The sorted text of each object to its texts in the file's order, with the next one to give.
    struct Entry {
        std::vector<std::string> ordered;
        std::size_t next = 0;
    };
    mutable std::unordered_map<std::string, Entry> mOrdered;
    std::unordered_map<const nlohmann::json*, std::string> mRecords;
    std::size_t mCount = 0;
};

} // namespace Tarn::Studio::IntegrationUI
