/*
 * Stores the audio configuration in the project file as a flat object with one key per playback
 * field, and reads it back. Writer and reader work through the same key names, so a renamed or
 * added field has to be changed in both. The registration function makes the pair known to the
 * project-file registries.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AudioConfigAR.h"

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

void WriteJson(const SerializerBase&, AudioConfigAR& config, OrderedValue& value, void*,
               ProjectFileFormatTag) {
    Json::MakeObject(value);
    value["volume"] = config.volume;
    value["fadeIn"] = config.fadeIn;
    value["fadeOut"] = config.fadeOut;
    value["isSpatial"] = config.isSpatial;
    value["isLoop"] = config.isLoop;
    value["playerType"] = config.playerType;
    value["spatialCurveType"] = config.spatialCurveType;
}

void ReadJson(const DeserializerBase&, AudioConfigAR& config, const Value& value, Provider*, void*,
              ProjectFileFormatTag) {
    Json::ExpectObject(value, "audio configuration");
    // Checks the shape first, before any field of the configuration is touched.
    Json::ReadOptional(value, "volume", config.volume, Json::ToFloat);
    Json::ReadOptional(value, "fadeIn", config.fadeIn, Json::ToFloat);
    Json::ReadOptional(value, "fadeOut", config.fadeOut, Json::ToFloat);
    Json::ReadOptional(value, "isSpatial", config.isSpatial, Json::ToBool);
    Json::ReadOptional(value, "isLoop", config.isLoop, Json::ToBool);
    Json::ReadOptional(value, "playerType", config.playerType, Json::ToInt32);
    Json::ReadOptional(value, "spatialCurveType", config.spatialCurveType, Json::ToInt32);
}

void RegisterAudioConfigAR() {
    // A function-local static is initialised once, even with concurrent callers, so later calls
    // register nothing again.
    static const bool registered = [] {
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<AudioConfigAR>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<AudioConfigAR>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

// Placed at global scope, which is why the type is spelled with its full name.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AudioConfigAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AudioConfigAR, 0)
