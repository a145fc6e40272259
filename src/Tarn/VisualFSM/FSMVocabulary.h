#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tarn::VisualFSM {

struct Runnable;

/// The behaviour vocabulary: method names by number, animation presets and trigger events in the
/// order of the event combo.
struct FSMVocabulary {
    std::vector<std::string> methods;
    std::vector<std::string> animations;
    std::vector<std::string> events;

    /// The one vocabulary, built on first use.
    static const FSMVocabulary& Get();
};

/// Validity of a runnable.
enum RunnableStatus : int {
    kRunnableValid = 0,
    kRunnableUnknown = 1,
    kRunnableInvalid = 2,
    kRunnableIncompatible = 3,
    kRunnableBadParameter = 4,
};

/// The display text of a trigger identifier ("auto" and "beginning" included); other texts are
/// returned unchanged. Used when a transition is created.
std::string TriggerDisplayText(std::string_view trigger);
/// The position of a trigger (identifier or display text) in the event list, or -1.
int TriggerIndexOf(std::string_view trigger);
/// "-", "NOT", "AND" or "OR" for -1, 0, 1, 2; "-" for any other code.
const char* FlagOpText(int op);
/// The operator of an operator text; -1 for any other text.
int FlagOpFromText(std::string_view text);
/// The method's name; "invalid" for -1 and every number outside 0..7.
const char* MethodName(int method);
/// The method of a name (matched exactly); -1 for "invalid" and unknown names.
int MethodFromName(std::string_view name);
/// "NONE", "UNKNOWN", "INVALID", "INCOMPATIBLE", "BAD_PARAMETER".
const char* RunnableStatusText(int status);
/// The one-line label of a runnable in a rotating scratch buffer; fills its status.
const char* RunnableLabel(const Runnable& runnable, const FSMVocabulary& vocabulary, int& status);
/// The position of the first entry equal to the text, or -1.
int IndexOfString(const std::vector<std::string>& list, std::string_view text);

} // namespace Tarn::VisualFSM
