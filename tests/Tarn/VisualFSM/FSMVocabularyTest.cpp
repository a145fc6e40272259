/*
 * Checks the text tables that translate triggers, flag operators, methods and statuses, the byte
 * layout of a runnable's parameters, the labels made from them, and the flag set. Labels bring
 * these parts together: a runnable's method decides which parameters are read, and its flag set
 * decides whether a flag name is valid. Lookups in the text tables are exact in case, while flag
 * names are matched without regard to case.
 */
#include <gtest/gtest.h>

#include <string>

#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/Runnable.h"

using namespace Tarn::VisualFSM;

namespace {

// The two directions use different keys for the same trigger. "auto" has a display text but no
// index, and "wait_for_seconds" has index 0 but is returned unchanged as display text. Any merging
// of the tables has to keep this difference. The index lookup accepts keys as well as display
// texts.
TEST(FSMVocabulary, TriggerTablesDifferOnlyInAutoAndWaitForSeconds) {
    EXPECT_EQ(TriggerDisplayText("auto"), "Wait For Seconds");
    EXPECT_EQ(TriggerDisplayText("wait_for_seconds"), "wait_for_seconds");
    EXPECT_EQ(TriggerDisplayText("beginning"), "Beginning");
    EXPECT_EQ(TriggerDisplayText("check_flags"), "Check Flags");
    EXPECT_EQ(TriggerDisplayText("On Tapped"), "On Tapped");
    EXPECT_EQ(TriggerDisplayText("invalid"), "invalid");
    const std::pair<const char*, int> indices[] = {
            {"wait_for_seconds", 0},
            {"Wait For Seconds", 0},
            {"auto", -1},
            {"", -1},
            {"On Untapped", 10},
            {"invalid", -1},
            {"exiting_custom_range", 8},
            {"Check Flags", 1},
    };
    for (const auto& [text, index] : indices) EXPECT_EQ(TriggerIndexOf(text), index) << text;
}

// A number outside a table gives a placeholder text, and an unknown text gives -1. The placeholder
// "invalid" leads back to -1 and not to a method. Method numbers end at 7, so 8 is the first one
// outside.
TEST(FSMVocabulary, NameTablesFallBackToDefaults) {
    EXPECT_STREQ(FlagOpText(7), "-");
    EXPECT_STREQ(FlagOpText(0), "NOT");
    EXPECT_STREQ(FlagOpText(2), "OR");
    EXPECT_EQ(FlagOpFromText("AND"), 1);
    EXPECT_EQ(FlagOpFromText("and"), -1);
    EXPECT_STREQ(MethodName(-1), "invalid");
    EXPECT_STREQ(MethodName(8), "invalid");
    EXPECT_STREQ(MethodName(7), "Navigate To");
    EXPECT_EQ(MethodFromName("Set Auto-Rotate"), 4);
    EXPECT_EQ(MethodFromName("fade"), -1);
    EXPECT_EQ(MethodFromName("invalid"), -1);
    EXPECT_STREQ(RunnableStatusText(4), "BAD_PARAMETER");
}

TEST(FSMVocabulary, RunnableFieldsArePackedAndTextsStayInTheirFields) {
    Runnable runnable;
    runnable.setMethod(kMethodNavigateTo);
    runnable.setTextAt(RunnableField::kStage, RunnableField::kStageSize, "ABCDEFGHIJ");
    runnable.setFloatAt(RunnableField::kX, 1.25f);
    // Ten characters come back as seven, so a text is cut to its field instead of running on into
    // the bytes behind it.
    EXPECT_EQ(runnable.stage(), "ABCDEFG");
    EXPECT_EQ(runnable.floatAt(RunnableField::kX), 1.25f);
    runnable.setMethod(kMethodFade);
    runnable.setBoolAt(RunnableField::kFadeIn, true);
    runnable.setFloatAt(RunnableField::kFadeDuration, 0.5f);
    EXPECT_EQ(runnable.parameters[0], 1);
    // Byte 1 is not aligned for a float, so the value should be reached through the accessors and
    // not through a float pointer.
    EXPECT_EQ(runnable.floatAt(1), 0.5f); // right behind the bool, no gap
    runnable.setMethod(kMethodSetFlag);
    // The bytes written for the fade do not show up as flag text after the change of method.
    EXPECT_EQ(runnable.flag(), "");
    runnable.setTextAt(RunnableField::kFlag, RunnableField::kFlagSize, std::string(150, 'f'));
    EXPECT_EQ(runnable.flag().size(), 99u);
}

// One row of the label table. What flag and number mean depends on the method: flag is loop,
// fade-in or active, and number is the duration, the opacity or the x coordinate. Rows leave text
// and flagName null where the method does not use them.
struct LabelCase {
    int method;
    const char* text;
    const char* flagName;
    bool withFlagSet;
    bool flag;
    float number;
    const char* label;
    int status;
};

TEST(FSMVocabulary, RunnableLabelsAndStatus) {
    FlagSet flags;
    flags.add("Door");
    // A fade of 0 is shown as 0.001, the smallest duration a label gives. The flag "door" is
    // accepted because "Door" is in the set, but the label keeps the runnable's own spelling.
    // Without a flag set even a known name is INVALID, with status 2, while an unknown or empty
    // name is BAD_PARAMETER, with status 4. The unknown method 9 gives INCOMPATIBLE, and no method
    // at all gives INVALID.
    const LabelCase cases[] = {
            {kMethodPlayAnimation, "Walk", nullptr, true, false, 0,
             "Play Animation (\"Walk\", once)", 0},
            {kMethodPlayAnimation, "", nullptr, true, true, 0,
             "Play Animation (\"\", loop) - BAD_PARAMETER", 4},
            {kMethodFade, nullptr, nullptr, true, true, 0.0f, "FadeIn (0.001)", 0},
            {kMethodFade, nullptr, nullptr, true, false, 2.0f, "FadeOut (2.000)", 0},
            {kMethodSetActive, nullptr, nullptr, true, true, 0, "Set Active (true)", 0},
            {kMethodSetOpacity, nullptr, nullptr, true, false, 0.5f, "Set Opacity (0.50)", 0},
            {kMethodSetAutoRotate, nullptr, nullptr, true, false, 0, "Set Auto-Rotate (false)", 0},
            {kMethodSetFlag, nullptr, "Door", true, false, 0, "Set Flag (Door)", 0},
            {kMethodSetFlag, nullptr, "door", true, false, 0, "Set Flag (door)", 0},
            {kMethodUnsetFlag, nullptr, "Gone", true, false, 0, "Unset Flag (Gone) - BAD_PARAMETER",
             4},
            {kMethodSetFlag, nullptr, "", true, false, 0, "Set Flag () - BAD_PARAMETER", 4},
            {kMethodSetFlag, nullptr, "Door", false, false, 0, "Set Flag (Door) - INVALID", 2},
            {kMethodNavigateTo, "B1", nullptr, true, false, 1.0f,
             "Navigate To (\"B1\", 1.0,0.0,0.0)", 0},
            {kMethodNavigateTo, "", nullptr, true, false, 1.0f,
             "Navigate To (\"\", 1.0,0.0,0.0) - BAD_PARAMETER", 4},
            {9, nullptr, nullptr, true, false, 0, "INCOMPATIBLE", 3},
            {kMethodNone, nullptr, nullptr, true, false, 0, "INVALID", 2},
    };
    for (const auto& c : cases) {
        Runnable runnable;
        // The method is set before the parameters, because a change of method does not keep the
        // earlier ones.
        runnable.setMethod(c.method);
        runnable.flagSet = c.withFlagSet ? &flags : nullptr;
        using namespace RunnableField;
        switch (c.method) {
        case kMethodPlayAnimation:
            runnable.setTextAt(kAnimation, kAnimationSize, c.text);
            runnable.setBoolAt(kLoop, c.flag);
            break;
        case kMethodFade:
            runnable.setBoolAt(kFadeIn, c.flag);
            runnable.setFloatAt(kFadeDuration, c.number);
            break;
        case kMethodSetActive: runnable.setBoolAt(kActive, c.flag); break;
        case kMethodSetOpacity: runnable.setFloatAt(kOpacity, c.number); break;
        case kMethodSetFlag:
        case kMethodUnsetFlag: runnable.setTextAt(kFlag, kFlagSize, c.flagName); break;
        case kMethodNavigateTo:
            runnable.setTextAt(kStage, kStageSize, c.text);
            runnable.setFloatAt(kX, c.number);
            break;
        default: break;
        }
        // No row expects -5, so a label call that leaves the status unwritten fails the check
        // below.
        int status = -5;
        EXPECT_STREQ(RunnableLabel(runnable, FSMVocabulary::Get(), status), c.label);
        EXPECT_EQ(status, c.status) << c.label;
    }
}

TEST(FlagSet, IgnoresCaseAndKeepsTheFirstSpelling) {
    FlagSet flags;
    EXPECT_TRUE(flags.add("Door"));
    EXPECT_FALSE(flags.add("door"));
    EXPECT_TRUE(flags.add("light"));
    EXPECT_TRUE(flags.add("Do"));
    EXPECT_TRUE(flags.add("alarm"));
    // Sorted without regard to case; by byte value "Do" and "Door" would come before "alarm". "Do"
    // is also a prefix of "Door" and still counts as a flag of its own.
    EXPECT_EQ(flags.names(), (std::vector<std::string>{"alarm", "Do", "Door", "light"}));
    EXPECT_TRUE(flags.contains("DOOR"));
    flags.remove("LIGHT");
    EXPECT_FALSE(flags.contains("light"));

    FlagSet other;
    other.add("DOOR");
    other.add("Zed");
    flags.mergeInto(other);
    // The merge goes from the receiver into the argument. The target keeps its own spelling
    // "DOOR", and "light" is missing because it was removed before.
    EXPECT_EQ(other.names(), (std::vector<std::string>{"alarm", "Do", "DOOR", "Zed"}));
}

} // namespace
