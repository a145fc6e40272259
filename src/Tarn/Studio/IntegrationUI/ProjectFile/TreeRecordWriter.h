#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/RecordWriter.h"

namespace Tarn::Studio::IntegrationUI::Json {

/**
 * Builds what a record writer writes as a JSON tree.
 *
 * Made over a value, the first value written takes its place; an object written there keeps
 * the members the value already holds: a key it holds gets the new value in its place, or, for
 * keyIfAbsent(), keeps its own. Made over an array with `Elements`, every value written is
 * appended to it.
 */
class TreeRecordWriter final : public RecordWriter {
public:
    explicit TreeRecordWriter(nlohmann::ordered_json& target);
    struct Elements {};
    TreeRecordWriter(nlohmann::ordered_json& array, Elements);
    ~TreeRecordWriter() override;
    TreeRecordWriter(const TreeRecordWriter&) = delete;
    TreeRecordWriter& operator=(const TreeRecordWriter&) = delete;

    void key(std::string_view name) override;
    void keyIfAbsent(std::string_view name) override;
    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void null() override;
    void boolean(bool on) override;
    void integer(std::int64_t number) override;
    void unsignedInteger(std::uint64_t number) override;
    void number(double number) override;
    void text(std::string_view text) override;
    void tree(const nlohmann::ordered_json& value) override;

private:
    // The place of the next value: the target, a new element or member, or (for a key the
    // object already holds) a value that is thrown away.
    nlohmann::ordered_json& place();

    nlohmann::ordered_json& mTarget;
    bool mAppend;
    std::vector<nlohmann::ordered_json*> mOpen; // the containers being written, innermost last
    std::string mKey;
    bool mKeepHeld = false; // the key is written only when the object does not hold it
    std::unique_ptr<nlohmann::ordered_json> mDropped;
};

} // namespace Tarn::Studio::IntegrationUI::Json
