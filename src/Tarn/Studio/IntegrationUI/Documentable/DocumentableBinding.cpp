/*
 * Keeps a format and the value cell it fills in step with each other. Schema loads build a format
 * first and then hand it to setFormat, which drops the old pair. Value loads turn text into JSON
 * and end in the overload taking a JSON pointer, where the format fills a new cell. Drawing and
 * writing are passed on to the format, so a schema has to be loaded before a value can exist.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableSchema.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"

#include <nlohmann/json.hpp>

#include <istream>

namespace Tarn::Studio::IntegrationUI {

DocumentableBinding::~DocumentableBinding() {
    releaseFormat();
    clearValue();
}

// Deletes the format just when it is owned. The flag is cleared along with the pointer, because
// the next format set is owned and would leak if the flag stayed.
void DocumentableBinding::releaseFormat() {
    if ((mFlags & BorrowedFormat) == 0) {
        delete mFormat;
    }
    mFormat = nullptr;
    mFlags &= ~BorrowedFormat;
}

void DocumentableBinding::clearValue() {
    delete mValue;
    mValue = nullptr;
}

// Takes ownership of format, which must not be the one already owned, as that is deleted first.
// The value goes too, since its cell was filled for the old format.
void DocumentableBinding::setFormat(DocumentableFormatBase* format) {
    releaseFormat();
    clearValue();
    mFormat = format;
}

DocumentableBinding* DocumentableBinding::clone(bool shareFormat) const {
    auto* copy = new DocumentableBinding();
    if (mFormat != nullptr) {
        if (shareFormat) {
            // The source has to keep this format for as long as the copy uses it; the flag stops
            // the copy from deleting it.
            copy->mFormat = mFormat;
            copy->mFlags |= BorrowedFormat;
        } else {
            copy->mFormat = mFormat->clone();
        }
    }
    if (mValue != nullptr) {
        copy->mValue = mValue->clone().release();
    }
    return copy;
}

void DocumentableBinding::loadSchema(std::istream& stream) {
    setFormat(DocumentableSchema::buildFromStream(stream));
}

void DocumentableBinding::loadSchema(const nlohmann::ordered_json& schema) {
    setFormat(DocumentableSchema::build(schema));
}

void DocumentableBinding::loadSchema(const std::string& text) {
    setFormat(DocumentableSchema::buildFromText(text));
}

void DocumentableBinding::loadSchema(const char* text, std::size_t length) {
    setFormat(DocumentableSchema::buildFromBuffer(text, length));
}

bool DocumentableBinding::loadValue(const nlohmann::json* json) {
    clearValue();
    if (mFormat == nullptr) {
        return false;
    }
    mValue = new DocumentableValue();
    // The cell stays in place even when this returns false, so it can still be drawn or written.
    return mFormat->deserialize(mValue, json);
}

bool DocumentableBinding::loadValue(std::istream& stream) {
    // With exceptions turned off, bad text gives a discarded result instead of a throw.
    const nlohmann::json json = nlohmann::json::parse(stream, nullptr, false);
    if (json.is_discarded()) {
        clearValue();
        Logger::Instance().Log(LogLevel::Warning,
                               "DocumentableBinding::loadValue() -> value is not valid JSON");
        return false;
    }
    return loadValue(&json);
}

bool DocumentableBinding::loadValue(const std::string& text) {
    return loadValue(text.data(), text.size());
}

bool DocumentableBinding::loadValue(const char* text, std::size_t length) {
    const nlohmann::json json = nlohmann::json::parse(text, text + length, nullptr, false);
    if (json.is_discarded()) {
        clearValue();
        Logger::Instance().Log(LogLevel::Warning,
                               "DocumentableBinding::loadValue() -> value is not valid JSON");
        return false;
    }
    return loadValue(&json);
}

void DocumentableBinding::resetToDefault() {
    clearValue();
    if (mFormat != nullptr) {
        mValue = mFormat->createValue(nullptr);
    }
}

bool DocumentableBinding::render() {
    return mFormat != nullptr && mValue != nullptr && mFormat->renderEditable(mValue);
}

// Unlike render, this passes a null value on: the colour and enum formats write their default for
// it.
bool DocumentableBinding::serialize(nlohmann::ordered_json& out) const {
    return mFormat != nullptr && mFormat->serialize(out, mValue);
}

bool DocumentableBinding::serialize(nlohmann::json& out) const {
    return mFormat != nullptr && mFormat->serialize(out, mValue);
}

} // namespace Tarn::Studio::IntegrationUI
