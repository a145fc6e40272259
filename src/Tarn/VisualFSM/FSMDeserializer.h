#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::VisualFSM {

class FSMProject;

/**
 * Reads the JSON document of an FSM project. A reader serves one call; every failing step sets
 * failed, keeps its message as error and logs it at level 4. A failed read builds nothing.
 */
class DeserializerBase {
public:
    virtual ~DeserializerBase() = default;
    virtual int version() const { return 0; }
    /// A new project owned by the caller, or null on failure.
    virtual FSMProject* deserialize(const nlohmann::json& source);

    bool failed = false;
    std::string error;
};

/// The reader of format version 3 or 4; they differ only in the automatic setting of transitions.
template <int Version> class Deserializer final : public DeserializerBase {
public:
    int version() const override { return Version; }
    FSMProject* deserialize(const nlohmann::json& source) override;
};

extern template class Deserializer<3>;
extern template class Deserializer<4>;

/// Deserializer<4> when the document is an object whose "version" has the integer value 4, else
/// Deserializer<3>.
std::unique_ptr<DeserializerBase> MakeFSMDeserializer(const nlohmann::json& document);
/// Deserializer<4> for 4, Deserializer<3> for every other version.
std::unique_ptr<DeserializerBase> MakeFSMDeserializer(int version);

} // namespace Tarn::VisualFSM
