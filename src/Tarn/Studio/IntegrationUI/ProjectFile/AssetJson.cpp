// Assets and locale data in the project file.

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"

#include <algorithm>
#include <filesystem>

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {

// The asset's path as the file stores it: relative to the project's folder where a relative
// form exists, else absolute; '/' as the separator in both cases.
std::string StoredPath(const Asset& asset) {
    // An empty result means that no relative form exists, and the asset's own path is taken
    // instead.
    std::filesystem::path path = Asset::GetRelativePath(asset, {});
    if (path.empty()) {
        path = asset.path;
    }
    std::string text = path.generic_string();
    // generic_string converts only the separators the platform knows. On Linux a backslash is an
    // ordinary character, so "models\a.glb" needs this step to become "models/a.glb".
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

} // namespace

// Keys that are already in the value win. The contains tests come before the calls, so the path
// and the checksum are worked out only when their key is missing.
void WriteJson(const SerializerBase& self, Asset& asset, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Identifiable>{}.Write(asset, value, options);
    if (!value.contains("filepath")) {
        value["filepath"] = StoredPath(asset);
    }
    if (!value.contains("checksum")) {
        value["checksum"] = asset.GetChecksum();
    }
    Json::AddIfAbsent(value, "assetType", asset.assetType);
}

// "filepath" is required and the other two keys are optional. SetPath runs last, once the stored
// checksum and type are in the asset, and is not reached when an earlier step throws.
void ReadJson(const DeserializerBase& self, Asset& asset, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    ProjectFileReader<Identifiable>{}.Read(asset, value, provider, options);
    Json::ReadOptional(value, "checksum", asset.checksum, Json::ToUInt32);
    Json::ReadOptional(value, "assetType", asset.assetType, Json::ToInt32);
    const std::string& text =
            Json::Member(Json::Require(value, "filepath"), "filepath", Json::ToString);
    // A path built from char8_t text is read as UTF-8 by the standard, whatever the platform's
    // narrow encoding is.
    const std::u8string utf8(text.begin(), text.end());
    asset.SetPath(std::filesystem::path(utf8), true);
}

// Replaces the value with a fresh object, so keys it held before are dropped, unlike in the asset
// writer above.
void WriteJson(const SerializerBase& self, LocaleConfig& locale, OrderedValue& value, void*,
               ProjectFileFormatTag) {
    OrderedValue flags = OrderedValue::array();
    for (std::int32_t flag : locale.flags) {
        flags.push_back(flag);
    }
    value = OrderedValue::object();
    value["primary"] = locale.primary;
    value["flags"] = std::move(flags);
}

void ReadJson(const DeserializerBase& self, LocaleConfig& locale, const Value& value, Provider*,
              void*, ProjectFileFormatTag) {
    Json::ExpectObject(value, "locale");
    // Convert everything first, so a bad entry leaves the configuration as it was.
    LocaleConfig read = locale;
    Json::ReadOptional(value, "primary", read.primary, Json::ToInt32);
    const Value& flags = Json::RequireArray(value, "flags");
    // Entries beyond kLocaleCount are ignored. With fewer entries only the leading flags change,
    // and the rest keep the values copied from the current configuration.
    const std::size_t count = std::min<std::size_t>(flags.size(), LocaleConfig::kLocaleCount);
    for (std::size_t i = 0; i < count; ++i) {
        read.flags[i] = Json::Member(flags[i], "flags", Json::ToInt32);
    }
    locale = read;
}

// Writes one member per key in index order, empty texts included, because the reader requires each
// of the keys.
void Json::WriteLocaleString(RecordWriter& out, const LocaleString& text) {
    out.beginObject();
    for (int i = 0; i < LocaleString::kCount; ++i) {
        out.member(LocaleString::kKeys[static_cast<std::size_t>(i)],
                   text.texts[static_cast<std::size_t>(i)]);
    }
    out.endObject();
}

void WriteJson(const SerializerBase& self, LocaleString& text, OrderedValue& value, void*,
               ProjectFileFormatTag) {
    // Clears any earlier content, so the tree writer starts from a null value and the result holds
    // the locale keys alone.
    value = nullptr;
    Json::TreeRecordWriter out(value);
    Json::WriteLocaleString(out, text);
}

void ReadJson(const DeserializerBase& self, LocaleString& text, const Value& value, Provider*,
              void*, ProjectFileFormatTag) {
    Json::ExpectObject(value, "label");
    // Starts empty rather than from the current texts, since no key may be missing. A missing key
    // or a text of the wrong type throws before the move at the end, and the label stays as it
    // was.
    LocaleString read;
    for (int i = 0; i < LocaleString::kCount; ++i) {
        const char* key = LocaleString::kKeys[static_cast<std::size_t>(i)];
        read.texts[static_cast<std::size_t>(i)] =
                Json::Member(Json::Require(value, key), key, Json::ToString);
    }
    text = std::move(read);
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Asset, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Asset, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::LocaleConfig, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::LocaleConfig, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::LocaleString, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::LocaleString, 0)
