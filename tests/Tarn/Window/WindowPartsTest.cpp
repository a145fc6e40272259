// Window pieces that need no window: key codes, coordinate conversion, the frame countdown,
// phase names and the render context.

#include "Tarn/Window/FramePhase.h"
#include "Tarn/Window/RenderContext.h"
#include "Tarn/Window/ScancodeToKey.h"
#include "Tarn/Window/WindowCounter.h"
#include "Tarn/Window/WindowEventHandler.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace Tarn;

TEST(ScancodeToKey, KeepsTheMappedRangesOnly) {
    struct Range {
        int first;
        int last;
        bool mapped;
    };
    // Both ends are inclusive, and the rows together cover -5 to 600 without a gap, so each edge
    // of a mapped range is tested from both sides. A mapped code comes back unchanged, any other
    // as 0.
    const Range ranges[] = {{0, 3, false},     {4, 115, true},    {116, 116, false},
                            {117, 129, true},  {130, 132, false}, {133, 164, true},
                            {165, 175, false}, {176, 221, true},  {222, 223, false},
                            {224, 231, true},  {232, 600, false}, {-5, -1, false}};
    for (const Range& r : ranges) {
        for (int code = r.first; code <= r.last; ++code) {
            EXPECT_EQ(ScancodeToKey(code), r.mapped ? code : 0) << code;
        }
    }
}

TEST(DrawableConverter, ScalesToPixelsAndFlipsY) {
    struct Case {
        DrawableConverter convert;
        int x, y, wantX, wantY;
    };
    // Window size comes first, then drawable size. In the first row both scales are 2, so x = 10 *
    // 2 = 20 and y = (600 - 0) * 2 = 1200; a y at the window's bottom edge gives 0.
    const Case cases[] = {
            {{800, 600, 1600, 1200}, 10, 0, 20, 1200},
            {{800, 600, 1600, 1200}, 10, 600, 20, 0},
            {{800, 600, 800, 600}, 799, 1, 799, 599},
            // Outside the window (the mouse position is read every frame, wherever it is).
            {{800, 600, 800, 600}, -10, 700, -10, -100},
            // Truncated toward zero: 1.5 * 3 = 4.5 -> 4, 1.5 * (2 - 1) = 1.5 -> 1.
            {{2, 2, 3, 3}, 3, 1, 4, 1},
    };
    for (const Case& c : cases) {
        // The converter overwrites its arguments, so it works on copies and the case stays intact
        // for the messages.
        int x = c.x;
        int y = c.y;
        c.convert(x, y);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
    }
}

TEST(WindowEventHandler, ButtonsAndDroppedTextAreReleased) {
    EXPECT_EQ(ButtonBit(SDL_BUTTON_LEFT), 0x1);
    // SDL numbers the middle button 2 and the right one 3, so these bits are not a plain shift by
    // the button number: right comes before middle here.
    EXPECT_EQ(ButtonBit(SDL_BUTTON_RIGHT), 0x2);
    EXPECT_EQ(ButtonBit(SDL_BUTTON_MIDDLE), 0x4);
    EXPECT_EQ(ButtonBit(SDL_BUTTON_X1), 0);

    for (std::uint32_t type : {std::uint32_t(SDL_DROPFILE), std::uint32_t(SDL_DROPTEXT)}) {
        SDL_Event event{};
        event.type = type;
        // SDL hands over dropped text in memory from its own allocator, to be freed with SDL_free,
        // so the test makes its string with SDL_strdup.
        event.drop.file = SDL_strdup("/tmp/dropped.txt");
        ReleaseEventData(event);
        EXPECT_EQ(event.drop.file, nullptr);
        ReleaseEventData(event); // a second call finds nothing to free
    }
}

TEST(WindowCounter, CountdownSequences) {
    WindowCounter fresh;
    EXPECT_EQ(fresh.tick(0), WindowCounter::TAKE_PART);
    EXPECT_EQ(fresh.tick(1), WindowCounter::DRAW_NODES);
    EXPECT_EQ(fresh.tick(2), WindowCounter::INVALID);

    WindowCounter redraw;
    // Three mode 1 ticks use up the count and return 3; the fourth finds it at zero and returns 4.
    redraw.redraw = 3;
    std::vector<int> modeOne;
    for (int i = 0; i < 4; ++i) modeOne.push_back(redraw.tick(1));
    EXPECT_EQ(modeOne, (std::vector<int>{3, 3, 3, 4}));

    // A wait of 8: one reset, six more wait frames, then two frames of the default view.
    WindowCounter wait;
    wait.wait = 8;
    std::vector<int> seen;
    for (int frame = 0; frame < 10; ++frame) {
        const int zero = wait.tick(0);
        seen.push_back(zero);
        // Mode 1 is ticked only in frames where mode 0 let the window take part. Adding 10 keeps
        // the two kinds of result apart in one list, so 13 is a mode 1 result of 3.
        if (zero == WindowCounter::TAKE_PART) seen.push_back(10 + wait.tick(1));
    }
    // Ten frames give thirteen entries: seven frames add one entry each, and the last three add
    // two.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 0, 13, 0, 13, 0, 14}));
}

TEST(FramePhase, NamesAndRenderContext) {
    EXPECT_STREQ(FramePhaseName(FramePhase::NONE), "NONE");
    EXPECT_STREQ(FramePhaseName(FramePhase::WAIT_CHECK), "WAIT_CHECK");
    EXPECT_STREQ(FramePhaseName(FramePhase::END), "END");
    // A value outside the enumeration yields a null pointer, so a caller must test the name before
    // printing it.
    EXPECT_EQ(FramePhaseName(FramePhase(17)), nullptr);

    RenderContext rc;
    EXPECT_EQ(rc.getPhase(), FramePhase::NONE);
    rc.setInFrame(true);
    rc.setClosing(true);
    // Clearing one flag after setting the other shows that the two are stored independently.
    rc.setInFrame(false);
    EXPECT_TRUE(rc.isClosing());
    EXPECT_FALSE(rc.isInFrame());
    rc.setPhase(FramePhase::RENDER);
    std::ostringstream out;
    rc.dump(out);
    EXPECT_NE(out.str().find("Current RenderContext: "), std::string::npos);
    EXPECT_NE(out.str().find("    - Phase : RENDER\n"), std::string::npos);
    // Only the label is compared here; the text that follows it is left open.
    EXPECT_NE(out.str().find("    - Window: "), std::string::npos);
}
