/*
 * Runs the project file's writers and readers behind one error boundary per thread and gives them
 * checked access to JSON values. The outermost run logs an exception and turns it into false,
 * while nested runs let it pass, so a fault deep in a tree ends the whole operation. Lookups and
 * conversions throw ProjectFileError on a wrong shape and rely on that boundary. A reader run also
 * brackets the provider's state: failure and deferred work are cleared before the step, and
 * deferred work runs after it.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace Tarn::Studio::IntegrationUI::Json {

namespace {
// Depth of the writers and readers running on this thread: only the outermost one catches.
thread_local int tWriterDepth = 0;
thread_local int tReaderDepth = 0;

// Counts one running level for its lifetime. The destructor also runs while an exception unwinds;
// a count left above zero would make the thread's next outermost run look nested and stop
// catching.
struct DepthScope {
    explicit DepthScope(int& depth) : mDepth(depth) { ++mDepth; }
    ~DepthScope() { --mDepth; }
    int& mDepth;
};

// Being noreturn, it can end a switch's default branch in functions that must return a value.
[[noreturn]] void FailType(const Value& value, const char* expected) {
    throw ProjectFileError(std::string("type must be ") + expected + ", but is " +
                           value.type_name());
}
} // namespace

bool RunWriter(int version, void (*step)(void* context), void* context) {
    // A nested run has no catch: an exception from its step skips the rest of the enclosing steps
    // too, so no caller continues with a half-written child.
    if (tWriterDepth > 0) {
        DepthScope scope(tWriterDepth);
        step(context);
        return true;
    }
    DepthScope scope(tWriterDepth);
    try {
        step(context);
        return true;
    } catch (const std::exception& error) {
        Logger::Instance().Log(LogLevel::Fatal, "Serializer<{}>::serialize() -> {}", version,
                               error.what());
        return false;
    }
}

bool RunReader(int version, Provider* provider, void (*step)(void* context), void* context) {
    if (tReaderDepth > 0) {
        DepthScope scope(tReaderDepth);
        step(context);
        // Without a provider, a nested fault can only show as an exception, so a normal return
        // counts as success.
        return provider == nullptr || !provider->Failed();
    }
    DepthScope scope(tReaderDepth);
    // Only the outermost run resets the provider. A nested reset would erase a failure already
    // recorded and the work the enclosing read has queued.
    if (provider != nullptr) {
        provider->ClearFailure();
        provider->DropDeferred();
    }
    try {
        step(context);
        // What waited for the whole read: references to objects read later, placeholder checks.
        if (provider != nullptr && !provider->Failed()) {
            // Stays inside the try, so a throw from deferred work is logged and recorded like one
            // from the step itself.
            provider->RunDeferred();
        }
    } catch (const std::exception& error) {
        Logger::Instance().Log(LogLevel::Fatal, "Deserializer<{}>::deserialize() -> {}", version,
                               error.what());
        if (provider != nullptr) {
            provider->Fail(error.what());
            provider->DropDeferred();
        }
        return false;
    }
    // A fault the provider found (and logged) without ending the read.
    return provider == nullptr || !provider->Failed();
}

void ExpectObject(const Value& value, const char* what) {
    if (!value.is_object()) {
        throw ProjectFileError(std::string(what) + ": type must be object, but is " +
                               value.type_name());
    }
}

// Null means the key is absent; a value that is not an object throws instead. The result points
// into `object` and is valid only while that stays unchanged.
const Value* Find(const Value& object, std::string_view name) {
    if (!object.is_object()) {
        FailType(object, "object");
    }
    // A view knows its length: the map's comparisons do not measure the key again each time.
    const Value* member = nullptr;
    // When the index answers, its result is final, even a null one; otherwise the map is searched.
    if (MemberIndex::Lookup(object, name, member)) {
        return member;
    }
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Only absence throws: a member holding JSON null is found and returned.
const Value& Require(const Value& object, const char* key) {
    if (const Value* member = Find(object, key)) {
        return *member;
    }
    throw ProjectFileError(std::string("key '") + key + "' not found");
}

const Value& RequireArray(const Value& object, const char* key) {
    const Value& member = Require(object, key);
    if (!member.is_array()) {
        throw ProjectFileError(std::string("\"") + key + "\": type must be array, but is " +
                               member.type_name());
    }
    return member;
}

namespace {
// A 32-bit integer of a number or boolean: integers keep their low 32 bits, floats are truncated
// toward zero and must lie in the type's range.
template <class T> T ToInteger(const Value& value) {
    // The bounds are exclusive and one beyond the type, both exact in a double. For int32,
    // 2147483647.9 lies below 2147483648 and truncates to 2147483647; for uint32, -0.9 lies above
    // -1 and becomes 0.
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    switch (value.type()) {
    // No range check here: 4294967297 becomes 1, and -1 read as uint32 becomes 4294967295.
    case Value::value_t::number_integer: return static_cast<T>(value.get<std::int64_t>());
    case Value::value_t::number_unsigned: return static_cast<T>(value.get<std::uint64_t>());
    case Value::value_t::number_float: {
        const double number = value.get<double>();
        // Written as a negation so that NaN, for which both comparisons are false, is rejected as
        // well.
        if (!(number > kLow && number < kHigh)) {
            throw ProjectFileError("number out of the 32-bit range : " + value.dump());
        }
        return static_cast<T>(number);
    }
    case Value::value_t::boolean: return value.get<bool>() ? 1 : 0;
    default: FailType(value, "number");
    }
}
} // namespace

std::int32_t ToInt32(const Value& value) { return ToInteger<std::int32_t>(value); }

std::uint32_t ToUInt32(const Value& value) { return ToInteger<std::uint32_t>(value); }

double ToDouble(const Value& value) {
    switch (value.type()) {
    case Value::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    case Value::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case Value::value_t::number_float: return value.get<double>();
    case Value::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
    default: FailType(value, "number");
    }
}

float ToFloat(const Value& value) {
    const double number = ToDouble(value);
    constexpr double kMax = std::numeric_limits<float>::max();
    // Converting a double outside float's range is undefined in C++, so such values, 1e39 for
    // instance, become infinity before the cast is reached.
    if (number > kMax) {
        return std::numeric_limits<float>::infinity();
    }
    if (number < -kMax) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(number); // NaN stays NaN
}

// Stricter than the number conversions, which accept booleans: a 0 or 1 throws here.
bool ToBool(const Value& value) {
    if (!value.is_boolean()) {
        FailType(value, "boolean");
    }
    return value.get<bool>();
}

// Returns a reference into the value, not a copy, so the value must outlive its use.
const std::string& ToString(const Value& value) {
    if (!value.is_string()) {
        FailType(value, "string");
    }
    return value.get_ref<const std::string&>();
}

// Turns a failure the provider only recorded into an exception, so that the calling reader stops
// there.
void ThrowIfFailed(const Provider* provider) {
    if (provider != nullptr && provider->Failed()) {
        throw ProjectFileError(provider->Error());
    }
}

// The check comes first, so the UUID is read only from an object that passes it; otherwise the
// reference is written as empty text.
std::string ReferenceText(const Identifiable* object) {
    return IsAliveAndInDocument(object) ? EncodeBase64(object->GetUUID()) : std::string();
}

void LogDroppedEdge(const Identifiable& edge) {
    Logger::Instance().Log(
            LogLevel::Warning,
            "Deserializer<{}>::deserialize() -> graph edge without both ends dropped : {}",
            kFileFormatVersion, EncodeBase64(edge.GetUUID()));
}

// An existing object keeps its members; any other value is replaced.
void MakeObject(OrderedValue& value) {
    if (!value.is_object()) {
        value = OrderedValue::object();
        // Room for the keys of a record, so that adding them moves no member.
        value.get_ref<OrderedValue::object_t&>().reserve(16);
    }
}

// An existing array is kept, so later elements are appended to it. Ordered objects store members
// in a vector, so adding keys to `object` beyond its reserved room can invalidate the returned
// reference.
OrderedValue& MakeArray(OrderedValue& object, const char* key) {
    OrderedValue& member = object[key];
    if (!member.is_array()) {
        member = OrderedValue::array();
    }
    return member;
}

void AppendContained(const SerializerBase& self, Statable* object, OrderedValue& array,
                     void* options, int format) {
    if (object == nullptr) {
        return;
    }
    SerializerBase* writer = self.lookup(object->typeInfo(), 1, format);
    if (writer == nullptr) {
        return;
    }
    OrderedValue element;
    // The element is built apart and added only on success, so a failed writer leaves no partial
    // entry in the array.
    if (writer->serialize(object, &element, options)) {
        array.push_back(std::move(element));
    }
}

// Passes the caller's record writer straight on, without building a tree element as
// AppendContained does.
void WriteContained(const SerializerBase& self, Statable* object, RecordWriter& out, void* options,
                    int format) {
    if (object == nullptr) {
        return;
    }
    if (SerializerBase* writer = self.lookup(object->typeInfo(), 1, format)) {
        writer->serializeRecord(object, out, options);
    }
}

// `object` must not be null. True says that a reader was found and ran, not that it succeeded;
// faults travel through the provider or an exception.
bool ReadContained(const DeserializerBase& self, Statable* object, const Value& value,
                   Provider* provider, void* options, int format) {
    DeserializerBase* reader = self.lookup(object->typeInfo(), 1, format);
    if (reader == nullptr) {
        return false;
    }
    reader->deserialize(object, &value, provider, options);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI::Json
