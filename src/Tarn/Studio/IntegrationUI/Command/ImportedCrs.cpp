/*
 * Reads single members of a stage's "crs" object, all through FindCrsMember, so that absent keys
 * and wrong types are treated alike. An absent key gives the caller's zero or empty default, while
 * a present value of the wrong type throws.
 */
#include "Tarn/Studio/IntegrationUI/Command/ImportedCrs.h"

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {

namespace {

// The member "crs".key, or null when either is absent.
const nlohmann::json* FindCrsMember(const nlohmann::json& stage, std::string_view key) {
    // A stage that is not an object counts as having no "crs", so it gives defaults instead of an
    // error.
    if (!stage.is_object()) return nullptr;
    auto crs = stage.find("crs");
    if (crs == stage.end()) return nullptr;
    if (!crs->is_object()) {
        throw nlohmann::json::type_error::create(302, "\"crs\" must be an object", &*crs);
    }
    auto member = crs->find(key);
    return member == crs->end() ? nullptr : &*member;
}

} // namespace

filament::math::double3 ReadImportedCrsOffset(const nlohmann::json& stage) {
    const nlohmann::json* offset = FindCrsMember(stage, "offset");
    if (offset == nullptr) return filament::math::double3{0.0};
    // The length is checked too, so a fourth number is refused instead of ignored.
    if (!offset->is_array() || offset->size() != 3) {
        throw nlohmann::json::type_error::create(
                302, "\"offset\" must be an array of three numbers", offset);
    }
    const double a0 = offset->at(0).get<double>();
    const double a1 = offset->at(1).get<double>();
    const double a2 = offset->at(2).get<double>();
    // Turns Z up into Y up: [10, 20, 3] becomes (10, 3, -20).
    return filament::math::double3{a0, a2, -a1};
}

std::int32_t ReadImportedCrsInt(std::string_view key, const nlohmann::json& stage) {
    const nlohmann::json* member = FindCrsMember(stage, key);
    return member == nullptr ? 0 : member->get<std::int32_t>();
}

std::string ReadImportedCrsString(std::string_view key, const nlohmann::json& stage) {
    const nlohmann::json* member = FindCrsMember(stage, key);
    return member == nullptr ? std::string() : member->get<std::string>();
}

} // namespace Tarn::Studio::IntegrationUI
