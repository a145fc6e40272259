/*
 * Holds the name tables, JSON number helpers and validation bookkeeping the component builders
 * share. A build calls checkOrThrow, which runs the builder's validate; that starts with
 * beginValidation, adds errors as checks fail, and leaves the verdict and report in the base class
 * for the exception.
 */
#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

namespace {
// Indexed by the AccessorType value, as are the counts below, so both tables and the bounds in the
// lookups must change together with the enumeration.
constexpr const char* kAccessorTypeNames[] = {"SCALAR", "VEC2", "VEC3", "VEC4",
                                              "MAT2",   "MAT3", "MAT4"};
constexpr int kAccessorComponentCounts[] = {1, 2, 3, 4, 4, 9, 16};
constexpr const char* kAlphaModeNames[] = {"OPAQUE", "MASK", "BLEND"};
} // namespace

const char* AccessorTypeName(AccessorType type) {
    const int index = static_cast<int>(type);
    return index >= 0 && index < 7 ? kAccessorTypeNames[index] : nullptr;
}

int AccessorComponentCount(AccessorType type) {
    const int index = static_cast<int>(type);
    return index >= 0 && index < 7 ? kAccessorComponentCounts[index] : 0;
}

const char* AlphaModeName(AlphaMode mode) {
    const int index = static_cast<int>(mode);
    return index >= 0 && index < 3 ? kAlphaModeNames[index] : nullptr;
}

Base::~Base() = default;

BuilderBase::~BuilderBase() = default;

const std::string& BuilderBase::name() const {
    static const std::string empty;
    return empty;
}

// Resets verdict and report, so validating the same builder again does not carry over old errors.
void BuilderBase::beginValidation(bool writeMessages) {
    mValid = true;
    mWriteMessages = writeMessages;
    mMessage = name();
    mMessage += writeMessages ? " failed build: List of errors: \n"
                              : " failed build: Writing Error Messages is Disabled.";
}

void BuilderBase::addError(std::string_view text) {
    // The verdict falls even when messages are disabled; only the text is skipped.
    mValid = false;
    if (mWriteMessages) {
        mMessage += '\t';
        mMessage += text;
        mMessage += '\n';
    }
}

void BuilderBase::checkOrThrow(bool check, bool writeMessages) {
    if (check && !validate(writeMessages)) {
        throw GltfComponentBuildFailure(mMessage);
    }
}

Json IntJson(std::int32_t value) { return Json(static_cast<std::int64_t>(value)); }

Json FloatJson(float value) { return Json(static_cast<double>(value)); }

Json FloatArrayJson(const std::vector<float>& values) {
    // Starting from an explicit array makes an empty vector come out as [] instead of null.
    Json array = Json::array();
    for (float value : values) {
        array.push_back(static_cast<double>(value));
    }
    return array;
}

} // namespace g2g::GltfComponent
