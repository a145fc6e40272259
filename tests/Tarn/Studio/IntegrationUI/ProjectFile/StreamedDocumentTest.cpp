/*
 * Checks that a JSON document written in pieces has the same bytes as the whole tree printed at
 * once with an indent of 4. Each case is a build function that is run with no current
 * StreamedDocument, so that its arrays go into the tree, and again inside a Scope, where they are
 * kept as sources and run when write() reaches them. The Scope therefore has to be open before the
 * build, and the output is the flushed chunks followed by the remaining text. Further tests cover
 * texts that are not UTF-8 and a source that throws midway.
 */
#include "ProjectFileTestSupport.h"

#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StreamedDocument.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using nlohmann::ordered_json;
using Json::AppendElements;
using Json::AppendRecords;
using Json::RecordWriter;
using Json::StreamedDocument;
using Emit = StreamedDocument::Emit;

// A source giving the values as elements, one at a time.
StreamedDocument::Source Elements(std::vector<ordered_json> values) {
    // The values are captured by copy because a streamed document calls the source during write(),
    // after the build function that made it has returned. Each one is copied again in the loop,
    // since the captured list is const and emit is handed an element it may change.
    return [values](const Emit& emit) {
        for (ordered_json value : values) {
            emit(value);
        }
    };
}

// Documents built through AppendElements, printed whole (no streamed document) and streamed.
struct Case {
    const char* name;
    // Has to give the same content on every call, since a case is built once for the expected text
    // and again for each streamed one.
    std::function<void(ordered_json&)> build;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
            {"nothing but scalars",
             [](ordered_json& v) {
                 // Holds what the writer must treat differently: a tab, quotes, a backslash and a
                 // control character, which are escaped, and a three-byte UTF-8 character, which
                 // passes through as it is.
                 v["text"] = "tab\t \"quoted\" \\ \xEC\xB8\xB5 \x01";
                 v["int"] = -42;
                 // The largest unsigned 64-bit value. It does not fit a signed one, so it would
                 // come out wrong if all integers took the signed path.
                 v["unsigned"] = 18446744073709551615ull;
                 v["float"] = 0.1;
                 v["large"] = 1e300;
                 // The sign of a negative zero is kept in the text, and the whole number 3.0 below
                 // keeps its ".0", which marks it as a float.
                 v["negative zero"] = -0.0;
                 v["whole"] = 3.0;
                 v["yes"] = true;
                 v["none"] = nullptr;
                 v["empty object"] = ordered_json::object();
                 v["empty array"] = ordered_json::array();
             }},
            {"keys and texts at the edges of what needs no escape",
             [](ordered_json& v) {
                 // The keys and texts of this case lie on both sides of the limit: characters up
                 // to \x1F, the quote and the backslash need an escape, while the space, ~, \x7F
                 // and multi-byte characters do not.
                 v["plain key"] = "plain / text ~ \x7F";
                 v["key with \"quotes\" and \\"] = "\x1F";
                 v["key \x7F"] = " ";
                 v["ke\xC3\xBF"] = "\xC3\xBF";
                 v["key\n"] = "";
                 v[""] = "\x20\x7E";
                 // Its magnitude is one more than the largest signed 64-bit value, so a writer
                 // that simply negates it to print the digits would overflow.
                 v["smallest"] = std::numeric_limits<std::int64_t>::min();
                 v["zero"] = 0;
                 v["no"] = false;
                 v["nested"] = {{"list", {1, -2, "three", nullptr, true}}};
             }},
            {"an array whose sources give nothing",
             [](ordered_json& v) {
                 v["before"] = 1;
                 // Two sources on one key that both give nothing: neither may leave a comma or a
                 // line break behind, and "after" must still be separated properly from what
                 // precedes it.
                 AppendElements(v, "items", Elements({}));
                 AppendElements(v, "items", Elements({}));
                 v["after"] = 2;
             }},
            {"several sources, after elements already there",
             [](ordered_json& v) {
                 v["items"] = ordered_json::array({1, "two"});
                 AppendElements(v, "items", Elements({3.5, ordered_json::object()}));
                 v["between"] = ordered_json::array({ordered_json::array()});
                 // Joins the array begun above, although another member was added in between. The
                 // result is 1, "two", 3.5, {} and {"k": []} in one array, which keeps its place
                 // before "between".
                 AppendElements(v, "items", Elements({ordered_json{{"k", ordered_json::array()}}}));
             }},
            {"arrays inside the elements of arrays",
             [](ordered_json& v) {
                 // Stage s gets s layers, so stage 0 has none, stage 1 has one and stage 2 has
                 // two, each with two items. Both an empty and a filled inner array are thus met
                 // at every step of the nesting.
                 AppendElements(v, "stages", [](const Emit& emit) {
                     for (int s = 0; s < 3; ++s) {
                         ordered_json stage{{"name", "stage " + std::to_string(s)}};
                         // s is captured by value, so the inner source does not depend on the loop
                         // variable at the time it is run.
                         AppendElements(stage, "layers", [s](const Emit& inner) {
                             for (int l = 0; l < s; ++l) {
                                 ordered_json layer{{"index", l}};
                                 AppendElements(layer, "items",
                                                Elements({l, ordered_json{{"x", 0.5}}}));
                                 layer["tail"] = "end";
                                 inner(layer);
                             }
                         });
                         // A member after the inner array, as "tail" is in the layers: the writer
                         // has to return to the right depth and comma once a source has ended.
                         stage["usage"] = s;
                         emit(stage);
                     }
                 });
                 v["meta"] = {{"uid", 7}};
             }},
            {"records written straight into the text, beside trees",
             [](ordered_json& v) {
                 v["before"] = 1;
                 AppendRecords(v, "records", [](RecordWriter& out) {
                     out.beginObject();
                     out.member("text", "tab\t \"quoted\" \\ \xEC\xB8\xB5 \x01 \x7F");
                     out.member("smallest", std::numeric_limits<std::int64_t>::min());
                     out.member("largest", std::numeric_limits<std::uint64_t>::max());
                     out.member("float", 0.1f);
                     // std::uint8_t is a character type in C++, so it could easily be written as a
                     // character; here it has to come out as the number 22.
                     out.member("small", std::uint8_t(22));
                     out.key("numbers");
                     out.beginArray();
                     // Chosen for the form of the text: both zeros, whole numbers, the smallest
                     // positive double 5e-324, and sizes around the switch to an exponent. NaN and
                     // the infinities have no JSON form, and dump() prints null for them.
                     for (const double number :
                          {0.1, -0.0, 0.0, 3.0, -2.5, 1e300, 5e-324, 1e21, 1e-7, 1234567.891,
                           123456789012345680000.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
                         out.number(number);
                     }
                     out.endArray();
                     out.member("yes", true);
                     out.member("no", false);
                     out.key("none");
                     out.null();
                     out.member("key with \"quotes\" and \\\n", std::string(""));
                     out.key("empty object");
                     out.beginObject();
                     out.endObject();
                     out.key("empty array");
                     out.beginArray();
                     out.endArray();
                     out.key("tree");
                     // A ready tree inside a record must be indented for the depth at which it
                     // stands, not as a document of its own.
                     out.tree(ordered_json{{"list", {1, -2, "three", ordered_json::array()}}});
                     out.endObject();
                     // The elements of a records array need not be objects: a bare number and a
                     // nested array follow the object, with the separators between them left to
                     // the writer.
                     out.value(42);
                     out.beginArray();
                     out.beginObject();
                     out.key("deep");
                     out.beginArray();
                     out.text("x");
                     out.endArray();
                     out.endObject();
                     out.endArray();
                 });
                 // Trees and records may share one array. The comma between the last record and
                 // this element has to come out right although two different ways of writing meet
                 // there.
                 AppendElements(v, "records", Elements({"a tree after the records"}));
                 AppendRecords(v, "none", [](RecordWriter&) {});
                 v["after"] = 2;
             }},
            {"a top-level array",
             [](ordered_json& v) {
                 // No source and no object at the top, so the document has to be printed like any
                 // other value.
                 v = ordered_json::array({ordered_json::object(), 1});
             }},
    };
    return cases;
}

std::string Streamed(const Case& c, std::size_t flushBytes, int* flushes = nullptr,
                     std::string* replaced = nullptr) {
    std::string flushed;
    // The flush function takes the bytes and empties the chunk, so that they do not come a second
    // time. What has gathered since the last flush is returned in text, which is why the result is
    // the two joined in this order.
    StreamedDocument document(
            [&](std::string& chunk) {
                flushed += chunk;
                chunk.clear();
                if (flushes != nullptr) ++*flushes;
            },
            flushBytes);
    // Makes the document the current one for AppendElements and AppendRecords, so it has to stand
    // before the build. It ends with this function, after the write.
    StreamedDocument::Scope scope(document);
    ordered_json value;
    c.build(value);
    std::string text;
    std::string error;
    EXPECT_TRUE(document.write(value, text, &error, replaced)) << error;
    return flushed + text;
}

TEST(StreamedDocumentTest, WritesTheBytesOfTheWholeTree) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // With a document still current, the build below would leave its arrays to that document,
        // and the expected text would lack them.
        ASSERT_EQ(StreamedDocument::Current(), nullptr);
        ordered_json whole;
        c.build(whole);
        const std::string expected = whole.dump(4);
        // The limit of 1 MiB is far above the size of these cases, while the limit of 1 byte below
        // makes the writer flush as often as it can. Both must give the same text.
        EXPECT_EQ(Streamed(c, std::size_t(1) << 20), expected);
        // Flushed after every element, the pieces make the same text.
        int flushes = 0;
        EXPECT_EQ(Streamed(c, 1, &flushes), expected);
        EXPECT_GE(flushes, 1);
    }
    EXPECT_EQ(StreamedDocument::Current(), nullptr); // the scopes ended with their documents
}

// Texts that are not UTF-8, in a key, in elements written late and in a member after the marks:
// the write goes on with replacement characters, the bytes the whole tree's DumpJsonText gives,
// and hands back the description DumpJsonText gives of the first one. A document of UTF-8 alone
// hands back none.
TEST(StreamedDocumentTest, TextsThatAreNotUtf8AreWrittenAsDumpJsonTextWritesThem) {
    // Kept out of Cases() because a plain dump(4) throws on text that is not UTF-8. The broken
    // texts stand in keys and values, in trees and in records, and before and after the sources,
    // so that each way of writing has to replace them.
    const Case latin{"texts that are not UTF-8", [](ordered_json& v) {
                         v["fine"] = "caf\xC3\xA9";
                         AppendElements(v, "names", Elements({"fine", "broken \xFF"}));
                         AppendElements(v, "names",
                                        Elements({ordered_json{{"key \xE9", "cut short \xC3"}}}));
                         AppendRecords(v, "names", [](RecordWriter& out) {
                             out.beginObject();
                             out.member("record key \xE9", "record text \xFF");
                             out.endObject();
                         });
                         v["after"] = "tail \xFE";
                         // Past the serializer's buffer: part of it is out before the fault.
                         v["long"] = std::string(2000, 'a') + "\xFF";
                     }};
    ordered_json whole;
    latin.build(whole);
    std::string reason;
    // The expected text replaces each broken byte sequence by U+FFFD, the bytes EF BF BD. The
    // reason describes the first fault, "broken \xFF", and the streamed write must name the same
    // one.
    const std::string expected = DumpJsonText(whole, 4, &reason);
    EXPECT_NE(reason.find("UTF-8"), std::string::npos) << reason;
    EXPECT_NE(expected.find("\"broken \xEF\xBF\xBD\""), std::string::npos);
    EXPECT_NE(expected.find("\"key \xEF\xBF\xBD\": \"cut short \xEF\xBF\xBD\""), std::string::npos);
    EXPECT_NE(expected.find("\"tail \xEF\xBF\xBD\""), std::string::npos);
    EXPECT_NE(expected.find("\"record key \xEF\xBF\xBD\": \"record text \xEF\xBF\xBD\""),
              std::string::npos);
    // The small limit sends parts of the text away before later faults are met, so the replacement
    // cannot depend on starting the whole document again.
    for (const std::size_t flushBytes : {std::size_t(1) << 20, std::size_t(1)}) {
        SCOPED_TRACE(flushBytes);
        std::string replaced;
        EXPECT_EQ(Streamed(latin, flushBytes, nullptr, &replaced), expected);
        EXPECT_EQ(replaced, reason);
    }
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that a write without faults empties the string instead of
        // leaving it untouched.
        std::string replaced = "left from an earlier write";
        Streamed(c, std::size_t(1) << 20, nullptr, &replaced);
        EXPECT_EQ(replaced, "");
    }
}

TEST(StreamedDocumentTest, FaultsEndTheWriteWithTheirReason) {
    // A writer that fails while its element is made: logged as a writer's fault, the write ends.
    {
        Testing::TakeLogLines();
        StreamedDocument document;
        StreamedDocument::Scope scope(document);
        ordered_json value;
        // The source gives one element and then throws. It runs inside write(), not here, so
        // write() has to catch the exception, log it and return false.
        AppendElements(value, "items", [](const Emit& emit) {
            ordered_json first = 1;
            emit(first);
            throw ProjectFileError("no such kind");
        });
        value["after"] = true;
        std::string text, error;
        EXPECT_FALSE(document.write(value, text, &error));
        EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                             "Serializer<1>::serialize() -> no such kind"));
        // "after" stands behind the array in the document, so its absence shows that writing
        // stopped at the fault and did not go on with the next member.
        EXPECT_EQ(text.find("\"after\""), std::string::npos);
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
