/*
 * Checks a text value that owns its string: what goes in by assignment must come back the same
 * through str(), comparison, conversion and streaming, and copies, moves and self-assignment must
 * leave each object with the right text.
 */
#include "Tarn/Studio/IntegrationUI/Document/KeptText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

using namespace Tarn::Studio::IntegrationUI;

namespace {

// An empty kept text is one null pointer; a text lives on the heap until an empty one replaces it.
TEST(KeptTextTest, HoldsATextOnlyWhileItHasOne) {
    // A second data member would stop the build here, before a test runs.
    static_assert(sizeof(KeptText) == sizeof(void*));
    struct Case {
        const char* assigned;
        bool empty;
    };
    const Case cases[] = {{"", true}, {"{\"kind\":\"room\"}", false}, {"\"06085\"", false}};
    for (const Case& c : cases) {
        KeptText text;
        text = std::string(c.assigned);
        EXPECT_EQ(text.empty(), c.empty) << c.assigned;
        EXPECT_EQ(text.str(), c.assigned);
        EXPECT_EQ(text, c.assigned);
        // The implicit conversion must give a usable string for the "" case too, where nothing is
        // kept.
        const std::string& view = text;
        EXPECT_EQ(view, c.assigned);
    }
}

TEST(KeptTextTest, AnEmptyTextFreesWhatWasKeptAndCopiesOwnTheirs) {
    KeptText kept;
    kept = "{\"a\":1}";
    KeptText copy = kept;
    kept = "";
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(kept.str(), "");
    // `kept` was emptied after the copy, so a shared buffer would show here.
    EXPECT_EQ(copy, "{\"a\":1}");

    KeptText assigned;
    assigned = copy;
    copy = "{\"b\":2}";
    EXPECT_EQ(assigned, "{\"a\":1}");
    assigned = assigned; // self-assignment keeps the text
    EXPECT_EQ(assigned, "{\"a\":1}");

    KeptText moved = std::move(copy);
    EXPECT_EQ(moved, "{\"b\":2}");
    EXPECT_FALSE(moved == assigned);

    std::ostringstream out;
    out << moved;
    EXPECT_EQ(out.str(), "{\"b\":2}");
}

} // namespace
