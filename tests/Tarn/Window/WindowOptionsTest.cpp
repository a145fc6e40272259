/*
 * Checks the window settings record through its public setters and getters: the narrowing of
 * numbers to sixteen bits, the flag word behind the boolean setters, and the shared default
 * record. The first two tests work on local objects, while the last one replaces the shared
 * default and puts the saved one back at its end. Its checks are EXPECT and not ASSERT, so a
 * failed check does not skip that restore.
 */
#include "Tarn/Window/WindowOptions.h"

#include <gtest/gtest.h>

using Tarn::WindowOptions;

TEST(WindowOptions, ValuesAreSixteenBitAndSettersChain) {
    WindowOptions options;
    EXPECT_EQ(options.getDisplayIndex(), -1);
    EXPECT_EQ(options.getFlags(), 0u);

    // Out-of-range values wrap modulo 65536 and read back as signed: 70000 - 65536 = 4464, -70000
    // + 65536 = -4464, 65535 becomes -1 and 65538 becomes 2.
    options.setX(70000).setY(-70000).setWidth(1280).setHeight(65535).setDisplayIndex(65536 + 2);
    EXPECT_EQ(options.getX(), 4464);
    EXPECT_EQ(options.getY(), -4464);
    EXPECT_EQ(options.getWidth(), 1280);
    EXPECT_EQ(options.getHeight(), -1);
    EXPECT_EQ(options.getDisplayIndex(), 2);
}

TEST(WindowOptions, FlagSettersTouchOnlyTheirBit) {
    struct Case {
        WindowOptions& (WindowOptions::*set)(bool);
        bool (WindowOptions::*is)() const;
        std::uint32_t bit;
    };
    const Case cases[] = {
            {&WindowOptions::setFullscreen, &WindowOptions::isFullscreen, 0x1},
            {&WindowOptions::setHidden, &WindowOptions::isHidden, 0x8},
            {&WindowOptions::setBorderless, &WindowOptions::isBorderless, 0x10},
            {&WindowOptions::setResizable, &WindowOptions::isResizable, 0x20},
            {&WindowOptions::setMinimized, &WindowOptions::isMinimized, 0x40},
            {&WindowOptions::setMaximized, &WindowOptions::isMaximized, 0x80},
            {&WindowOptions::setInputGrabbed, &WindowOptions::isInputGrabbed, 0x100},
            {&WindowOptions::setAllowHighDPI, &WindowOptions::isAllowHighDPI, 0x2000},
    };
    for (const Case& c : cases) {
        WindowOptions options;
        // The top bit belongs to none of the listed flags. A setter that assigned the whole word
        // instead of changing its own bit would lose it.
        options.setFlags(0x80000000u);
        (options.*c.set)(true);
        EXPECT_EQ(options.getFlags(), 0x80000000u | c.bit) << std::hex << c.bit;
        EXPECT_TRUE((options.*c.is)());
        (options.*c.set)(false);
        EXPECT_EQ(options.getFlags(), 0x80000000u);
        EXPECT_FALSE((options.*c.is)());
    }
    WindowOptions options;
    // setFlags replaces the word, so the 0x8 from setHidden is gone afterwards.
    options.setHidden(true).setFlags(0x20);
    EXPECT_EQ(options.getFlags(), 0x20u);
}

TEST(WindowOptions, DefaultRecordCopiesEverything) {
    const WindowOptions saved = WindowOptions::getDefault();
    WindowOptions wanted;
    wanted.title = "Tessary";
    wanted.setX(10).setY(20).setWidth(300).setHeight(200).setDisplayIndex(1).setResizable(true);
    WindowOptions::setDefault(wanted);

    WindowOptions other;
    other.title = "other";
    // Borderless is 0x10. The flags must come out as exactly 0x20 below, which shows that the
    // reset overwrites them and does not merge.
    other.setBorderless(true);
    other.resetToDefault();
    EXPECT_EQ(other.getTitle(), "Tessary");
    EXPECT_EQ(other.getX(), 10);
    EXPECT_EQ(other.getY(), 20);
    EXPECT_EQ(other.getWidth(), 300);
    EXPECT_EQ(other.getHeight(), 200);
    EXPECT_EQ(other.getDisplayIndex(), 1);
    EXPECT_EQ(other.getFlags(), 0x20u);
    WindowOptions::setDefault(saved);
}
