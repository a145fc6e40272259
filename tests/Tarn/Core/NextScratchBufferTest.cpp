/*
 * Checks the scratch buffers handed out in rotation, plain and formatted. The checks compare with
 * the first pointer they get, so they hold wherever the rotation stands.
 */
#include "Tarn/Core/NextScratchBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(NextScratchBuffer, RotatesOverEightBuffers) {
    char* first = Tarn::NextScratchBuffer();
    std::set<char*> seen{first};
    std::snprintf(first, Tarn::kScratchBufferSize, "%s", "kept");
    for (int i = 0; i < 7; ++i) seen.insert(Tarn::NextScratchBuffer());
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_STREQ(first, "kept"); // valid until eight further calls
    EXPECT_EQ(Tarn::NextScratchBuffer(), first);
    // The set is ordered by address, so comparing with the next higher buffer covers all pairs.
    for (char* buffer : seen) {
        // The buffers do not overlap.
        EXPECT_TRUE(seen.upper_bound(buffer) == seen.end() ||
                    *seen.upper_bound(buffer) >= buffer + Tarn::kScratchBufferSize);
    }
}

TEST(NextScratchBuffer, FormattedTextIsCutAt511Characters) {
    std::string longText(600, 'x');
    char* text = Tarn::FormatScratchBuffer("%s%s", "ab", longText.c_str());
    // 2 + 600 characters are wanted, but the buffer holds 511 and the closing null.
    EXPECT_EQ(std::strlen(text), 511u);
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text[510], 'x');
    EXPECT_STREQ(Tarn::FormatScratchBuffer("Annotation #%llu", 42ull), "Annotation #42");
    EXPECT_NE(text, Tarn::FormatScratchBuffer("%d", 1));
}

} // namespace
