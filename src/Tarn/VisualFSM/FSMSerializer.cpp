/*
 * Turns a project into an ordered JSON document, going down from machines to their states and
 * transitions and on to the runnables. A small writer object does the steps for both format
 * versions and reports the first failure through the serializer that owns it. While a state is
 * written, its last one-shot animation and last fade are stored in the state itself. The automatic
 * transitions leaving it read those values afterwards, so a machine's states must be written
 * before its transitions.
 */
#include "Tarn/VisualFSM/FSMSerializer.h"

#include <cstdint>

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

using Json = nlohmann::ordered_json;

// These texts serve both versions: fail copies one of them into the owner's error whatever
// mVersion is.
constexpr const char* kProjectMessage =
        "VisualFSM::Serializer<3> -> failed to serialize FSMProject";
constexpr const char* kFSMMessage = "VisualFSM::Serializer<3> -> failed to serialize FSM";
constexpr const char* kFlagsMessage = "VisualFSM::Serializer<3> -> failed to serialize flags";
constexpr const char* kStateMessage = "VisualFSM::Serializer<3> -> failed to serialize State";
constexpr const char* kRunnableMessage = "VisualFSM::Serializer<3> -> failed to serialize Runnable";
constexpr const char* kTransitionMessage =
        "VisualFSM::Serializer<3> -> failed to serialize Transition";

// The conversion is exact, so 0.1f is written as the double nearest to its float value, about
// 0.100000001, and not as 0.1.
double Widen(float value) { return static_cast<double>(value); }

// Packs the state id into the upper 16 bits and the pin into the lower 16: state 3 with pin 1
// gives 3 * 65536 + 1 = 196609. Higher id bits are cut off, and a state id of -1 with pin 0 gives
// -65536. The shift is done unsigned so that it cannot overflow a signed int.
std::int32_t PackLinkEnd(int stateId, int pin) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(stateId & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(pin & 0xFFFF));
}

/// The steps of one write; version picks the transition form.
class Writer {
public:
    Writer(SerializerBase& owner, int version) : mOwner(owner), mVersion(version) {}

    // Keys already present in an object target survive unless they are written here. A failure
    // stops at once and leaves the target partly filled.
    bool project(const FSMProject& project, Json& target) {
        if (target.is_null()) target = Json::object();
        if (!target.is_object()) return fail(kProjectMessage);
        target["version"] = mVersion == 3 ? Json(3.1) : Json(4);
        target["FSMs"] = Json::array();
        target["flags"] = Json::array();
        // The reference is taken after all keys exist. An ordered_json object stores its members
        // in a vector, so adding a key later could move them and leave the reference dangling.
        Json& machines = target["FSMs"];
        for (const auto& [uuid, machine] : project.fsmsByUuid) {
            if (!machine) continue;
            if (!fsm(*machine, machines.emplace_back(Json::object()))) return false;
        }
        return flags(project.flagSet.get(), target["flags"]);
    }

private:
    // Returns false so that a step can record its message and leave in one statement.
    bool fail(const char* message) {
        mOwner.failed = true;
        mOwner.error = message;
        return false;
    }

    bool flags(const FlagSet* flagSet, Json& target) {
        if (!target.is_array()) return fail(kFlagsMessage);
        if (flagSet) {
            for (auto& name : flagSet->names()) target.push_back(std::move(name));
        }
        return true;
    }

    // Stores -1 as the initial state when the machine has none. As in project, both arrays are
    // created before a reference to either is taken.
    bool fsm(const FSM& machine, Json& target) {
        if (!target.is_object()) return fail(kFSMMessage);
        target["uuid"] = EncodeBase64(machine.uuid);
        target["id"] = machine.id;
        target["name"] = machine.name;
        target["initialState"] = machine.initialState ? machine.initialState->id : -1;
        target["incremental"] = machine.incremental;
        target["states"] = Json::array();
        target["transitions"] = Json::array();
        Json& states = target["states"];
        for (State* state : machine.states) {
            // The loop variable hides the method of the same name, hence the explicit this.
            if (!this->state(*state, states.emplace_back(Json::object()))) return false;
        }
        Json& transitions = target["transitions"];
        for (const auto& [link, transition] : machine.links) {
            // The link holds just an id, but the transition needs the state object for its stored
            // animation and fade. If two states shared an id, the later one would be used.
            const State* previous = nullptr;
            for (const State* state : machine.states) {
                if (state->id == link.prevState) previous = state;
            }
            if (!previous) {
                // Its reader would refuse the element, so the file would no longer load.
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "VisualFSM::Serializer<{}> -> transition {} of FSM \"{}\" leaves no state, left out",
                        mVersion, transition->id, machine.name);
                continue;
            }
            if (!this->transition(*transition, *previous, transitions.emplace_back(Json::object())))
                return false;
        }
        return true;
    }

    // The state is not const because writing it refreshes the two stored values. They are cleared
    // first and then filled by the runnables in list order.
    bool state(State& state, Json& target) {
        if (!target.is_object()) return fail(kStateMessage);
        target["uuid"] = EncodeBase64(state.uuid);
        target["id"] = state.id;
        target["name"] = state.name;
        target["runnables"] = Json::array();
        target["position"] = Json::array({Widen(state.x), Widen(state.y)});
        // Values of runnables that are gone must not outlive them.
        state.lastAnimation.clear();
        state.lastFadeDuration = 0.0f;
        return runnables(state.runnables, &state, target["runnables"]);
    }

    // A null fill means that the runnables belong to a transition and must not affect the values
    // stored for a state.
    bool runnables(const RunnableList& list, State* fill, Json& target) {
        if (!target.is_array()) return fail(kRunnableMessage);
        for (const Runnable& item : list.items) {
            if (!runnable(item, fill, target.emplace_back(Json::object()))) return false;
        }
        return true;
    }

    // Parameters carry no names, so their position in the array is their meaning and must stay
    // fixed. A method without a case is written with an empty array.
    bool runnable(const Runnable& runnable, State* fill, Json& target) {
        using namespace RunnableField;
        if (!target.is_object()) return fail(kRunnableMessage);
        target["method"] = MethodName(runnable.method);
        Json parameters = Json::array();
        switch (runnable.method) {
        case kMethodSetActive: parameters.push_back(runnable.boolAt(kActive)); break;
        case kMethodPlayAnimation:
            parameters.push_back(std::string(runnable.animation()));
            parameters.push_back(runnable.boolAt(kLoop) ? "loop" : "once");
            // Looping animations do not count, since they have no end to wait for. With "wave"
            // once followed by "rest" looped, lastAnimation stays "wave"; a later one-shot
            // animation would replace it.
            if (fill && !runnable.boolAt(kLoop)) fill->lastAnimation = runnable.animation();
            break;
        case kMethodFade:
            parameters.push_back(Widen(runnable.effectiveFadeDuration()));
            parameters.push_back(runnable.boolAt(kFadeIn));
            if (fill) fill->lastFadeDuration = runnable.effectiveFadeDuration();
            break;
        case kMethodSetOpacity: parameters.push_back(Widen(runnable.floatAt(kOpacity))); break;
        case kMethodSetAutoRotate: parameters.push_back(runnable.boolAt(kAutoRotate)); break;
        case kMethodSetFlag:
        case kMethodUnsetFlag: parameters.push_back(std::string(runnable.flag())); break;
        case kMethodNavigateTo:
            parameters.push_back(std::string(runnable.stage()));
            parameters.push_back(Widen(runnable.floatAt(kX)));
            parameters.push_back(Widen(runnable.floatAt(kY)));
            parameters.push_back(Widen(runnable.floatAt(kZ)));
            break;
        default: break;
        }
        target["parameters"] = std::move(parameters);
        return true;
    }

    // A check becomes up to three one-key objects in a row, where -1 means no operator. Binary 1,
    // unary 0 and flag "door" give {"binary":"AND"}, {"unary":"NOT"}, {"flag":"door"}.
    static Json flagChecks(const Transition& transition) {
        Json checks = Json::array();
        for (const FlagCheck& check : transition.flagChecks) {
            if (check.binary != -1) checks.push_back(Json{{"binary", FlagOpText(check.binary)}});
            if (check.unary != -1) checks.push_back(Json{{"unary", FlagOpText(check.unary)}});
            // Written even when empty: without it the operators would join the next check on reading.
            checks.push_back(Json{{"flag", check.flag}});
        }
        return checks;
    }

    // The previous state must already have been written in this run, otherwise its animation and
    // fade are those of an earlier write. The name decides on flag checks, so it has to be the
    // display text and not a trigger identifier.
    bool transition(const Transition& transition, const State& previous, Json& target) {
        if (!target.is_object()) return fail(kTransitionMessage);
        const Link& link = transition.link;
        const bool checksFlags = transition.name == "Check Flags";
        const bool animationCounts = !previous.lastAnimation.empty();
        const bool fadeCounts = previous.lastFadeDuration != 0.0f;
        target["uuid"] = EncodeBase64(transition.uuid);
        target["id"] = transition.id;
        target["name"] = transition.name;
        if (mVersion == 3) {
            // Written first to fix its place before isAuto, as ordered_json keeps insertion order;
            // later assignments change just the value.
            target["after"] = 0.0;
            target["isAuto"] = transition.isAuto;
            if (transition.autoSetting) target["after"] = Widen(transition.autoSetting->duration);
        } else {
            target["isAuto"] = transition.isAuto;
        }
        target["link"] = Json{{"from", PackLinkEnd(link.prevState, link.fromPin)},
                              {"to", PackLinkEnd(link.nextState, link.toPin)},
                              {"prevState", link.prevState},
                              {"nextState", link.nextState}};
        Json appendices = Json::object();
        if (mVersion == 3) {
            // A setting with its own duration keeps it; only a smart one follows the previous state.
            const bool smart = !transition.autoSetting || transition.autoSetting->useSmartDuration;
            // For a smart setting of 2.0, a previous fade of 1.5 makes "after" 1.5. A one-shot
            // animation without a fade adds previousAnimation and leaves "after" at 2.0. A missing
            // setting counts as smart here.
            if (transition.isAuto && smart) {
                if (animationCounts) target["previousAnimation"] = previous.lastAnimation;
                if (fadeCounts) target["after"] = Widen(previous.lastFadeDuration);
            }
        } else if (transition.isAuto) {
            Json automatic = Json::object();
            // Unlike in version 3, a missing setting is written as a fixed duration.
            if (!transition.autoSetting) {
                automatic["useSmartDuration"] = false;
                automatic["duration"] = 0.001;
            } else if (transition.autoSetting->useSmartDuration) {
                automatic["useSmartDuration"] = true;
                if (animationCounts) automatic["animation"] = previous.lastAnimation;
                // A fade supplies the duration even when an animation is named too. With an
                // animation alone no duration is written, and with neither the setting's own value
                // is used.
                if (fadeCounts) {
                    automatic["duration"] = Widen(previous.lastFadeDuration);
                } else if (!animationCounts) {
                    automatic["duration"] = Widen(transition.autoSetting->duration);
                }
            } else {
                automatic["useSmartDuration"] = false;
                automatic["duration"] = Widen(transition.autoSetting->duration);
            }
            appendices["auto"] = std::move(automatic);
        }
        if (checksFlags) appendices["flagCheck"] = flagChecks(transition);
        // The key is left out when there is nothing to put in it, as for a version 3 transition
        // that checks no flags.
        if (!appendices.empty()) target["appendices"] = std::move(appendices);
        target["runnables"] = Json::array();
        return runnables(transition.runnables, nullptr, target["runnables"]);
    }

    SerializerBase& mOwner;
    int mVersion;
};

} // namespace

// The base writes nothing and sets no error.
bool SerializerBase::serialize(const FSMProject*, nlohmann::ordered_json&) { return false; }

template <int Version>
bool Serializer<Version>::serialize(const FSMProject* project, nlohmann::ordered_json& target) {
    // A null project leaves the target untouched and error empty, so callers should test the
    // return value.
    if (!project) return false;
    return Writer(*this, Version).project(*project, target);
}

// The template body is visible only in this source file, so a further version needs its own
// instantiation here and an extern declaration in the header.
template class Serializer<3>;
template class Serializer<4>;

std::unique_ptr<SerializerBase> MakeFSMSerializer(int version) {
    if (version == 3) return std::make_unique<Serializer<3>>();
    return std::make_unique<Serializer<4>>();
}

std::unique_ptr<SerializerBase> MakeFSMSerializerFromJson(const nlohmann::ordered_json& document) {
    if (document.is_object()) {
        auto it = document.find("version");
        // The type is tested first because get<double> throws on a string. Comparing as double
        // accepts both 3 and 3.0, while 3.1 selects version 4.
        if (it != document.end() && it->is_number() && it->get<double>() == 3.0)
            return MakeFSMSerializer(3);
    }
    return MakeFSMSerializer(4);
}

} // namespace Tarn::VisualFSM
