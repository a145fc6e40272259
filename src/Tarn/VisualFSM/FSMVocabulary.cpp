/*
 * Holds the words of the state-machine editor and translates between them and the numbers used in
 * memory. Triggers go from identifier to display text and from there to a position in the event
 * list, while methods and flag operators map both ways. The lookup tables are built on first use
 * from constant rows or from the vocabulary and do not change afterwards. The label function
 * combines these names with a runnable's parameters and reports through a status whether the
 * runnable is usable.
 */
#include "Tarn/VisualFSM/FSMVocabulary.h"

#include <cstdio>
#include <string>

#include <tsl/robin_map.h>

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/Runnable.h"

namespace Tarn::VisualFSM {
namespace {

using TextMap = tsl::robin_map<std::string, std::string>;

struct TriggerRow {
    const char* identifier;
    const char* text;
};

// The row order carries no meaning, because trigger indexes come from the events list of the
// vocabulary. The texts must equal the entries there exactly, or TriggerIndexOf returns -1.
constexpr TriggerRow kTriggers[] = {
        {"beginning", "Beginning"},
        {"wait_for_seconds", "Wait For Seconds"},
        {"check_flags", "Check Flags"},
        {"entering_rendering_range", "Entered Rendering Range"},
        {"entering_action_range", "Entered Action Range"},
        {"entering_custom_range", "Entered Custom Range"},
        {"exiting_rendering_range", "Exited Rendering Range"},
        {"exiting_action_range", "Exited Action Range"},
        {"exiting_custom_range", "Exited Custom Range"},
        {"on_tapped", "On Tapped"},
        {"on_untapped", "On Untapped"},
};

// The two variants differ in one key: the creation table knows "Wait For Seconds" as "auto", the
// validity table knows it as "wait_for_seconds".
TextMap BuildTriggerTable(bool forCreation) {
    TextMap table;
    table.emplace("invalid", "invalid");
    for (const auto& row : kTriggers) {
        if (forCreation && std::string_view(row.identifier) == "wait_for_seconds") {
            table.emplace("auto", row.text);
        } else {
            table.emplace(row.identifier, row.text);
        }
    }
    return table;
}

const TextMap& CreationTable() {
    static const TextMap table = BuildTriggerTable(true);
    return table;
}

const TextMap& ValidityTable() {
    static const TextMap table = BuildTriggerTable(false);
    return table;
}

// Maps a method name to its position in the vocabulary, so "Fade" gives 2. Built from the same
// list that MethodName reads, which keeps both directions in agreement.
const tsl::robin_map<std::string, int>& MethodTable() {
    static const tsl::robin_map<std::string, int> table = [] {
        tsl::robin_map<std::string, int> map;
        map.emplace("invalid", -1);
        const auto& methods = FSMVocabulary::Get().methods;
        for (int i = 0; i < static_cast<int>(methods.size()); ++i) map.emplace(methods[i], i);
        return map;
    }();
    return table;
}

} // namespace

// Positions are data here: the method order must match the kMethod constants, and reordering the
// events changes what TriggerIndexOf returns. The three lists are methods, state names and events.
const FSMVocabulary& FSMVocabulary::Get() {
    static const FSMVocabulary vocabulary{
            {"Set Active", "Play Animation", "Fade", "Set Opacity", "Set Auto-Rotate", "Set Flag",
             "Unset Flag", "Navigate To"},
            {"Idle", "Appearance", "Looping", "Action", "A_Looping", "Disappearance", "In_CR"},
            {"Wait For Seconds", "Check Flags", "Beginning", "Entered Rendering Range",
             "Entered Action Range", "Entered Custom Range", "Exited Rendering Range",
             "Exited Action Range", "Exited Custom Range", "On Tapped", "On Untapped"},
    };
    return vocabulary;
}

// Text that is not a key comes back unchanged, so passing a display text again does no harm.
// "auto" becomes "Wait For Seconds", while "wait_for_seconds" stays as it is.
std::string TriggerDisplayText(std::string_view trigger) {
    const auto& table = CreationTable();
    auto it = table.find(std::string(trigger));
    return it != table.end() ? it->second : std::string(trigger);
}

// Accepts an identifier or a display text: "on_tapped" and "On Tapped" both give 9. "auto" is
// neither in this table nor among the events and gives -1.
int TriggerIndexOf(std::string_view trigger) {
    const auto& table = ValidityTable();
    auto it = table.find(std::string(trigger));
    return IndexOfString(FSMVocabulary::Get().events,
                         it != table.end() ? std::string_view(it->second) : trigger);
}

// Numbers outside 0 to 2 become "-", which FlagOpFromText reads back as -1, the value for no
// operator.
const char* FlagOpText(int op) {
    switch (op) {
    case 0: return "NOT";
    case 1: return "AND";
    case 2: return "OR";
    default: return "-";
    }
}

int FlagOpFromText(std::string_view text) {
    if (text == "NOT") return 0;
    if (text == "AND") return 1;
    if (text == "OR") return 2;
    return -1;
}

// The pointer leads into the static vocabulary and stays valid while the program runs. Numbers
// outside the list give "invalid", which MethodFromName turns into -1.
const char* MethodName(int method) {
    const auto& methods = FSMVocabulary::Get().methods;
    if (method < 0 || method >= static_cast<int>(methods.size())) return "invalid";
    return methods[method].c_str();
}

int MethodFromName(std::string_view name) {
    const auto& table = MethodTable();
    auto it = table.find(std::string(name));
    return it != table.end() ? it->second : -1;
}

// The valid status reads "NONE", but RunnableLabel does not show it, since it adds a suffix for
// the other statuses only.
const char* RunnableStatusText(int status) {
    switch (status) {
    case kRunnableValid: return "NONE";
    case kRunnableUnknown: return "UNKNOWN";
    case kRunnableInvalid: return "INVALID";
    case kRunnableIncompatible: return "INCOMPATIBLE";
    case kRunnableBadParameter: return "BAD_PARAMETER";
    default: return "UNKNOWN";
    }
}

// Sets the status in every case and returns text even for a runnable that cannot be used. The
// given vocabulary may be narrower than the built-in one, and a method it does not list is
// reported as incompatible before the parameters are looked at.
const char* RunnableLabel(const Runnable& runnable, const FSMVocabulary& vocabulary, int& status) {
    using namespace RunnableField;
    if (runnable.method != kMethodNone &&
        IndexOfString(vocabulary.methods, MethodName(runnable.method)) < 0) {
        status = kRunnableIncompatible;
        return FormatScratchBuffer("INCOMPATIBLE");
    }
    if (runnable.method == kMethodNone) {
        status = kRunnableInvalid;
        return FormatScratchBuffer("INVALID");
    }
    status = kRunnableValid;
    // Texts are bounded by their fields, so copies into std::string stay small.
    std::string text;
    // Copying into a std::string gives the formatting calls below a terminated text. An empty
    // animation or stage is a bad parameter.
    switch (runnable.method) {
    case kMethodPlayAnimation:
        text = runnable.animation();
        if (text.empty()) status = kRunnableBadParameter;
        break;
    case kMethodSetFlag:
    case kMethodUnsetFlag:
        text = runnable.flag();
        // Without a flag set the name cannot be checked, so the runnable is invalid. With one, an
        // empty or unlisted name is a bad parameter.
        if (!runnable.flagSet) {
            status = kRunnableInvalid;
        } else if (text.empty() || !runnable.flagSet->contains(text)) {
            status = kRunnableBadParameter;
        }
        break;
    case kMethodNavigateTo:
        text = runnable.stage();
        if (text.empty()) status = kRunnableBadParameter;
        break;
    default: break;
    }
    char suffix[64] = "";
    // An unlisted flag "door" gives the label "Set Flag (door) - BAD_PARAMETER"; for a valid
    // runnable the suffix stays empty.
    if (status != kRunnableValid)
        std::snprintf(suffix, sizeof suffix, " - %s", RunnableStatusText(status));

    switch (runnable.method) {
    case kMethodSetActive:
        return FormatScratchBuffer("Set Active (%s)%s", runnable.boolAt(kActive) ? "true" : "false",
                                   suffix);
    case kMethodPlayAnimation:
        return FormatScratchBuffer("Play Animation (\"%s\", %s)%s", text.c_str(),
                                   runnable.boolAt(kLoop) ? "loop" : "once", suffix);
    case kMethodFade:
        return FormatScratchBuffer("%s (%.3f)%s", runnable.boolAt(kFadeIn) ? "FadeIn" : "FadeOut",
                                   static_cast<double>(runnable.effectiveFadeDuration()), suffix);
    case kMethodSetOpacity:
        return FormatScratchBuffer("Set Opacity (%.2f)%s",
                                   static_cast<double>(runnable.floatAt(kOpacity)), suffix);
    case kMethodSetAutoRotate:
        return FormatScratchBuffer("Set Auto-Rotate (%s)%s",
                                   runnable.boolAt(kAutoRotate) ? "true" : "false", suffix);
    case kMethodSetFlag: return FormatScratchBuffer("Set Flag (%s)%s", text.c_str(), suffix);
    case kMethodUnsetFlag: return FormatScratchBuffer("Unset Flag (%s)%s", text.c_str(), suffix);
    default: // kMethodNavigateTo
        return FormatScratchBuffer("Navigate To (\"%s\", %.1f,%.1f,%.1f)%s", text.c_str(),
                                   static_cast<double>(runnable.floatAt(kX)),
                                   static_cast<double>(runnable.floatAt(kY)),
                                   static_cast<double>(runnable.floatAt(kZ)), suffix);
    }
}

// The comparison is exact and case-sensitive, and the first of equal entries wins. An empty list
// gives -1.
int IndexOfString(const std::vector<std::string>& list, std::string_view text) {
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (list[i] == text) return i;
    }
    return -1;
}

} // namespace Tarn::VisualFSM
