/*
 * Turns a JSON document into a new FSMProject, or into null when a required part is missing or has
 * the wrong type. MakeFSMDeserializer() picks the format version, and a Reader then descends from
 * the project to its flags, machines, states and transitions. States are read before transitions,
 * because links and automatic settings look up the states they refer to. A failure is logged and
 * noted in the deserializer, and the partly built project is discarded as a whole. Bad flag names
 * only cause a warning. The two versions differ solely in how a transition's automatic setting is
 * stored.
 */
#include "Tarn/VisualFSM/FSMDeserializer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {
namespace {

using ReadJson = nlohmann::json;

// These texts are shared by both versions, so the 3 in them also shows up when a version 4
// document fails.
constexpr const char* kReadProjectMessage =
        "VisualFSM::Deserializer<3> -> failed to deserialize FSMProject";
constexpr const char* kReadFSMMessage = "VisualFSM::Deserializer<3> -> failed to deserialize FSM";
constexpr const char* kReadFlagsMessage =
        "VisualFSM::Deserializer<3> -> failed to deserialize FSM flags";
constexpr const char* kReadStateMessage =
        "VisualFSM::Deserializer<3> -> failed to deserialize State";
constexpr const char* kReadRunnableMessage =
        "VisualFSM::Deserializer<3> -> failed to deserialize Runnable";
constexpr const char* kReadTransitionMessage =
        "VisualFSM::Deserializer<3> -> failed to deserialize Transition";
constexpr const char* kFlagCheckMessage =
        "VisualFSM::Deserializer<3> -> failed to deserialize FlagCheck";

/// Any number (a fraction cut toward zero, clamped to int) or a boolean.
bool ToInt(const ReadJson& value, int& out) {
    // On a false return out is left untouched, here and in the two converters below, so a caller's
    // default survives.
    if (value.is_boolean()) {
        // A boolean counts as 1 or 0.
        out = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_integer() && !value.is_number_unsigned()) {
        // The library reports unsigned values as integers too, so they are kept out of this branch
        // and get their own. Here -3000000000 becomes the smallest int, -2147483648.
        auto number = value.get<std::int64_t>();
        out = static_cast<int>(std::clamp<std::int64_t>(number, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()));
    } else if (value.is_number_unsigned()) {
        // Compared as unsigned, because a value above the signed 64-bit range would turn negative
        // if read as signed. 4000000000 becomes 2147483647.
        auto number = value.get<std::uint64_t>();
        out = static_cast<int>(std::min<std::uint64_t>(number, std::numeric_limits<int>::max()));
    } else if (value.is_number_float()) {
        // Truncated first, then clamped while still a double, since converting an out-of-range
        // double to int is undefined. -2.7 gives -2 and 1e12 gives 2147483647.
        double number = std::trunc(value.get<double>());
        out = static_cast<int>(std::clamp(number,
                                          static_cast<double>(std::numeric_limits<int>::min()),
                                          static_cast<double>(std::numeric_limits<int>::max())));
    } else {
        return false;
    }
    return true;
}

bool ToFloat(const ReadJson& value, float& out) {
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1.0f : 0.0f;
    } else if (value.is_number()) {
        out = static_cast<float>(value.get<double>());
    } else {
        return false;
    }
    return true;
}

bool ToBool(const ReadJson& value, bool& out) {
    if (value.is_boolean()) {
        out = value.get<bool>();
    } else if (value.is_number()) {
        // Any number other than zero is true, so 0.5 counts as true.
        out = value.get<double>() != 0.0;
    } else {
        return false;
    }
    return true;
}

// Gives null for a missing key and also when the value is not an object. A key holding JSON null
// still gives a pointer. The pointer refers into the document and is valid only as long as that
// is.
const ReadJson* Find(const ReadJson& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

bool ReadInt(const ReadJson& object, const char* key, int& out) {
    // A missing key and a value of the wrong type give the same false; callers that must tell them
    // apart use Find() first.
    const ReadJson* value = Find(object, key);
    return value && ToInt(*value, out);
}

bool ReadBool(const ReadJson& object, const char* key, bool& out) {
    const ReadJson* value = Find(object, key);
    return value && ToBool(*value, out);
}

bool ReadString(const ReadJson& object, const char* key, std::string& out) {
    const ReadJson* value = Find(object, key);
    // Numbers are not converted to text.
    if (!value || !value->is_string()) return false;
    out = value->get<std::string>();
    return true;
}

bool ReadUuid(const ReadJson& object, UUID& out) {
    std::string text;
    if (!ReadString(object, "uuid", text)) return false;
    out = DecodeUUID(text);
    return true;
}

// Each end packs the state id in the high 16 bits and the pin in the low 16, both signed. For
// example 6619137 is 101 * 65536 + 1, so state 101 and pin 1; low bits of 0xFFFF give pin -1.
Link UnpackLink(int from, int to) {
    auto high = [](int packed) {
        return static_cast<int>(
                static_cast<std::int16_t>(static_cast<std::uint32_t>(packed) >> 16));
    };
    auto low = [](int packed) {
        return static_cast<int>(
                static_cast<std::int16_t>(static_cast<std::uint32_t>(packed) & 0xFFFF));
    };
    return Link{high(from), low(from), high(to), low(to)};
}

/// The steps of one read; version picks how automatic settings are read.
class Reader {
public:
    Reader(DeserializerBase& owner, int version) : mOwner(owner), mVersion(version) {}

    FSMProject* project(const ReadJson& source) {
        if (!source.is_object()) return fail(kReadProjectMessage), nullptr;
        // Held by a unique_ptr until the end, so that each early return frees it. On success the
        // caller takes over the raw pointer.
        auto project = std::make_unique<FSMProject>();
        project->flagSet = std::make_unique<FlagSet>();
        if (const ReadJson* flags = Find(source, "flags")) {
            bool complete = flags->is_array();
            if (complete) {
                for (const ReadJson& name : *flags) {
                    if (name.is_string()) {
                        project->flagSet->add(name.get<std::string>());
                    } else {
                        // An entry that is not a string is skipped and the remaining names are
                        // still read; the read as a whole does not fail.
                        complete = false;
                    }
                }
            }
            if (!complete) Logger::Instance().Log(LogLevel::Warning, "{}", kReadFlagsMessage);
        }
        const ReadJson* machines = Find(source, "FSMs");
        if (!machines) return fail(kReadProjectMessage), nullptr;
        auto readOne = [&](const ReadJson& element) {
            if (!element.is_null()) fsm(*project, element);
        };
        // For an object the loop visits its values, so machines may be listed under keys as well
        // as in an array. Null entries are skipped.
        if (machines->is_array() || machines->is_object()) {
            for (const ReadJson& element : *machines) readOne(element);
        } else {
            // Any other value goes through the same path: null yields a project without machines,
            // everything else is refused by fsm() as not being an object.
            readOne(*machines);
        }
        // Machines after a bad one are still read, so the check comes last. The flag is not reset
        // here, so a deserializer that has failed once returns null for later documents too.
        if (mOwner.failed) return nullptr; // the project and everything in it go with it
        return project.release();
    }

private:
    // Returns false so that bool steps can end with it directly. When several steps fail, the last
    // message is the one kept in error.
    bool fail(const char* message) {
        mOwner.failed = true;
        mOwner.error = message;
        Logger::Instance().Log(LogLevel::Fatal, "{}", message);
        return false;
    }

    void fsm(FSMProject& project, const ReadJson& source) {
        int id = 0;
        UUID uuid;
        std::string name;
        if (!source.is_object() || !ReadInt(source, "id", id) || !ReadUuid(source, uuid) ||
            !ReadString(source, "name", name)) {
            fail(kReadFSMMessage);
            return;
        }
        // Optional: without it 0 is searched for, and if no state has that id the machine has no
        // initial state.
        int initial = 0;
        if (const ReadJson* value = Find(source, "initialState");
            value && !ToInt(*value, initial)) {
            fail(kReadFSMMessage);
            return;
        }
        FSM* machine = project.createFSM(name, uuid, id);
        // Every negative id from the document is stored as -1.
        if (id < 0) machine->id = -1;
        // Tracks the highest id in use, starting from the machine's own counter, so that connect()
        // cannot hand out one already taken. With ids 101 and 107 the counter ends at 107 and the
        // next link drawn gets 108; if all ids are below 100 it stays at 100.
        int largest = machine->incremental;
        // A failed machine stays in the project, which the whole failed read discards.
        if (const ReadJson* states = Find(source, "states"); states && states->is_array()) {
            for (const ReadJson& element : *states) {
                State* created = state(*machine, element, project.flagSet.get());
                if (mOwner.failed || !created) return;
                // Compares the id the state ended up with, which differs from the document's when
                // that was -1.
                if (created->id == initial) machine->initialState = created;
                largest = std::max(largest, created->id);
            }
        }
        // Must follow the states: enterLink() adds a transition only to end states it can find,
        // and autoSetting() examines the previous state.
        if (const ReadJson* transitions = Find(source, "transitions");
            transitions && transitions->is_array()) {
            for (const ReadJson& element : *transitions) {
                Transition* created = transition(*machine, element, project.flagSet.get());
                if (mOwner.failed || !created) return;
                largest = std::max(largest, created->id);
            }
        }
        machine->incremental = largest;
    }

    State* state(FSM& machine, const ReadJson& source, FlagSet* flags) {
        int id = 0;
        UUID uuid;
        std::string name;
        // A source that is not an object leaves this null, which fails the test below before any
        // other field is read.
        const ReadJson* position = source.is_object() ? Find(source, "position") : nullptr;
        float x = 0.0f, y = 0.0f;
        // All fields are checked before the state is created. The position needs at least two
        // numbers and further ones are ignored; runnables must be present but may be an empty
        // array.
        if (!position || !ReadInt(source, "id", id) || !ReadUuid(source, uuid) ||
            !ReadString(source, "name", name) || !position->is_array() || position->size() < 2 ||
            !ToFloat((*position)[0], x) || !ToFloat((*position)[1], y) ||
            !Find(source, "runnables")) {
            fail(kReadStateMessage);
            return nullptr;
        }
        State* created = machine.createState(name, uuid, id, flags);
        created->x = x;
        created->y = y;
        if (!runnables(created->runnables, *Find(source, "runnables"), flags)) return nullptr;
        // Comes after the runnables and before any transition is read, since autoSetting() relies
        // on the state's last fade and animation.
        created->updateLastValues();
        return created;
    }

    bool runnables(RunnableList& list, const ReadJson& source, FlagSet* flags) {
        if (!source.is_array()) return fail(kReadRunnableMessage);
        list.items.clear();
        list.flagSet = flags;
        for (const ReadJson& element : source) {
            // Each runnable is appended first and filled in place, so a failure leaves a
            // half-filled entry that goes away with the project.
            if (!runnable(list.append(), element, flags)) return false;
        }
        return true;
    }

    bool runnable(Runnable& runnable, const ReadJson& source, FlagSet* flags) {
        using namespace RunnableField;
        if (!source.is_object()) return fail(kReadRunnableMessage);
        // Null keeps the flag set the runnable already has; transitions read their runnables that
        // way.
        if (flags) runnable.flagSet = flags;
        std::string methodName;
        const ReadJson* parameters = Find(source, "parameters");
        if (!ReadString(source, "method", methodName) || !parameters || !parameters->is_array()) {
            return fail(kReadRunnableMessage);
        }
        // Set before the parameters, because the switch below uses it to decide which fields they
        // fill.
        runnable.setMethod(MethodFromName(methodName));
        const ReadJson& p = *parameters;
        // Tested first in each case, as indexing a constant array past its end is undefined.
        // Surplus parameters are ignored.
        auto count = [&](std::size_t needed) { return p.size() >= needed; };
        auto text = [&](std::size_t index, std::size_t offset, std::size_t capacity) {
            if (!p[index].is_string()) return false;
            runnable.setTextAt(offset, capacity, p[index].get<std::string>());
            return true;
        };
        auto flag = [&](std::size_t index, std::size_t offset) {
            bool value = false;
            if (!ToBool(p[index], value)) return false;
            runnable.setBoolAt(offset, value);
            return true;
        };
        auto number = [&](std::size_t index, std::size_t offset) {
            float value = 0.0f;
            if (!ToFloat(p[index], value)) return false;
            runnable.setFloatAt(offset, value);
            return true;
        };
        bool ok = true;
        switch (runnable.method) {
        case kMethodSetActive: ok = count(1) && flag(0, kActive); break;
        case kMethodPlayAnimation:
            ok = count(2) && text(0, kAnimation, kAnimationSize);
            // Only the exact text loop switches looping on. Any other value, even a number, means
            // no loop and is not an error.
            if (ok)
                runnable.setBoolAt(kLoop, p[1].is_string() && p[1].get<std::string>() == "loop");
            break;
        case kMethodFade: ok = count(2) && number(0, kFadeDuration) && flag(1, kFadeIn); break;
        case kMethodSetOpacity: ok = count(1) && number(0, kOpacity); break;
        case kMethodSetAutoRotate: ok = count(1) && flag(0, kAutoRotate); break;
        case kMethodSetFlag:
        case kMethodUnsetFlag: ok = count(1) && text(0, kFlag, kFlagSize); break;
        // Parameters such as ["hall", 1, 2.5, 0] fill the stage and then x, y and z with 1, 2.5
        // and 0. With only three elements count(4) fails and so does the read.
        case kMethodNavigateTo:
            ok = count(4) && text(0, kStage, kStageSize) && number(1, kX) && number(2, kY) &&
                 number(3, kZ);
            break;
        // Methods without a case here accept any parameter array and ignore its content.
        default: break;
        }
        return ok || fail(kReadRunnableMessage);
    }

    Transition* transition(FSM& machine, const ReadJson& source, FlagSet* flags) {
        int from = 0, to = 0, id = 0;
        UUID uuid;
        std::string name;
        bool isAuto = false;
        const ReadJson* link = source.is_object() ? Find(source, "link") : nullptr;
        if (!link || !link->is_object() || !ReadInt(*link, "from", from) ||
            !ReadInt(*link, "to", to) || !ReadInt(source, "id", id) || !ReadUuid(source, uuid) ||
            !ReadString(source, "name", name) || !ReadBool(source, "isAuto", isAuto) ||
            !Find(source, "runnables")) {
            fail(kReadTransitionMessage);
            return nullptr;
        }
        // Stays empty for a transition without an automatic setting. It is worked out before the
        // transition is created, so a bad setting adds nothing to the machine.
        std::optional<AutoSetting> setting;
        if (!autoSetting(machine, source, UnpackLink(from, to), isAuto, setting)) {
            fail(kReadTransitionMessage);
            return nullptr;
        }
        // If an earlier transition has the same link, this one replaces it in the link map.
        Transition* created = machine.createTransition(name, uuid, id, UnpackLink(from, to), flags);
        created->flagSet = flags;
        created->isAuto = isAuto;
        created->autoSetting = setting;
        const ReadJson* appendices = Find(source, "appendices");
        // Flag checks are optional, but once present they must be well formed.
        if (appendices && appendices->is_object()) {
            if (const ReadJson* checks = Find(*appendices, "flagCheck");
                checks && !flagChecks(*created, *checks)) {
                return nullptr;
            }
        }
        if (!runnables(created->runnables, *Find(source, "runnables"), nullptr)) return nullptr;
        return created;
    }

    // Returns false only for a value of the wrong type. True with an empty setting means the
    // transition has none, which is a valid result.
    bool autoSetting(const FSM& machine, const ReadJson& source, const Link& link, bool isAuto,
                     std::optional<AutoSetting>& setting) {
        if (mVersion == 4) {
            const ReadJson* appendices = Find(source, "appendices");
            if (!appendices || !isAuto) return true;
            // These defaults hold for whatever the document leaves out, so a missing or malformed
            // auto object means smart duration and 0.
            setting = AutoSetting{true, 0.0f};
            const ReadJson* automatic =
                    appendices->is_object() ? Find(*appendices, "auto") : nullptr;
            if (!automatic || !automatic->is_object()) return true;
            if (const ReadJson* smart = Find(*automatic, "useSmartDuration");
                smart && !ToBool(*smart, setting->useSmartDuration)) {
                return false;
            }
            if (const ReadJson* duration = Find(*automatic, "duration");
                duration && !ToFloat(*duration, setting->duration)) {
                return false;
            }
            return true;
        }
        // In this version the duration stands in the transition itself and no field says whether
        // it was smart, so that has to be inferred below.
        const ReadJson* after = Find(source, "after");
        if (!isAuto || !after) return true;
        setting = AutoSetting{true, 0.0f};
        if (!ToFloat(*after, setting->duration)) return false;
        // The writer follows the previous state only for a smart setting; where the previous state
        // had something to follow, the document shows which kind was written.
        const State* previous = machine.findState(link.prevState);
        if (previous && !Find(source, "previousAnimation")) {
            if (previous->lastFadeDuration != 0.0f) {
                // With a last fade of 0.5, an after of 0.5 is taken as smart and an after of 2 as
                // a fixed duration.
                setting->useSmartDuration = setting->duration == previous->lastFadeDuration;
            } else if (!previous->lastAnimation.empty()) {
                // A smart setting following an animation would have come with previousAnimation,
                // so its absence means a fixed duration. If the state has neither fade nor
                // animation, smart stays true.
                setting->useSmartDuration = false;
            }
        }
        return true;
    }

    bool flagChecks(Transition& transition, const ReadJson& source) {
        if (!source.is_array()) return fail(kFlagCheckMessage);
        transition.flagChecks.clear();
        // Operators come as separate elements ahead of the flag they apply to, so they are held
        // until it arrives. The sequence flag a, binary X, unary Y, flag b gives the checks (-1,
        // -1, a) and (X, Y, b).
        int binary = -1, unary = -1;
        auto op = [](const ReadJson& value) {
            return value.is_string() ? FlagOpFromText(value.get<std::string>()) : -1;
        };
        for (const ReadJson& element : source) {
            if (!element.is_object()) return fail(kFlagCheckMessage);
            // One element supplies one thing: binary wins over unary, and unary over flag. An
            // object with none of these keys is skipped.
            if (const ReadJson* value = Find(element, "binary")) {
                binary = op(*value);
            } else if (const ReadJson* value = Find(element, "unary")) {
                unary = op(*value);
            } else if (const ReadJson* value = Find(element, "flag")) {
                if (!value->is_string()) return fail(kFlagCheckMessage);
                transition.flagChecks.push_back(
                        FlagCheck{binary, unary, value->get<std::string>()});
                // Reset so that the next flag does not inherit these operators. Operators after
                // the last flag are dropped.
                binary = unary = -1;
            }
        }
        return true;
    }

    DeserializerBase& mOwner;
    int mVersion;
};

} // namespace

// The base reads nothing and returns null without marking a failure.
FSMProject* DeserializerBase::deserialize(const nlohmann::json&) { return nullptr; }

// Each call uses a fresh Reader, while failed and error stay in this object for the caller to
// inspect. A returned project belongs to the caller.
template <int Version>
FSMProject* Deserializer<Version>::deserialize(const nlohmann::json& source) {
    return Reader(*this, Version).project(source);
}

// Only these two versions exist for other files to link against, as the template's body is in this
// source file.
template class Deserializer<3>;
template class Deserializer<4>;

std::unique_ptr<DeserializerBase> MakeFSMDeserializer(const nlohmann::json& document) {
    int version = 3;
    if (document.is_object()) {
        // A version that cannot be read as a number falls back to 3, just like a missing one. The
        // text "4" therefore selects 3, while 4.9 is cut to 4.
        if (const ReadJson* value = Find(document, "version"); value && !ToInt(*value, version))
            version = 3;
    }
    return MakeFSMDeserializer(version);
}

std::unique_ptr<DeserializerBase> MakeFSMDeserializer(int version) {
    // Every number other than 4, whether lower or higher, gets the version 3 reader, so the result
    // is never null.
    if (version == 4) return std::make_unique<Deserializer<4>>();
    return std::make_unique<Deserializer<3>>();
}

} // namespace Tarn::VisualFSM
