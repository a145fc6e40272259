#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::VisualFSM {

class FSMProject;

/**
 * Writes an FSM project as its JSON document. A writer serves one call; on failure failed is set
 * and error holds the message of the step that failed (steps log nothing themselves).
 */
class SerializerBase {
public:
    virtual ~SerializerBase() = default;
    virtual int version() const { return 0; }
    /// Writes the project into the target (an object, or null to become one).
    virtual bool serialize(const FSMProject* project, nlohmann::ordered_json& target);

    bool failed = false;
    std::string error;
};

/// The writer of format version 3 or 4. Writing fills the lastAnimation and lastFadeDuration of
/// every state, which the automatic transitions leaving it use.
template <int Version> class Serializer final : public SerializerBase {
public:
    int version() const override { return Version; }
    bool serialize(const FSMProject* project, nlohmann::ordered_json& target) override;
};

extern template class Serializer<3>;
extern template class Serializer<4>;

/// Serializer<3> for 3, Serializer<4> for every other version.
std::unique_ptr<SerializerBase> MakeFSMSerializer(int version);
/// The writer of an existing document: Serializer<3> when its "version" equals 3, else Serializer<4>.
std::unique_ptr<SerializerBase> MakeFSMSerializerFromJson(const nlohmann::ordered_json& document);

} // namespace Tarn::VisualFSM
