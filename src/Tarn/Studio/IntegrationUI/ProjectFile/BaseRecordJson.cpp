// The keys every document object starts with: the Statable, Identifiable, Item and Appendix
// writers and readers of the project file.

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {
// Changes the given bit and leaves the others: state 0b101 with bit 0b100 switched off gives
// 0b001.
void SetStateBit(Statable& object, std::uint32_t bit, bool on) {
    object.state = on ? (object.state | bit) : (object.state & ~bit);
}
} // namespace

// The first step of each record. A missing type name is written as an empty text; the three flags
// appear only when set, so this writer does not produce an explicit false.
void WriteRecord(const SerializerBase& self, Statable& object, Json::RecordWriter& out, void*,
                 ProjectFileRecordTag<Statable>) {
    out.memberIfAbsent("type", object.typeName() != nullptr ? object.typeName() : "");
    if ((object.state & Statable::kImmutable) != 0) {
        out.memberIfAbsent("immutable", true);
    }
    if ((object.state & Statable::kUneditable) != 0) {
        out.memberIfAbsent("uneditable", true);
    }
    // Only objects of the document are written: a hidden one is hidden by its author.
    if ((object.state & Statable::kHidden) != 0) {
        out.memberIfAbsent("hidden", true);
    }
}

// A flag whose key is absent keeps its present state, so reading over an existing object changes
// just the flags the record names. An explicit false clears the immutable and uneditable bits.
void ReadJson(const DeserializerBase& self, Statable& object, const Value& value, Provider*, void*,
              ProjectFileFormatTag) {
    Json::ExpectObject(value, "record");
    if (const Value* immutable = Json::Find(value, "immutable")) {
        SetStateBit(object, Statable::kImmutable,
                    Json::Member(*immutable, "immutable", Json::ToBool));
    }
    if (const Value* uneditable = Json::Find(value, "uneditable")) {
        SetStateBit(object, Statable::kUneditable,
                    Json::Member(*uneditable, "uneditable", Json::ToBool));
    }
    // Goes through SetHiddenByAuthor instead of SetStateBit, because two bits are involved. An
    // object with kHidden set but not kHiddenByAuthor is left alone when the record says false.
    if (const Value* hidden = Json::Find(value, "hidden")) {
        // "false" shows only what its author hid: a removed object read over stays removed.
        if (Json::Member(*hidden, "hidden", Json::ToBool)) {
            object.SetHiddenByAuthor(true);
        } else if ((object.state & Statable::kHiddenByAuthor) != 0) {
            object.SetHiddenByAuthor(false);
        }
    }
}

// Adds the identity after the Statable keys. The "appendices" array is written even when it has no
// elements.
void WriteRecord(const SerializerBase& self, Identifiable& object, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<Identifiable>) {
    WriteRecord(self, static_cast<Statable&>(object), out, options,
                ProjectFileRecordTag<Statable>{});
    out.memberIfAbsent("id", object.GetId());
    out.memberIfAbsent("uuid", EncodeBase64(object.GetUUID()));
    out.memberIfAbsent("name", object.GetName());
    out.key("appendices");
    out.beginArray();
    for (Appendix* appendix : object.GetAppendices()) {
        // An appendix that is null, invalid, no longer alive or not visible gets no element, so
        // the array can be shorter than the object's own list.
        if (appendix == nullptr || !appendix->isValid() || !ReferenceInfo::IsAlive(appendix) ||
            !appendix->isVisible()) {
            continue;
        }
        Json::WriteContained(self, appendix, out, options, kProjectFileFormat);
    }
    out.endArray();
}

// Takes the name and the appendices but applies neither "id" nor "uuid": this step leaves the
// object's identity alone. Appendices the object has but the record does not list are not removed
// here.
void ReadJson(const DeserializerBase& self, Identifiable& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Statable>{}.Read(object, value, provider, options);
    if (const Value* name = Json::Find(value, "name")) {
        object.SetName(Json::Member(*name, "name", Json::ToString));
    }
    const Value* appendices = Json::Find(value, "appendices");
    if (appendices == nullptr) {
        return;
    }
    // The key may be absent, but when present it must hold an array. An object in its place gives
    // the message "appendices": type must be array, but is object.
    if (!appendices->is_array()) {
        throw ProjectFileError(std::string("\"appendices\": type must be array, but is ") +
                               appendices->type_name());
    }
    for (const Value& element : *appendices) {
        Json::ExpectObject(element, "\"appendices\" element");
        const std::string& typeName =
                Json::Member(Json::Require(element, "type"), "type", Json::ToString);
        // The "type" text is the one the Statable step wrote for the appendix. VoidType is the
        // answer for a name the registry does not know; that element is skipped and the loop goes
        // on with the next.
        const std::type_index type = TypeRegistry::Instance().FindByName(typeName);
        if (type == TypeRegistry::VoidType()) {
            // An appendix of a feature pack this program does not carry.
            Logger::Instance().Log(LogLevel::Warning,
                                   "Deserializer<{}>::deserialize() -> unknown appendix : {}", 1,
                                   typeName);
            continue;
        }
        // The registry knows other document kinds as well. A kind the object already carries
        // passes; any other must be an appendix kind, or a record could have, say, an item created
        // as an appendix.
        if (object.GetAppendix(type) == nullptr && !Identifiable::IsAppendixKind(type)) {
            throw ProjectFileError("\"appendices\": not an appendix kind : " + typeName);
        }
        Appendix* appendix = object.GetOrCreateAppendix(type);
        if (appendix == nullptr) {
            continue;
        }
        // The caller's options stop here: a contained appendix is read with null options, though
        // the writer hands its options on.
        Json::ReadContained(self, appendix, element, provider, nullptr, kProjectFileFormat);
    }
}

// itemType follows the identity keys, and the reader below checks it against the object.
void WriteRecord(const SerializerBase& self, Item& object, Json::RecordWriter& out, void* options,
                 ProjectFileRecordTag<Item>) {
    WriteRecord(self, static_cast<Identifiable&>(object), out, options,
                ProjectFileRecordTag<Identifiable>{});
    out.memberIfAbsent("itemType", object.itemType);
}

// A record without itemType is accepted. The test comes after the Identifiable step, so name,
// flags and appendices have been read by the time a mismatch throws.
void ReadJson(const DeserializerBase& self, Item& object, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    ProjectFileReader<Identifiable>{}.Read(object, value, provider, options);
    if (const Value* itemType = Json::Find(value, "itemType")) {
        // The kind number belongs to the object's class: a file may confirm it, never change
        // it (code elsewhere trusts the number to tell the class).
        const std::int32_t number = Json::Member(*itemType, "itemType", Json::ToInt32);
        // For an object with itemType 2, a record saying 3 ends the read with a message that holds
        // both numbers and the type name; a record saying 2 passes and assigns nothing.
        if (number != object.itemType) {
            throw ProjectFileError("\"itemType\": " + std::to_string(number) +
                                   " does not match the kind " +
                                   (object.typeName() != nullptr ? object.typeName() : "") + " (" +
                                   std::to_string(object.itemType) + ")");
        }
    }
}

// An appendix builds on Statable, not on Identifiable, so this step adds no id, uuid, name or
// nested appendices. The "type" key it gets from Statable is what the Identifiable reader uses to
// find the kind.
void WriteJson(const SerializerBase& self, Appendix& object, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Statable>{}.Write(object, value, options);
}

// Reads the state flags alone; "type" was already used by the Identifiable reader to choose this
// appendix.
void ReadJson(const DeserializerBase& self, Appendix& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Statable>{}.Read(object, value, provider, options);
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Statable, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Statable, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Identifiable, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Identifiable, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Item, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Item, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::Appendix, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::Appendix, 0)
