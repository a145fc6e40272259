// Headers of PCD and PLY files: the tokenizer, the quick checks, the body-kind sniffing and the
// two full readers, with their exact messages.

#include "PointCloudTestSupport.h"

#include "Tarn/PointCloud/PointCloudFileFormat.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Tarn::PointCloudFileFormat;
using Header = PointCloudFileFormat::Header;
using ::PointCloudTest::LogCapture;
using ::PointCloudTest::TempFolder;

// Builds a complete PCD header with no body behind it: the caller varies the field lines and the
// DATA word, while the size stays at 2 x 1 points. The text ends right after the DATA line, so its
// length is also the offset at which the data would begin; PcdHeaderLayouts relies on this. The
// four lists must have one entry per field.
std::string Pcd(const std::string& fields, const std::string& sizes, const std::string& types,
                const std::string& counts, const std::string& data = "ascii") {
    return "# .PCD v0.7\nVERSION 0.7\nFIELDS " + fields + "\nSIZE " + sizes + "\nTYPE " + types +
           "\nCOUNT " + counts + "\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA " + data + "\n";
}

// Each call to readHeaderTokens consumes the stream up to and including one meaningful line and
// returns its words, so the calls below depend on their order.
TEST(PointCloudFileFormat, TokenizerSplitsAtSingleSpacesAndSkipsEarlyBlankAndCommentLines) {
    std::istringstream in("\n# a comment\r\nFIELDS  x\ty # dropped\r\n\nlast a b c\n");
    // The blank line and the comment line are passed over in the same call. Two spaces give an
    // empty word between them, a tab does not split, and the text from the '#' on is dropped
    // together with the carriage return. The WIDTH case in PcdHeaderMessages depends on the empty
    // word.
    EXPECT_EQ(PointCloudFileFormat::readHeaderTokens(in, "#"),
              (std::vector<std::string>{"FIELDS", "", "x\ty"}));
    EXPECT_EQ(PointCloudFileFormat::readHeaderTokens(in, "#"),
              (std::vector<std::string>{"last", "a", "b", "c"}));
    // At the end of the stream the result is an empty list, the same answer that a blank line
    // gives once the early part of the file is behind.
    EXPECT_TRUE(PointCloudFileFormat::readHeaderTokens(in, "#").empty());

    // Past byte 512 a blank line ends the header.
    std::istringstream late(std::string(600, 'x') + "\n\nVERSION 0.7\n");
    // The first line takes the stream to byte 601, past the 512 within which blank lines are
    // skipped. The next call therefore stops at the blank line and does not reach VERSION.
    EXPECT_EQ(PointCloudFileFormat::readHeaderTokens(late, "#").size(), 1u);
    EXPECT_TRUE(PointCloudFileFormat::readHeaderTokens(late, "#").empty());

    // Keywords are matched without regard to case, unlike the value of the DATA line, which
    // PcdQuickCheckAndDataKind shows to be case-sensitive.
    EXPECT_EQ(PointCloudFileFormat::parsePcdKeyword("points"), PointCloudFileFormat::POINTS);
    EXPECT_EQ(PointCloudFileFormat::parsePcdKeyword("VIEWPOINT"), PointCloudFileFormat::INVALID);
    EXPECT_EQ(PointCloudFileFormat::parsePcdKeyword("End"), PointCloudFileFormat::END);
}

// One header and what readPcdHeader must make of it. The expected values hang together: the four
// sizes and the three skips add up to the stride, as in "channels after another field" with 4 + 4
// + 4 + 3 + 4 = 19. A new row has to keep that sum.
struct PcdLayoutCase {
    const char* name;
    std::string header;
    // In the order xSize, ySize, zSize, colorSize; the last is 0 where the points have no usable
    // colour.
    std::uint16_t sizes[4];
    // Bytes to pass over before the coordinates, between them and the colour, and after the
    // colour. Without a colour, what follows the coordinates counts as between, so a lone
    // intensity gives 0, 4, 0.
    std::uint16_t skips[3];
    // Rows with the same four sizes expect the same value whatever their skips: 5 for 4 4 4 4,
    // both packed and as separate channels, and 9 for 4 4 4 3.
    std::uint8_t layout;
    // 0xFF when the colour includes alpha, 0xFC for red, green and blue alone, and 0 without a
    // colour.
    std::uint8_t mask;
    // 1 when a single field holds the whole colour. It is 0 both for separate channels and for no
    // colour, so it has to be read together with colorSize.
    std::uint8_t packed;
    std::uint16_t stride;
};

// Runs the whole path from header text to byte layout: each row is written to disk, read by
// readPcdHeader and compared member by member, the derived layout() and stride() included.
TEST(PointCloudFileFormat, PcdHeaderLayouts) {
    const PcdLayoutCase cases[] = {
            {"packed rgb",
             Pcd("x y z rgb", "4 4 4 4", "F F F U", "1 1 1 1"),
             {4, 4, 4, 4},
             {0, 0, 0},
             5,
             0xFC,
             1,
             16},
            {"packed rgba",
             Pcd("x y z rgba", "4 4 4 4", "F F F U", "1 1 1 1"),
             {4, 4, 4, 4},
             {0, 0, 0},
             5,
             0xFF,
             1,
             16},
            {"intensity",
             Pcd("x y z intensity", "4 4 4 4", "F F F F", "1 1 1 1"),
             {4, 4, 4, 0},
             {0, 4, 0},
             1,
             0,
             0,
             16},
            {"doubles",
             Pcd("x y z", "8 8 8", "F F F", "1 1 1"),
             {8, 8, 8, 0},
             {0, 0, 0},
             2,
             0,
             0,
             24},
            {"short coordinates with colour",
             Pcd("x y z rgb", "2 2 2 4", "I I I U", "1 1 1 1"),
             {2, 2, 2, 4},
             {0, 0, 0},
             4,
             0xFC,
             1,
             10},
            // What follows the colour is skipped after it.
            {"field after the colour",
             Pcd("x y z rgb intensity", "4 4 4 4 4", "F F F U F", "1 1 1 1 1"),
             {4, 4, 4, 4},
             {0, 0, 4},
             5,
             0xFC,
             1,
             20},
            // One byte per channel, wherever the channels stand after the coordinates.
            {"separate channels",
             Pcd("x y z r g b", "4 4 4 1 1 1", "F F F U U U", "1 1 1 1 1 1"),
             {4, 4, 4, 3},
             {0, 0, 0},
             9,
             0xFC,
             0,
             15},
            {"separate channels with alpha",
             Pcd("x y z red green blue alpha", "4 4 4 1 1 1 1", "F F F U U U U", "1 1 1 1 1 1 1"),
             {4, 4, 4, 4},
             {0, 0, 0},
             5,
             0xFF,
             0,
             16},
            {"channels after another field",
             Pcd("x y z intensity r g b", "4 4 4 4 1 1 1", "F F F F U U U", "1 1 1 1 1 1 1"),
             {4, 4, 4, 3},
             {0, 4, 0},
             9,
             0xFC,
             0,
             19},
            // Channels of a type the readers cannot use are padding: no colour, the stride kept.
            {"float channels",
             Pcd("x y z r g b", "4 4 4 4 4 4", "F F F F F F", "1 1 1 1 1 1"),
             {4, 4, 4, 0},
             {0, 12, 0},
             1,
             0,
             0,
             24},
            // Size slots go by position: a field in front shifts the coordinates into the next slots.
            {"field in front",
             Pcd("t x y z", "8 4 4 4", "F F F F", "1 1 1 1"),
             {0, 4, 4, 4},
             {8, 0, 0},
             6,
             0,
             0,
             20},
    };
    TempFolder folder;
    for (const PcdLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("case.pcd", c.header);
        // Value-initialised for every row, so nothing read for one row can carry over and satisfy
        // the next.
        Header header{};
        // A header that is refused ends the whole test here, since the members compared below
        // would mean nothing; the later rows are then not run.
        ASSERT_TRUE(PointCloudFileFormat::readPcdHeader(path, header));
        EXPECT_EQ(header.xSize, c.sizes[0]);
        EXPECT_EQ(header.ySize, c.sizes[1]);
        EXPECT_EQ(header.zSize, c.sizes[2]);
        EXPECT_EQ(header.colorSize, c.sizes[3]);
        EXPECT_EQ(header.offset.before, c.skips[0]);
        EXPECT_EQ(header.offset.between, c.skips[1]);
        EXPECT_EQ(header.offset.after, c.skips[2]);
        EXPECT_EQ(header.layout(), c.layout);
        EXPECT_EQ(header.color.mask, c.mask);
        EXPECT_EQ(header.color.packed, c.packed);
        EXPECT_EQ(header.stride(), c.stride);
        EXPECT_EQ(header.pointCount, 2u);
        EXPECT_EQ(header.dataKind, 1);
        // The data begins at the first byte after the DATA line's newline. As the file has no
        // body, it also ends there.
        EXPECT_EQ(header.dataBegin, c.header.size());
        EXPECT_EQ(header.dataEnd, c.header.size());
    }
}

// A header with one irregularity, and how readPcdHeader answers it. Result and message are
// independent: a warning goes with a header that is still accepted, and a null message means that
// the log is not looked at.
struct MessageCase {
    const char* name;
    std::string text;
    bool readResult; // readPcdHeader
    const char* message;
    int level; // 0: the line carries no level check
};

// Separates what ends the reading from what is only reported. A SIZE or TYPE list of the wrong
// length refuses the file, while a COUNT list of the wrong length, or an unexpected type letter
// for a coordinate or the colour, warns and reads on. The texts are matched literally, so
// rewording a message in the reader means changing it here as well.
TEST(PointCloudFileFormat, PcdHeaderMessages) {
    // The regular parts of a header for three floats. Most rows combine one of them with a single
    // altered line, so the message can only come from that line.
    const std::string fields = "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";
    const std::string tail = "WIDTH 1\nHEIGHT 1\nPOINTS 1\nDATA ascii\n";
    // In "two spaces before width" the tokenizer turns "WIDTH  5" into WIDTH, an empty word and 5;
    // the value is taken from the empty word, which is no number. A HEIGHT of -1 is refused with
    // the same wording, so a sign does not count as part of a number.
    const MessageCase cases[] = {
            {"low version", "VERSION 0.4\n" + fields + tail, false,
             "invalid version of pcd Unknown exception", 4},
            {"version not a number", "VERSION v7\n" + fields + tail, false,
             "invalid version of pcd invalid stof argument", 4},
            {"version overflows", "VERSION 1e99\n" + fields + tail, false,
             "invalid version of pcd stof argument out of range", 4},
            {"version .7", "VERSION .7\n" + fields + tail, true, nullptr, 0},
            {"two fields", "FIELDS x y\n" + tail, false,
             "The number of fields should be larger than 3", 4},
            {"size count", "FIELDS x y z\nSIZE 4 4\n" + tail, false,
             "The number of elements of the SIZE type must match the number of elements in the FIELD",
             4},
            {"size not a number", "FIELDS x y z\nSIZE 4 four 4\n" + tail, false,
             "The property: SIZE has not been documented as a number.", 4},
            {"type count", "FIELDS x y z\nSIZE 4 4 4\nTYPE F F\n" + tail, false,
             "The number of elements of the TYPE type must match the number of elements in the FIELD",
             4},
            {"count count warns", "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1 1\n" + tail,
             true,
             "The number of elements of the COUNT type must match the number of elements in the FIELD",
             3},
            {"two spaces before width", fields + "WIDTH  5\nHEIGHT 1\nPOINTS 5\nDATA ascii\n",
             false, "The property: WIDTH has not been documented as a number.", 4},
            {"width without value", fields + "WIDTH\nHEIGHT 1\nDATA ascii\n", false,
             "invalid foramt: WIDTH", 4},
            {"height not a number", fields + "WIDTH 1\nHEIGHT -1\nDATA ascii\n", false,
             "The property: HEIGHT has not been documented as a number.", 4},
            {"viewport", fields + "VIEWPORT 0 0 0\n" + tail, false, "invalid foramt: VIEWPORT", 4},
            {"points without value", fields + "POINTS\nDATA ascii\n", false,
             "invalid foramt: POINTS", 4},
            {"data without value", fields + "DATA\n", false, "invalid foramt: DATA", 4},
            {"xyz type", "FIELDS x y z\nSIZE 4 4 4\nTYPE F U F\nCOUNT 1 1 1\n" + tail, true,
             "XYZ type can be handled only by the 'F' value.", 3},
            {"colour type F",
             "FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n" + tail, true,
             "Color type can be handled only by the 'U' value.", 3},
            {"short coordinates", "FIELDS x y z\nSIZE 2 2 2\nTYPE I I I\nCOUNT 1 1 1\n" + tail,
             false, "This system can only support PCD files in XYZ, RGB, and RGBA format.", 4},
    };
    TempFolder folder;
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("case.pcd", c.text);
        // A new capture for each row, so a line logged for an earlier header cannot pass for this
        // one's.
        LogCapture log;
        Header header{};
        EXPECT_EQ(PointCloudFileFormat::readPcdHeader(path, header), c.readResult) << log.all();
        if (c.message) {
            // The warning prefix is left without its closing bracket, so it matches whatever
            // completes the tag.
            const std::string prefix = c.level == 4 ? "[FATAL]" : "[WARN";
            bool found = false;
            for (const auto& line : log.logger->lines) {
                // Text and level must be found in the same line, with the level at its very start:
                // rfind from position 0 matches nowhere else.
                found |= line.find(c.message) != std::string::npos && line.rfind(prefix, 0) == 0;
            }
            EXPECT_TRUE(found) << log.all();
        }
    }
}

// Compares three ways of looking at a file, which may disagree: isPcd judges the header,
// readPcdHeader fills in the members, and dataKindOf tells only the kind of body, with 0 when it
// cannot tell.
TEST(PointCloudFileFormat, PcdQuickCheckAndDataKind) {
    TempFolder folder;
    const std::string fields = "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";
    // Points follow from width and height when POINTS is missing (the full read reports 0).
    const std::string organised =
            folder.write("organised.pcd", fields + "WIDTH 640\nHEIGHT 480\nDATA binary\n");
    // The quick check accepts the file on 640 x 480 points, although the full read just below
    // leaves the count at 0. A caller that needs the number cannot take pointCount alone when
    // POINTS is absent.
    EXPECT_TRUE(PointCloudFileFormat::isPcd(organised));
    Header header{};
    EXPECT_TRUE(PointCloudFileFormat::readPcdHeader(organised, header));
    EXPECT_EQ(header.pointCount, 0u);
    EXPECT_EQ(PointCloudFileFormat::dataKindOf(organised), 2);

    // Width times height gives 4 points but POINTS says 3, and the quick check refuses the
    // contradiction.
    EXPECT_FALSE(PointCloudFileFormat::isPcd(
            folder.write("mismatch.pcd", fields + "WIDTH 4\nHEIGHT 1\nPOINTS 3\nDATA ascii\n")));
    {
        LogCapture log;
        const std::string upper =
                folder.write("upper.pcd", fields + "WIDTH 1\nHEIGHT 1\nPOINTS 1\nDATA BINARY\n");
        EXPECT_FALSE(PointCloudFileFormat::isPcd(upper));
        EXPECT_TRUE(log.contains("DATA 'BINARY' does not support.")) << log.all();
        EXPECT_EQ(PointCloudFileFormat::dataKindOf(upper), 0);
    }
    // The DATA line must start within the first 256 bytes.
    const std::string late = folder.write(
            "late.pcd", "# " + std::string(300, 'c') + "\n" + fields +
                                "WIDTH 1\nHEIGHT 1\nPOINTS 1\nDATA binary_compressed\n");
    // The comment line alone takes 303 bytes, which puts DATA out of reach for dataKindOf but not
    // for isPcd. A kind of 0 therefore does not mean that the file is no PCD.
    EXPECT_TRUE(PointCloudFileFormat::isPcd(late));
    EXPECT_EQ(PointCloudFileFormat::dataKindOf(late), 0);
    const std::string compressed =
            folder.write("c.pcd", fields + "WIDTH 1\nHEIGHT 1\nPOINTS 1\nDATA binary_compressed\n");
    EXPECT_EQ(PointCloudFileFormat::dataKindOf(compressed), 8);
    // The same bytes under an upper-case extension give 0: the name takes part in the decision and
    // is compared case-sensitively.
    EXPECT_EQ(PointCloudFileFormat::dataKindOf(
                      folder.write("c.PCD", ::PointCloudTest::ReadFile(compressed))),
              0);
    EXPECT_EQ(PointCloudFileFormat::dataKindOf(folder.path.string() + "/missing.pcd"), 0);
}

// Builds a PLY header for two vertices. The argument more goes behind the vertex properties, which
// is where a further element has to be declared; without it the header describes vertices only.
std::string Ply(const std::string& format, const std::string& properties,
                const std::string& more = "") {
    return "ply\nformat " + format + " 1.0\ncomment made for a test\nelement vertex 2\n" +
           properties + more + "end_header\n";
}

// Covers the channel order and skips of accepted headers first, then the refusals of the full
// reader with their messages, and last those of the quick check isPly.
TEST(PointCloudFileFormat, PlyHeaders) {
    TempFolder folder;
    {
        const std::string text = Ply(
                "ascii",
                "property float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
                "property uchar blue\nproperty uchar alpha\n");
        const std::string path = folder.write("rgba.ply", text);
        Header header{};
        ASSERT_TRUE(PointCloudFileFormat::readPlyHeader(path, header));
        EXPECT_EQ(header.xSize, 4);
        EXPECT_EQ(header.colorSize, 4);
        EXPECT_EQ(header.color.mask, 0xFF);
        EXPECT_EQ(header.color.packed, 0);
        // A channel's index is its position within the colour bytes, in the order in which the
        // properties are declared. The next block declares blue first and so expects blue at 0 and
        // red at 2.
        EXPECT_EQ(header.color.redIndex(), 0);
        EXPECT_EQ(header.color.greenIndex(), 1);
        EXPECT_EQ(header.color.blueIndex(), 2);
        EXPECT_EQ(header.color.alphaIndex(), 3);
        EXPECT_EQ(header.color.channelCount(), 4);
        EXPECT_EQ(header.pointCount, 2u);
        EXPECT_EQ(header.dataBegin, text.size());
        EXPECT_EQ(header.dataKind, 1);
        EXPECT_TRUE(PointCloudFileFormat::isPly(path));
        EXPECT_EQ(PointCloudFileFormat::dataKindOf(path), 1);
    }
    {
        // A property after the coordinates is skipped between them and the colour.
        const std::string path = folder.write(
                "normal.ply",
                Ply("ascii",
                    "property float x\nproperty float y\nproperty float z\nproperty float nx\n"
                    "property uchar blue\nproperty uchar green\nproperty uchar red\n"));
        Header header{};
        ASSERT_TRUE(PointCloudFileFormat::readPlyHeader(path, header));
        EXPECT_EQ(header.offset.between, 4);
        EXPECT_EQ(header.colorSize, 3);
        EXPECT_EQ(header.color.blueIndex(), 0);
        EXPECT_EQ(header.color.redIndex(), 2);
        // The same value as for a PCD header with sizes 4 4 4 3, so both formats share one
        // numbering of layouts.
        EXPECT_EQ(header.layout(), 9);
    }
    struct Failure {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    // Two vertices of three floats take 24 bytes; the 7 more make the body longer than the
    // vertices account for.
    const std::string body(2 * 12 + 7, '\0');
    // The reader takes the word after "property" as the type, so a list among the vertices is
    // reported as the unknown type "list". The name uint8 is refused although uchar is accepted.
    // Coordinates of mixed types are refused as well, whereas a PCD file may give each axis its
    // own size.
    const Failure failures[] = {
            {"uint8 is no size", Ply("ascii", xyz + "property uint8 intensity\n"),
             "uint8 is an undefined byte type."},
            {"mixed coordinates",
             Ply("ascii", "property double x\nproperty float y\nproperty float z\n"),
             "All x,y,z type should be same"},
            {"faces after the vertices",
             Ply("binary_little_endian", xyz,
                 "element face 1\nproperty list uchar int vertex_indices\n") +
                     body,
             "It seems the file contains dummy data."},
            {"vertex count", "ply\nformat ascii 1.0\nelement vertex many\n" + xyz + "end_header\n",
             "error to get vertex count"},
            {"list in the vertices", Ply("ascii", xyz + "property list uchar int idx\n"),
             "list is an undefined byte type."},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        LogCapture log;
        Header header{};
        EXPECT_FALSE(PointCloudFileFormat::readPlyHeader(folder.write("f.ply", f.text), header));
        EXPECT_TRUE(log.contains(f.message)) << log.all();
    }
    {
        // One capture serves both refusals, because their messages differ and neither can stand
        // for the other.
        LogCapture log;
        EXPECT_FALSE(PointCloudFileFormat::isPly(
                folder.write("nope.ply", "plx\nformat ascii 1.0\nend_header\n")));
        EXPECT_TRUE(log.contains("The first letter of ply file should be ply.")) << log.all();
        EXPECT_FALSE(PointCloudFileFormat::isPly(
                folder.write("big.ply", Ply("binary_big_endian", xyz))));
        EXPECT_TRUE(log.contains("DATA 'binary_big_endian' does not support.")) << log.all();
        // A header that stops before end_header is refused, even though its lines up to there are
        // well formed.
        EXPECT_FALSE(PointCloudFileFormat::isPly(
                folder.write("open.ply", "ply\nformat ascii 1.0\nelement vertex 1\n")));
    }
}

// Headers written by the Point Cloud Library's tools: its PLY writer adds a camera element of 21
// properties after the vertices (and stores the colour as one word), its PCD writer pads binary
// bodies with zeros.
TEST(PointCloudFileFormat, HeadersOfFilesFromThePointCloudLibrary) {
    using ::PointCloudTest::Fixture;
    // What is expected of one fixture; kind is the value of dataKindOf, with the same numbers for
    // both formats: 1 for text, 2 for binary and 8 for compressed.
    struct Case {
        const char* file;
        std::uint8_t kind;
        std::uint16_t colorSize;
        std::uint8_t packed;
    };
    // The two files of the PLY writer differ: the text one has three separate channels, so size 3
    // and not packed, the binary one a single word of 4 bytes.
    const Case cases[] = {
            {"pcl_ascii.pcd", 1, 4, 1},         {"pcl_binary.pcd", 2, 4, 1},
            {"pcl_compressed.pcd", 8, 4, 1},    {"pcl_writer_ascii.ply", 1, 3, 0},
            {"pcl_writer_binary.ply", 2, 4, 1}, {"vtk_ascii.ply", 1, 3, 0},
            {"vtk_binary.ply", 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        EXPECT_TRUE(PointCloudFileFormat::isSupported(path));
        EXPECT_EQ(PointCloudFileFormat::dataKindOf(path), c.kind);
        Header header{};
        // Each full reader handles one format, so the extension picks it; isSupported and
        // dataKindOf above take either.
        const bool pcd = std::string(c.file).ends_with(".pcd");
        ASSERT_TRUE(pcd ? PointCloudFileFormat::readPcdHeader(path, header)
                        : PointCloudFileFormat::readPlyHeader(path, header));
        // The count is that of the vertices alone: the camera element behind them adds nothing to
        // it.
        EXPECT_EQ(header.pointCount, 12u);
        EXPECT_EQ(header.colorSize, c.colorSize);
        EXPECT_EQ(header.color.packed, c.packed);
        EXPECT_TRUE(header.hasColor());
    }
}

} // namespace
