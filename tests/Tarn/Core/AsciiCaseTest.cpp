#include "Tarn/Core/AsciiCase.h"

#include <gtest/gtest.h>

#include <string_view>

namespace Tarn {
namespace {

TEST(AsciiCase, LettersOfAsciiAloneAreTakenWithoutRegardToCase) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
            {"Content-Length", "content-length", true},
            {"CHUNKED", "chunked", true},
            {"rgb", "RGB", true},
            {"", "", true},
            {"rgb", "rgba", false},
            {"Content-Length", "Content_Length", false},
            // Not letters: '@' and '`' sit beside the letters' ranges, '[' beside 'Z'.
            {"@", "`", false},
            {"[", "{", false},
            // Bytes beyond ASCII match only themselves: "É" and "é" differ.
            {"\xc3\x89", "\xc3\xa9", false},
            {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

} // namespace
} // namespace Tarn
