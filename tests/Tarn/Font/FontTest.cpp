/*
 * Tests fonts from stored bytes up to laid-out text. A FontFaceDesc carries the bytes into a face,
 * load fills the metrics and writes results back into the description, and buildAtlas or
 * buildGlyphMeshes then completes a glyph table keyed by code point. The AtlasData and FontFace
 * tests work without a Context; the FontTest fixture adds one on the no-op backend to cover font
 * registration, fallbacks, preparation, release and the canvas. Ownership runs through it all:
 * page pixels are freed by the test, while owned file bytes and the decoded container end with a
 * face, so the order in which objects are reset matters.
 */
#include <gtest/gtest.h>

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/CanvasTextLayout.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Font/FontFace.h"
#include "Tarn/Font/FontFaceImpl.h"

#include "Core/LogCapture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <filament/Engine.h>
#include <filament/Material.h>
#include <math/vec2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Tarn::AtlasData;
using Tarn::Font;
using Tarn::FontFace;
using Tarn::FontFaceDesc;
using Tarn::FontFaceMetrics;

namespace {

// A file that cannot be opened yields an empty vector, because the iterator of a failed stream
// already equals the end iterator. Callers that depend on system fonts test for emptiness.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kSample = std::string(TESSARY_TEST_DATA_DIR) + "/fonts/sample.atlas";
// The two system fonts differ in outline format: this one has TrueType outlines, the other CFF
// outlines, which run their contours in the opposite direction.
const std::string kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCff = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A description over a malloc'ed copy of a file, owned by the description.
FontFaceDesc OwnedDesc(const std::vector<std::uint8_t>& bytes) {
    FontFaceDesc d;
    void* copy = std::malloc(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    d.data = copy;
    d.dataSize = bytes.size();
    // Hands the copy over with the description. FactoryKindsAndLoadFlags shows the result: once
    // the face has ended, data is null and this flag is 0 again.
    d.dataOwned = 1;
    return d;
}

} // namespace

TEST(AtlasData, ReadsTheSampleAndRefusesDamage) {
    const std::vector<std::uint8_t> bytes = ReadFile(kSample);
    // The damage positions here and the field offsets in the crafted-length test are tied to this
    // exact file, so a regenerated sample needs them worked out anew.
    ASSERT_EQ(bytes.size(), 740u);
    AtlasData atlas;
    ASSERT_TRUE(atlas.read(bytes.data(), bytes.size()));
    EXPECT_EQ(atlas.metadataFormat, 2u);
    EXPECT_EQ(atlas.metadata, "{\"generator\":\"sample\"}");
    ASSERT_EQ(atlas.variants.size(), 1u);
    const AtlasData::Variant& v = atlas.variants[0];
    EXPECT_EQ(v.name, "Sample Regular");
    EXPECT_EQ(v.imageType, 7u);
    EXPECT_FLOAT_EQ(v.fontSize, 16.0f);
    EXPECT_FLOAT_EQ(v.descender, -0.25f);
    ASSERT_EQ(v.glyphs.size(), 3u);
    EXPECT_EQ(v.glyphs[2].codepoint, 0xE566u);
    EXPECT_FLOAT_EQ(v.glyphs[1].imageBounds[0], 4.5f);
    ASSERT_EQ(v.kernPairs.size(), 1u);
    EXPECT_FLOAT_EQ(v.kernPairs[0].advance[0], -0.05f);
    ASSERT_EQ(atlas.images.size(), 1u);
    EXPECT_EQ(atlas.images[0].width, 8u);
    EXPECT_EQ(atlas.images[0].encoding, 8u);
    ASSERT_EQ(atlas.appendices.size(), 1u);
    EXPECT_EQ(atlas.appendices[0].data, (std::vector<std::uint8_t>{1, 2, 3}));

    // What we write reads back the same, byte for byte.
    EXPECT_EQ(atlas.write(), bytes);

    // One flipped bit is enough for a refusal, wherever it falls; the last position lies inside
    // the checksum itself. The atlas still holds the good sample when the loop starts, so the
    // empty variants also show that a failed read discards the earlier content.
    for (std::size_t at : {std::size_t(3), std::size_t(200), std::size_t(600), bytes.size() - 1}) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[at] ^= 0x40;
        EXPECT_FALSE(atlas.read(damaged.data(), damaged.size())) << at;
        EXPECT_TRUE(atlas.variants.empty());
    }
    // Dropping four bytes keeps the length a multiple of four, so alignment alone does not give
    // the cut away.
    EXPECT_FALSE(atlas.read(bytes.data(), bytes.size() - 4));
    EXPECT_FALSE(atlas.read(bytes.data(), 100));
    EXPECT_FALSE(atlas.read(nullptr, 0));
}

namespace {

// The bytes with one 32-bit field replaced and the checksum made right again, so that only the
// reader's length checks can refuse them.
std::vector<std::uint8_t> Crafted(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint32_t value) {
    // The field may sit at an offset with no alignment guarantee, so it is copied bytewise, in the
    // machine's byte order. The four bytes at the given offset must end before the checksum, which
    // is overwritten next.
    std::memcpy(bytes.data() + at, &value, 4);
    // The checksum covers everything except its own last four bytes and is stored as the
    // complement of the computed value. It has to be taken after the field was replaced, or the
    // reader would refuse the bytes for the checksum rather than for the length.
    const std::uint32_t crc = ~Tarn::computeCrc32(0, bytes.data(), bytes.size() - 4);
    std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
    return bytes;
}

} // namespace

TEST(AtlasData, RefusesCraftedLengthsAndEveryTruncation) {
    const std::vector<std::uint8_t> bytes = ReadFile(kSample);
    ASSERT_EQ(bytes.size(), 740u);
    // The untouched sample must be accepted first; otherwise each refusal below would prove
    // nothing.
    ASSERT_NE(Tarn::ReadAtlasData(bytes.data(), bytes.size()), nullptr);
    // The vector returned by Crafted lives until the end of the full expression, so its data
    // pointer stays valid during the read.
    EXPECT_NE(Tarn::ReadAtlasData(Crafted(bytes, 0x20, 0).data(), bytes.size()),
              nullptr); // a reserved word
    // Header lengths and counts (metadata, variants, images, appendices), the variant's name,
    // metadata, glyph and kerning counts, the image's metadata and data lengths, the
    // appendix's lengths: each too large, and each a little off.
    const std::size_t fields[] = {0x34,  0x38,  0x3c,  0x40,  0x44,  0x48,  0x4c, 0x138,
                                  0x13c, 0x140, 0x144, 0x230, 0x234, 0x2b0, 0x2b4};
    for (std::size_t at : fields) {
        std::uint32_t original;
        std::memcpy(&original, bytes.data() + at, 4);
        // The large values probe arithmetic: 0x10000000 records of 16 bytes make 2 to the 32nd,
        // which is 0 in 32 bits, so a wrapped product would look like a fitting length. Adding 1
        // or 4 probes the other end, where a length is barely wrong and, with 4, still aligned.
        for (std::uint32_t value :
             {0xffffffffu, 0x7fffffffu, 0x10000000u, original + 1, original + 4}) {
            // The 3-byte appendix may take a padding byte as a fourth data byte: still framed.
            if (at == 0x2b4 && value == original + 1) continue;
            EXPECT_EQ(Tarn::ReadAtlasData(Crafted(bytes, at, value).data(), bytes.size()), nullptr)
                    << std::hex << at << " " << value;
        }
    }
    // Covers the lengths 0 to 739. Each prefix is copied into a vector of exactly that size, so
    // the reader is given no bytes beyond the cut.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + size);
        EXPECT_EQ(Tarn::ReadAtlasData(cut.data(), cut.size()), nullptr) << size;
    }
}

TEST(AtlasData, SignedCodesAndFilesRoundTrip) {
    AtlasData atlas;
    atlas.metadataFormat = 2;
    atlas.metadata = "{\"styles\":[]}";
    // Only the second variant and the second image get content, so the round trip also covers
    // records that are empty and come before filled ones.
    atlas.variants.resize(2);
    AtlasData::Glyph g;
    // Negative codes are kept in an unsigned field by wrapping modulo 2 to the 32nd: 4294967296 -
    // 450500 = 4294516796, and the cast back restores the sign.
    g.codepoint = static_cast<std::uint32_t>(std::int32_t(-450500));
    atlas.variants[1].glyphs.push_back(g);
    atlas.images.resize(2);
    // Five bytes here and six in the appendix are not multiples of four, so the reader must still
    // find whatever follows data of uneven length.
    atlas.images[1].data = {1, 2, 3, 4, 5};
    atlas.appendices.push_back({"Etc_-450500", {'<', 's', 'v', 'g', '/', '>'}});
    const std::string dir = testing::TempDir() + "atlas_files";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/poi.atlas";
    ASSERT_TRUE(atlas.writeFile(path));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(Tarn::ReadWholeFile(path, bytes));
    auto back = Tarn::ReadAtlasData(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(back->variants[1].glyphs[0].codepoint), -450500);
    EXPECT_EQ(back->variants[1].glyphs[0].codepoint, 4294516796u);
    EXPECT_EQ(back->appendices[0].metadata, "Etc_-450500");
    EXPECT_EQ(back->write(), bytes);
    // A finished write leaves no ".part" file beside the target.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    // A set of files that cannot all be written replaces none of them.
    const std::uint8_t other[] = {9, 9};
    // The first file could be written and the second cannot, because its directory does not exist.
    // The first must nevertheless keep its old content, so no target may be replaced before all
    // the new contents have been written.
    EXPECT_FALSE(AtlasData::WriteFiles({{path, {other, 2}}, {dir + "/missing/x.png", {other, 2}}}));
    ASSERT_TRUE(Tarn::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, back->write());
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_FALSE(Tarn::ReadWholeFile(dir + "/none", bytes));
    EXPECT_FALSE(atlas.writeFile(dir + "/missing/poi.atlas"));
}

TEST(FontFace, FactoryKindsAndLoadFlags) {
    // Kinds 1 and 2 are the ones the factory knows here; 0 and 3 on either side of them give null.
    // The second argument is what isTransient later reports.
    EXPECT_EQ(FontFace::create(0, true), nullptr);
    EXPECT_EQ(FontFace::create(3, true), nullptr);
    std::unique_ptr<FontFace> prebuilt(FontFace::create(2, false));
    ASSERT_NE(prebuilt, nullptr);
    EXPECT_EQ(prebuilt->getType(), 2);
    std::unique_ptr<FontFace> mesh(FontFace::create(1, false));
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->isTransient());
    EXPECT_TRUE(std::unique_ptr<FontFace>(FontFace::create(1, true))->isTransient());

    // Bytes that are no font: load fails and the face ends cleanly, freeing the data once.
    FontFaceDesc desc = OwnedDesc({1, 2, 3, 4, 5, 6, 7, 8});
    FontFaceMetrics metrics;
    EXPECT_FALSE(mesh->load(metrics, desc, 0));
    // The face was declared before the description and would otherwise outlive it. Ending it here
    // lets the next two checks see the owned bytes released and the description's fields cleared.
    mesh.reset();
    EXPECT_EQ(desc.data, nullptr);
    EXPECT_EQ(desc.dataOwned, 0);
}

TEST(FontFace, FreetypeMetricsAndMeshSize) {
    const std::vector<std::uint8_t> bytes = ReadFile(kLatin);
    ASSERT_FALSE(bytes.empty()) << kLatin;
    FontFaceDesc desc = OwnedDesc(bytes);
    desc.size = 16.0f;
    FontFaceMetrics metrics;
    std::unique_ptr<FontFace> mesh(FontFace::create(1, false));
    ASSERT_TRUE(mesh->load(metrics, desc, 0));
    // A non-transient face loads at four times the requested size, 16 * 4 = 64, and writes the new
    // size back into the description as well as the metrics. Code that reuses a description after
    // load therefore sees the changed value.
    EXPECT_FLOAT_EQ(desc.size, 64.0f);
    EXPECT_FLOAT_EQ(metrics.size, 64.0f);
    EXPECT_GT(metrics.ascender, 0.0f);
    EXPECT_LT(metrics.descender, 0.0f);
    EXPECT_EQ(metrics.ascender, std::floor(metrics.ascender)); // whole pixels
}

TEST(FontFace, FreetypeAtlasPagesAndQuads) {
    const std::vector<std::uint8_t> bytes = ReadFile(kLatin);
    ASSERT_FALSE(bytes.empty());
    {
        // Only a space: its advance, code point 0, and one blank page of the smallest size.
        FontFaceDesc desc = OwnedDesc(bytes);
        desc.size = 32.0f;
        FontFaceMetrics metrics;
        std::unique_ptr<FontFace> face(FontFace::create(1, true));
        ASSERT_TRUE(face->load(metrics, desc, 0));
        Tarn::GlyphTable glyphs;
        Tarn::KerningTable kerning;
        // The caller chooses the glyphs: an entry holding just its code point is a request, and
        // building the atlas fills in the rest.
        glyphs.try_emplace(0x20u, 0x20u);
        std::vector<Tarn::FontAtlasPage> pages;
        face->buildAtlas(glyphs, kerning, pages);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].width, 1024);
        EXPECT_EQ(pages[0].height, 1024);
        EXPECT_EQ(pages[0].type, Tarn::FontAtlasPageType::Mask);
        // The entry went in with code point 0x20. A glyph without ink comes back with code point 0
        // but keeps its advance, so spacing survives although there is nothing to draw.
        EXPECT_EQ(glyphs[0x20u].codePoint, 0u);
        EXPECT_GT(glyphs[0x20u].advance, 0.0f);
        // The page's pixels are a malloc'ed block that passes to the caller, so each test that
        // builds pages frees them.
        std::free(pages[0].pixels);
    }
    {
        // Letters with an outline: two pages of one size sharing every glyph's coordinates; the
        // fill page has ink inside each outline cell.
        FontFaceDesc desc = OwnedDesc(bytes);
        desc.size = 32.0f;
        desc.outlineWidth = 2.0f;
        FontFaceMetrics metrics;
        std::unique_ptr<FontFace> face(FontFace::create(1, true));
        ASSERT_TRUE(face->load(metrics, desc, 0));
        Tarn::GlyphTable glyphs;
        Tarn::KerningTable kerning;
        for (std::uint32_t cp = 'A'; cp <= 'Z'; ++cp) glyphs.try_emplace(cp, cp);
        std::vector<Tarn::FontAtlasPage> pages;
        face->buildAtlas(glyphs, kerning, pages);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].width, pages[1].width);
        const Tarn::GlyphMesh& a = glyphs['A'];
        EXPECT_GT(a.xRight - a.xLeft, 20.0f);
        EXPECT_GT(a.uRight, a.uLeft);
        EXPECT_GT(a.vBottom, a.vTop); // rows run down the page: v is not flipped
        // Texture coordinates are fractions of the page, so multiplying by its size gives the
        // cell's top left pixel. The cell's width and height come from the plane bounds, which at
        // this size count one unit per pixel.
        const int x0 = static_cast<int>(a.uLeft * pages[0].width),
                  y0 = static_cast<int>(a.vTop * pages[0].height);
        const int w = static_cast<int>(a.xRight - a.xLeft),
                  h = static_cast<int>(a.yTop - a.yBottom);
        int fillInk = 0, outlineInk = 0, borderFill = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                // Marks the outermost one-pixel frame of the cell. With an outline 2 wide the fill
                // has to keep clear of that frame, and a fill placed without the outline's margin
                // would touch it.
                const bool border = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
                const std::uint8_t f = pages[0].pixels[y * pages[0].width + x];
                if (f > 128) ++fillInk;
                if (border && f > 0) ++borderFill;
                // The same cell coordinates index the second page, which works only because both
                // pages share one size and one placement of the glyphs.
                if (pages[1].pixels[y * pages[1].width + x] > 128) ++outlineInk;
            }
        }
        EXPECT_GT(fillInk, 20);
        EXPECT_GT(outlineInk, fillInk);
        EXPECT_EQ(borderFill, 0); // the fill lies inside the outline's cell
        for (auto& p : pages) std::free(p.pixels);
    }
}

TEST(FontFace, FreetypeMeshesOfCffOutlines) {
    const std::vector<std::uint8_t> bytes = ReadFile(kCff);
    if (bytes.empty()) GTEST_SKIP() << "needs " << kCff;
    FontFaceDesc desc;
    // The description borrows these bytes. The vector is declared before the face and so is
    // destroyed after it.
    desc.data = bytes.data();
    desc.dataSize = bytes.size();
    desc.size = 8.0f;
    desc.atlasMode = 0;
    FontFaceMetrics metrics;
    std::unique_ptr<FontFace> face(FontFace::create(1, false));
    ASSERT_TRUE(face->load(metrics, desc, 0));
    Tarn::GlyphTable glyphs;
    Tarn::KerningTable kerning;
    // The space stands for glyphs without an outline; the others range from one simple contour to
    // several separate parts and holes.
    for (std::uint32_t cp : {0x20u, 0x41u, 0x6Fu, 0x25u, 0x3042u}) glyphs.try_emplace(cp, cp);
    face->buildGlyphMeshes(glyphs, kerning);
    EXPECT_EQ(glyphs.count(0x20u), 0u); // no outline: removed
    for (std::uint32_t cp : {std::uint32_t('A'), std::uint32_t('o'), std::uint32_t('%'), 0x3042u}) {
        ASSERT_EQ(glyphs.count(cp), 1u) << cp;
        const Tarn::GlyphMesh& g = glyphs[cp];
        EXPECT_TRUE(g.isMesh()) << cp;
        EXPECT_GT(g.getIndexCount(), 0u) << cp;
        // Indices come in threes, one triangle each, and each must name an existing vertex.
        EXPECT_EQ(g.getIndexCount() % 3, 0u) << cp;
        for (std::uint32_t j = 0; j < g.getIndexCount(); ++j) {
            std::uint32_t index = 0;
            ASSERT_TRUE(g.getIndex(j, index));
            EXPECT_LT(index, g.getVertexCount()) << cp;
        }
    }
    // The ring of 'o': the triangles leave the hole in its middle uncovered.
    const Tarn::GlyphMesh& o = glyphs['o'];
    // Starts from an inverted box so that the first vertex sets all four limits. The middle of the
    // finished box falls in the hole of the letter.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (std::uint32_t i = 0; i < o.getVertexCount(); ++i) {
        filament::math::float2 v;
        o.getVertex(i, v);
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x), minY = std::min(minY, v.y),
        maxY = std::max(maxY, v.y);
    }
    const filament::math::float2 centre((minX + maxX) * 0.5f, (minY + maxY) * 0.5f);
    for (std::uint32_t j = 0; j + 2 < o.getIndexCount(); j += 3) {
        filament::math::float2 p[3];
        for (int c = 0; c < 3; ++c) {
            std::uint32_t index;
            o.getIndex(j + c, index);
            o.getVertex(index, p[c]);
        }
        // Cross product of the edge from a to b with the line from a to the centre; it is positive
        // when the centre lies to the left of the edge.
        auto side = [&](int a, int b) {
            return (p[b].x - p[a].x) * (centre.y - p[a].y) -
                   (p[b].y - p[a].y) * (centre.x - p[a].x);
        };
        // The centre is strictly inside a counter-clockwise triangle when it is left of all three
        // edges. A centre lying exactly on an edge gives 0 and does not count as covered.
        const bool inside = side(0, 1) > 0 && side(1, 2) > 0 && side(2, 0) > 0;
        EXPECT_FALSE(inside) << "triangle " << j / 3 << " covers the hole";
    }
    const Tarn::GlyphMesh& a = glyphs['A'];
    filament::math::float2 last;
    ASSERT_TRUE(a.getVertex(a.getVertexCount() - 1, last));
    // Valid indices end at the vertex count minus one; asking for the next one returns false.
    EXPECT_FALSE(a.getVertex(a.getVertexCount(), last));
}

namespace {

// What a glyph's outline fills, in the units of a mesh face of that size: the signed areas of its
// contours, each curve cut into eight segments as the meshes cut it, filled contours counted
// positive (TrueType runs them clockwise, CFF counter-clockwise). Overlapping filled contours
// count twice, as the meshes draw each of them.
double OutlineArea(const std::vector<std::uint8_t>& font, float size, std::uint32_t codePoint) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double area = 0.0;
    // A failure here or further down leaves the area at 0, which the caller turns into a test
    // failure by demanding more than 100.
    if (FT_Init_FreeType(&library) != 0) return 0.0;
    if (FT_New_Memory_Face(library, font.data(), FT_Long(font.size()), 0, &face) == 0) {
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        // FreeType takes sizes in 1/64 units, and the mesh face works at four times the
        // description's size, so both factors are needed to compare like with like: 32 * 4 * 64 =
        // 8192. The real-dimension request measures this height from ascender to descender, not
        // over the em square.
        request.height = FT_Long(size * 4.0f * 64.0f);
        FT_Request_Size(face, &request);
        // Hinting would move the points. The mesh face in the comparison is loaded without it too,
        // so both start from the same outline.
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, codePoint),
                          FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0) {
            // Gathers the points of one contour at a time; close() adds that contour's signed area
            // to the sum and empties the list for the next.
            struct Walk {
                std::vector<filament::math::double2> points;
                double area = 0.0;
                void close() {
                    for (std::size_t i = 0; i < points.size(); ++i) {
                        const auto& a = points[i];
                        // The modulo joins the last point to the first, so the contour is closed
                        // even though the outline does not repeat its start.
                        const auto& b = points[(i + 1) % points.size()];
                        // Shoelace formula: the counter-clockwise unit square (0,0), (1,0), (1,1),
                        // (0,1) sums to 0 + 0.5 + 0.5 + 0 = 1, and the same square run clockwise
                        // gives -1. Holes run against their filled contour and so subtract
                        // themselves.
                        area += (a.x * b.y - b.x * a.y) / 2.0;
                    }
                    points.clear();
                }
                static filament::math::double2 at(const FT_Vector* v) {
                    // Outline coordinates are in 1/64 units; dividing as doubles keeps the
                    // fraction.
                    return {v->x / 64.0, v->y / 64.0};
                }
            } walk;
            FT_Outline_Funcs funcs{};
            funcs.move_to = [](const FT_Vector* to, void* user) {
                auto* w = static_cast<Walk*>(user);
                // FreeType reports the start of a contour but not its end, so each new start
                // closes the contour before it. On the first call the list is empty and nothing is
                // added.
                w->close();
                w->points.push_back(Walk::at(to));
                return 0;
            };
            funcs.line_to = [](const FT_Vector* to, void* user) {
                static_cast<Walk*>(user)->points.push_back(Walk::at(to));
                return 0;
            };
            funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
                auto* w = static_cast<Walk*>(user);
                // The curve starts at the last point gathered, which exists because each contour
                // opens with move_to. It is copied, not referenced, since the push_back calls
                // below may move the vector's storage.
                const auto p0 = w->points.back(), p1 = Walk::at(c), p2 = Walk::at(to);
                for (int i = 1; i <= 8; ++i) {
                    const double t = i / 8.0, s = 1.0 - t;
                    // Quadratic Bezier weights; at t = 0.5 they are 1/4, 1/2 and 1/4. The loop
                    // starts at 1 because the start point is already in the list, and at 8 it
                    // lands exactly on the end point.
                    w->points.push_back(s * s * p0 + 2.0 * s * t * p1 + t * t * p2);
                }
                return 0;
            };
            funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to,
                                void* user) {
                auto* w = static_cast<Walk*>(user);
                const auto p0 = w->points.back(), p1 = Walk::at(c1), p2 = Walk::at(c2),
                           p3 = Walk::at(to);
                // The cubic form of the same eight steps, with weights 1/8, 3/8, 3/8 and 1/8 at
                // the halfway point. The number of steps has to match the meshes, or curved glyphs
                // would differ in area through the cutting alone.
                for (int i = 1; i <= 8; ++i) {
                    const double t = i / 8.0, s = 1.0 - t;
                    w->points.push_back(s * s * s * p0 + 3.0 * s * s * t * p1 +
                                        3.0 * s * t * t * p2 + t * t * t * p3);
                }
                return 0;
            };
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
            // No further move_to follows the last contour, so without this call its area would be
            // missing.
            walk.close();
            const bool trueType =
                    FT_Outline_Get_Orientation(&face->glyph->outline) == FT_ORIENTATION_TRUETYPE;
            area = trueType ? -walk.area : walk.area;
        }
        // A face belongs to its library, so it is released first, and only when it was opened.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return area;
}

// Adds up the triangles' areas without sign, so their winding does not matter and overlapping ones
// count each time. For (0,0), (2,0), (0,2) the cross product is 4 and the area 2. The differences
// are widened to double before multiplying, which keeps the products from being rounded to float.
double MeshArea(const Tarn::GlyphMesh& glyph) {
    double area = 0.0;
    for (std::uint32_t j = 0; j + 2 < glyph.getIndexCount(); j += 3) {
        filament::math::float2 p[3];
        for (int c = 0; c < 3; ++c) {
            std::uint32_t index = 0;
            glyph.getIndex(j + c, index);
            glyph.getVertex(index, p[c]);
        }
        area += std::abs(double(p[1].x - p[0].x) * (p[2].y - p[0].y) -
                         double(p[1].y - p[0].y) * (p[2].x - p[0].x)) /
                2.0;
    }
    return area;
}

} // namespace

TEST(FontFace, FreetypeMeshesCoverWhatTheOutlineFills) {
    // TrueType outlines run their filled contours clockwise, CFF ones counter-clockwise; the
    // ideographs have parts whose boxes hold the holes of the part beside them (U+9023) and
    // strokes thin enough to fold over themselves when rounded to whole units (U+9CE9).
    struct Case {
        const char* what;
        // A reference to one of the path constants above, which live for the whole program.
        const std::string& path;
        std::vector<std::uint32_t> codePoints;
    } cases[] = {
            {"TrueType", kLatin, {'A', 'B', 'o', '8', '%', '@'}},
            {"CFF",
             kCff,
             {'A', 'o', '%', 0x3042, 0x9023, 0x9CE9, 0x84EE, 0x96C0, 0x7235, 0x77D7, 0x5024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes = ReadFile(c.path);
        // Skipping returns from the test function, so it ends the whole test and not just this
        // case.
        if (bytes.empty()) GTEST_SKIP() << "needs " << c.path;
        FontFaceDesc desc;
        desc.data = bytes.data();
        desc.dataSize = bytes.size();
        desc.size = 32.0f;
        desc.loadOptions = 1; // no hinting, as the built-in mesh fonts
        desc.atlasMode = 0;
        FontFaceMetrics metrics;
        std::unique_ptr<FontFace> face(FontFace::create(1, false));
        ASSERT_TRUE(face->load(metrics, desc, 0));
        Tarn::GlyphTable glyphs;
        Tarn::KerningTable kerning;
        for (std::uint32_t cp : c.codePoints) glyphs.try_emplace(cp, cp);
        // The capture has to exist before the meshes are built, since it is searched afterwards
        // for messages about glyphs whose area is off.
        TarnTest::LogCapture log;
        face->buildGlyphMeshes(glyphs, kerning);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list of lines after a pass.
        EXPECT_FALSE(log.contains("area off")) << log.logger->lines.front();
        for (std::uint32_t cp : c.codePoints) {
            SCOPED_TRACE(cp);
            ASSERT_EQ(glyphs.count(cp), 1u);
            const double outline = OutlineArea(bytes, 32.0f, cp);
            // The tolerance below is relative. An outline of area 0 would allow no difference, yet
            // an empty mesh would still match it, so a real area is demanded first.
            ASSERT_GT(outline, 100.0);
            // Half a percent is allowed: for an area of 4000 the mesh may be off by 20. A filled
            // hole or a lost part in these glyphs shows up as a larger gap.
            EXPECT_NEAR(MeshArea(glyphs[cp]), outline, outline * 0.005);
        }
    }
}

TEST(FontFace, PrebuiltAtlasPageMetricsAndGlyphs) {
    const std::vector<std::uint8_t> bytes = ReadFile(kSample);
    FontFaceDesc desc;
    desc.data = bytes.data();
    desc.dataSize = bytes.size();
    FontFaceMetrics metrics;
    std::unique_ptr<FontFace> face(FontFace::create(2, true));
    ASSERT_TRUE(face->load(metrics, desc, 0));
    EXPECT_FLOAT_EQ(metrics.size, 16.0f);
    EXPECT_FLOAT_EQ(metrics.distanceRange, 8.0f);
    // The container stores vertical metrics relative to the font size, so loading scales them: 0.9
    // * 16 = 14.4. Advances and plane bounds are scaled in the same way further down.
    EXPECT_FLOAT_EQ(metrics.ascender, 16.0f * 0.9f);
    EXPECT_FLOAT_EQ(desc.size, 16.0f);
    EXPECT_FLOAT_EQ(desc.outlineWidth, 8.0f);
    ASSERT_NE(desc.atlasData, nullptr);
    // Loading decodes the container and leaves it in the description, flagged as owned, where
    // another face can pick it up.
    EXPECT_EQ(desc.atlasDataOwned, 1);
    Tarn::GlyphTable glyphs;
    Tarn::KerningTable kerning;
    std::vector<Tarn::FontAtlasPage> pages;
    face->buildAtlas(glyphs, kerning, pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 8);
    EXPECT_EQ(pages[0].height, 4);
    EXPECT_EQ(pages[0].channels, 4);
    EXPECT_EQ(pages[0].type, Tarn::FontAtlasPageType::Mtsdf);
    EXPECT_FLOAT_EQ(pages[0].pixelRange, 8.0f);
    EXPECT_EQ(pages[0].pixels[4], 30); // second pixel's red: x * 30
    std::free(pages[0].pixels);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(glyphs[65].advance, 16.0f * 0.6f);
    // Image bounds are stored in pixels and become fractions of the page: 4.5 / 8 = 0.5625.
    EXPECT_FLOAT_EQ(glyphs[66].uLeft, 4.5f / 8.0f);
    EXPECT_FLOAT_EQ(glyphs[0xE566].yTop, 16.0f * 0.9f);

    // A second face of the same description reuses the decoded container.
    AtlasData* decoded = desc.atlasData;
    std::unique_ptr<FontFace> again(FontFace::create(2, true));
    ASSERT_TRUE(again->load(metrics, desc, 0));
    EXPECT_EQ(again->getAtlasData(), decoded);
    // The borrowing face ends first and must leave the container alone, because the first face
    // still refers to it. Ending them the other way round would leave the second face with a
    // deleted container.
    again.reset();
    face.reset(); // the face that decoded it deletes it
    EXPECT_EQ(desc.atlasData, nullptr);
}

namespace {

// Gives each test a Context of its own along with the bytes of both font files. The no-op backend
// means that textures and materials can be created without a display or a graphics driver.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mLatin = ReadFile(kLatin);
        mSample = ReadFile(kSample);
    }
    // Ends the context, and with it the fonts, while the file bytes they were made from still
    // exist. Left to the member order, the two vectors would be destroyed before the context.
    void TearDown() override { mContext.reset(); }

    // Registers an outline font at size 16 under the given name. Each test passes a different name
    // per call, because a name that is already registered yields the existing font.
    Font* outline(const std::string& name, std::int32_t glyphSets) {
        FontFaceDesc d;
        d.size = 16.0f;
        d.glyphSets = glyphSets;
        return mContext->getOrCreateOutlineFont(mLatin.data(), mLatin.size(), name, d);
    }

    std::unique_ptr<Tarn::Context> mContext;
    std::vector<std::uint8_t> mLatin;
    std::vector<std::uint8_t> mSample;
};

} // namespace

TEST_F(FontTest, GlyphSetsAndUtf8Lists) {
    // The lists are UTF-8 strings, so size() counts bytes: 95 characters of one byte, then 40 and
    // 4308 characters of three bytes each.
    EXPECT_EQ(Font::hangulList().size(), 95u + 40u * 3u + 4308u * 3u);
    EXPECT_EQ(Font::kanaList().size(), 1039u * 3u);
    EXPECT_EQ(Font::ideographList().size(), 4882u * 3u);
    EXPECT_NE(Font::ideographList().find("\xe6\x97\xa5"),
              std::string::npos); // U+65E5, a level 1 kanji
    Font* plain = outline("plain", 1);
    EXPECT_EQ(plain->glyphs().size(), 224u + 112u);
    // 12 asks for two sets at once. Only the 1039 kana come on top of the 336 glyphs of the plain
    // font, and U+4E00 is absent.
    Font* both = outline("kana", 12); // kana wins over the ideographs
    EXPECT_EQ(both->glyphs().size(), 224u + 112u + 1039u);
    EXPECT_EQ(both->glyphs().count(0x4E00u), 0u);
    EXPECT_EQ(both->glyphs().count(0x3042u), 1u);
    Font* hangul = outline("hangul", 2);
    EXPECT_EQ(hangul->glyphs().count(0xAC00u), 1u);

    Font* f = outline("utf8", 1);
    f->glyphs().clear();
    // After 'a' come a four-byte sequence, an overlong two-byte form of zero, and a three-byte
    // sequence that stops after two bytes. None of them adds a glyph of its own; they share the
    // replacement character's single entry.
    const char bytes[] = "a\xf0\x9f\x98\x80\xc0\x80\xe4\xb8";
    // The length is passed explicitly and leaves out the literal's terminating zero.
    f->addGlyphs(bytes, sizeof bytes - 1);
    EXPECT_EQ(f->glyphs().size(), 2u); // 'a' and U+FFFD (several times)
    EXPECT_EQ(f->glyphs().count(0x61u), 1u);
    EXPECT_EQ(f->glyphs().count(0xFFFDu), 1u);
    f->glyphs().clear();
    f->addGlyphs("x\x80y", 3); // a continuation byte ends the text
    // Only 'x' was taken; the 'y' after the stray byte is never reached.
    EXPECT_EQ(f->glyphs().size(), 1u);
    f->addGlyphRange(0x41, 0x43);
    // Both ends of the range count, so 0x41 to 0x43 adds three glyphs to the 'x' already there.
    EXPECT_EQ(f->glyphs().size(), 4u);
}

TEST_F(FontTest, LookupWalksOneLevelOfFallbacksThenTheFallbackCodePoint) {
    Font* main = outline("main", 1);
    Font* second = outline("second", 1);
    Font* third = outline("third", 1);
    main->glyphs().clear();
    second->glyphs().clear();
    third->glyphs().clear();
    main->addGlyph('a');
    second->addGlyph('b');
    second->addGlyph('?');
    third->addGlyph('c');
    EXPECT_TRUE(main->addFallback(second));
    // A fallback is listed once; adding it again changes nothing and reports false.
    EXPECT_FALSE(main->addFallback(second));
    EXPECT_TRUE(second->addFallback(third));
    EXPECT_EQ(main->findGlyph('a')->codePoint, std::uint32_t('a'));
    EXPECT_EQ(main->findGlyph('b')->codePoint, std::uint32_t('b'));
    // Only the third font has 'c'. The search covers the main font and its direct fallback, then
    // repeats for '?', which the second font supplies.
    EXPECT_EQ(main->findGlyph('c')->codePoint, std::uint32_t('?')); // not two levels deep
    EXPECT_EQ(main->findGlyph(0)->codePoint, std::uint32_t('?'));
    EXPECT_TRUE(main->removeFallback(second));
    EXPECT_FALSE(main->removeFallback(second));
    // With the fallback gone there is neither a 'z' nor a '?', so the result is null. Callers have
    // to be ready for that.
    EXPECT_EQ(main->findGlyph('z'), nullptr);
    EXPECT_TRUE(main->usesAtlas());
}

TEST_F(FontTest, PrepareOnceThenInstancesAndTheAtlasTexture) {
    FontFaceDesc d;
    Font* font = mContext->getOrCreateFont(mSample.data(), mSample.size(), "sample", d);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(mContext->findFont("sample"), font);
    // The name is looked up first, so a registered font is returned even though no bytes are
    // given.
    EXPECT_EQ(mContext->getOrCreateFont(nullptr, 0, "sample", d), font);
    // Before prepare() there is no material to make an instance from, so null comes back.
    EXPECT_EQ(font->materialInstance(), nullptr);
    EXPECT_FLOAT_EQ(font->metrics().size, 16.0f);
    font->prepare();
    EXPECT_EQ(font->face(), nullptr); // an atlas font lets its face go
    ASSERT_NE(font->atlasTexture(), nullptr);
    EXPECT_EQ(font->material(), mContext->findMaterial("::font_mtsdf"));
    EXPECT_FLOAT_EQ(font->atlasWidth(), 8.0f);
    ASSERT_NE(font->findGlyph('A'), nullptr);
    filament::Texture* texture = font->atlasTexture();
    font->prepare();
    // A second prepare() must not build the atlas again; the same texture pointer shows that it
    // returned early.
    EXPECT_EQ(font->atlasTexture(), texture);
    filament::MaterialInstance* copy = font->materialInstance();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMaterial(), font->material());
    // materialInstance() hands out an instance that the caller has to destroy, and this must
    // happen while the engine is still alive.
    mContext->getEngine()->destroy(copy);
    for (const char* name :
         {"::font_icon", "::font_mask", "::font_sdf", "::font_mtsdf", "::font_mesh"}) {
        EXPECT_NE(mContext->findMaterial(name), nullptr) << name;
    }
}

TEST_F(FontTest, ReleaseLeavesNoReferenceBehind) {
    FontFaceDesc d;
    Font* first = mContext->getOrCreateFont(mSample.data(), mSample.size(), "shared", d);
    // createFont does not look for an existing font: the name now leads to the new one, while the
    // first font stays alive under its old pointer.
    Font* empty = mContext->createFont("shared", d); // replaces the registration only
    d.data = mSample.data();
    d.dataSize = mSample.size();
    Font* second = mContext->createFont("shared", d);
    EXPECT_EQ(mContext->findFont("shared"), second);
    empty->release(); // no longer registered: releasing it leaves the registration alone
    EXPECT_EQ(mContext->findFont("shared"), second);
    Font* user = outline("user", 1);
    user->addFallback(first);
    user->addFallback(second);
    // Releasing compares the registered font with the one released, not merely the name. A lookup
    // by name alone would drop the second font's registration here.
    first->release(); // "shared" now names the second font: it stays registered
    EXPECT_EQ(mContext->findFont("shared"), second);
    // The released font was also taken out of the fallback list of the font that used it, so no
    // dangling pointer is left there.
    ASSERT_EQ(user->fallbacks().size(), 1u);
    EXPECT_EQ(user->fallbacks()[0], second);

    // A canvas that cached the font drops it.
    Tarn::DrawList* list = mContext->getGlobalCanvas();
    list->pushFont(second);
    // Asking for the text instance is what makes the canvas cache the current font, so it must
    // come before the count is checked.
    EXPECT_NE(list->textInstance(), nullptr);
    EXPECT_EQ(list->cachedFontCount(), 1u);
    // Pushing another font moves the second one onto the saved stack. The release below must
    // therefore clean that stack as well as the cache and the fallback lists.
    list->pushFont(user);
    second->release();
    EXPECT_EQ(mContext->findFont("shared"), nullptr);
    EXPECT_TRUE(user->fallbacks().empty());
    EXPECT_EQ(list->cachedFontCount(), 0u);
    EXPECT_EQ(list->popFont(1), 1);
    EXPECT_EQ(list->font(), nullptr); // the saved entry no longer names the released font
}

TEST_F(FontTest, LoadingResolvesPathsAndReadsFiles) {
    FontFaceDesc d;
    EXPECT_EQ(mContext->loadFont("/no/such/file.atlas", "missing", d), nullptr);
    Font* font = mContext->loadFont(kSample, "loaded", d);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->metrics().size, 16.0f);
    Font* outlineFont = mContext->loadOutlineFont(kLatin, "latin", d);
    ASSERT_NE(outlineFont, nullptr);
    // The name is already registered, so the path is not needed and may point nowhere.
    EXPECT_EQ(mContext->loadOutlineFont("/elsewhere", "latin", d), outlineFont);
}

TEST_F(FontTest, BuiltInAtlasFontsHoldLatinHangulAndKana) {
    Font* font = mContext->defaultFont();
    ASSERT_NE(font, nullptr);
    // The built-in font is made once; later calls return the same pointer.
    EXPECT_EQ(mContext->defaultFont(), font);
    EXPECT_EQ(font->name(), "::default_mtsdf_16_8");
    EXPECT_FLOAT_EQ(font->metrics().size, 16.0f);
    EXPECT_FLOAT_EQ(font->metrics().distanceRange, 8.0f);
    EXPECT_GT(font->metrics().lineHeight, 16.0f);
    font->prepare();
    EXPECT_FLOAT_EQ(font->atlasWidth(), 4096.0f);
    EXPECT_FLOAT_EQ(font->atlasHeight(), 2048.0f);
    EXPECT_EQ(font->material(), mContext->findMaterial("::font_mtsdf"));
    for (std::uint32_t cp : {0x41u, 0xE9u, 0xAC00u, 0xD55Cu, 0x3042u, 0x30A2u, 0x3001u}) {
        const Tarn::GlyphMesh* g = font->findGlyph(cp);
        ASSERT_NE(g, nullptr) << cp;
        EXPECT_EQ(g->codePoint, cp);
        EXPECT_GT(g->xRight, g->xLeft) << cp;
        EXPECT_GT(g->uRight, g->uLeft) << cp;
    }
    // A code point outside the atlas comes back as the glyph for '?', not as null, so the code
    // point of the result shows whether the lookup hit.
    EXPECT_EQ(font->findGlyph(0x4E2Du)->codePoint, std::uint32_t('?')); // not in the lists
    // The editor's icons, from the icon font: every one it writes, the warning mark among them.
    for (std::uint32_t cp : {0xE88Au, 0xE9E2u, 0xEC75u}) {
        const Tarn::GlyphMesh* g = font->findGlyph(cp);
        ASSERT_NE(g, nullptr) << cp;
        EXPECT_EQ(g->codePoint, cp);
        EXPECT_GT(g->xRight, g->xLeft) << cp;
    }

    Font* sdf = mContext->defaultSdfFont();
    ASSERT_NE(sdf, nullptr);
    EXPECT_FLOAT_EQ(sdf->metrics().size, 32.0f);
    sdf->prepare();
    // This font draws with the plain distance field material, whereas the default font above uses
    // the multi-channel one.
    EXPECT_EQ(sdf->material(), mContext->findMaterial("::font_sdf"));
    EXPECT_FLOAT_EQ(sdf->atlasHeight(), 4096.0f);
}

TEST(FontFace, OptionBitsGiveFreetypeLoadFlags) {
    // FT_LOAD_NO_BITMAP appears in each row, so embedded bitmaps are refused whatever the options
    // are; the option bits only add to it.
    struct Case {
        std::int32_t options;
        std::int32_t flags;
    } cases[] = {
            {0, FT_LOAD_NO_BITMAP},
            {1, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING},
            {2, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT},
            {4, FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT},
            {8 | 16, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT}, // light wins over monochrome
            {16, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tarn::FontFaceFreetype::loadFlags(c.options), c.flags) << c.options;
}

TEST_F(FontTest, TheFirstTextTakesTheDefaultFont) {
    Tarn::DrawList* list = mContext->getGlobalCanvas();
    EXPECT_EQ(list->font(), nullptr);
    // The canvas starts without a font. This call picks the default font, registers it and
    // prepares it, which is why the checks on the font come after it.
    EXPECT_NE(list->textInstance(), nullptr);
    EXPECT_EQ(list->font(), mContext->findFont("::default_mtsdf_16_8"));
    EXPECT_TRUE(list->font()->isPrepared());
    list->reset();
    EXPECT_EQ(list->font(), mContext->defaultFont()); // the frame reset restores it
}

TEST_F(FontTest, BuiltInMeshFontsAndTheirFallback) {
    Font* jk = mContext->defaultMeshFont();
    ASSERT_NE(jk, nullptr);
    EXPECT_EQ(mContext->defaultMeshFont(), jk);
    // The second font is created along with the default mesh font, so it can be found by name only
    // after the call above.
    Font* kanji = mContext->findFont("::default_mesh_kanji");
    ASSERT_NE(kanji, nullptr);
    ASSERT_EQ(jk->fallbacks().size(), 1u);
    EXPECT_EQ(jk->fallbacks()[0], kanji);
    EXPECT_FLOAT_EQ(jk->metrics().size, 128.0f); // meshes at four times the size
    EXPECT_FALSE(jk->usesAtlas());
    EXPECT_EQ(jk->glyphs().count(0xAC00u), 1u);
    EXPECT_EQ(kanji->glyphs().count(0x4E00u), 1u);
}

TEST_F(FontTest, TextLayoutLinesAlignmentAnchorsAndBounds) {
    // The sample font: size 16, ascender 14.4, descender -4, line height 19.2; 'A' and 'B'
    // advance 9.6 with plane bounds 0..8 by 0..11.2; 'C' is missing (advance round(3.2) = 3).
    FontFaceDesc d;
    Font* font = mContext->getOrCreateFont(mSample.data(), mSample.size(), "layout", d);
    font->prepare();
    // Lays out one string into the given buffer and returns the vertex count. Each drawn glyph
    // takes four vertices and six indices, so 8 vertices go with 12 indices.
    auto lay = [&](const char* text, int alignH, int anchor, double* bounds,
                   Tarn::CanvasBuffer& b) {
        Tarn::CanvasTextLayout::Params p;
        p.size = 16.0f;
        p.alignH = alignH;
        p.anchor = anchor;
        std::size_t indices = 0;
        const std::size_t n = Tarn::CanvasTextLayout::layout(
                *font, b, p, text, text + std::strlen(text), bounds, &indices);
        EXPECT_EQ(indices, n / 4 * 6);
        return n;
    };
    Tarn::CanvasBuffer left(Tarn::CanvasLayout::Glyph);
    double bounds[6];
    // Eight vertices mean two drawn glyphs, 'A' and 'B'. The missing 'C', the space and the
    // control characters add none, though the first two still take up width.
    ASSERT_EQ(lay("A\nBC \r", 0, 0, bounds, left), 8u);
    auto vertex = [](Tarn::CanvasBuffer& b, std::size_t i) {
        return b.vertexAt<Tarn::CanvasGlyphVertex>(i);
    };
    // Vertex 0 belongs to 'A' and vertex 4 to 'B'. With y pointing up and the top left corner at
    // the origin, baselines are negative.
    EXPECT_FLOAT_EQ(vertex(left, 0)->position[1], -14.4f);         // first baseline
    EXPECT_FLOAT_EQ(vertex(left, 4)->position[1], -14.4f - 19.2f); // one line advance below
    EXPECT_FLOAT_EQ(vertex(left, 3)->position[0], 8.0f);
    // The width is 15.6 and the height 37.6: one line advance between the two baselines, plus the
    // ascender above and the descender below.
    const double W = 9.6 + 3.0 + 3.0,
                 H = 19.2 + 14.4 + 4.0; // "BC " (C and space missing) is widest
    // The bounds hold the centre first and the half extents from index 3 on, here (7.8, -18.8) and
    // (7.8, 18.8).
    EXPECT_NEAR(bounds[0], W / 2, 1e-5);
    EXPECT_NEAR(bounds[1], -H / 2, 1e-5);
    EXPECT_NEAR(bounds[3], W / 2, 1e-5);
    EXPECT_NEAR(bounds[4], H / 2, 1e-5);

    Tarn::CanvasBuffer centred(Tarn::CanvasLayout::Glyph);
    lay("A\nBC ", 1, 4, bounds, centred);
    // 'A' moves right by (W - 9.6) / 2, then the block centres on the anchor.
    EXPECT_NEAR(vertex(centred, 0)->position[0], (W - 9.6) / 2 - W / 2, 1e-5);
    // Centring puts the block's top at 18.8, and the first baseline lies one ascender below it:
    // 18.8 - 14.4 = 4.4.
    EXPECT_NEAR(vertex(centred, 0)->position[1], -14.4 + H / 2, 1e-5);
    EXPECT_NEAR(bounds[0], 0.0, 1e-5);
    EXPECT_NEAR(bounds[1], 0.0, 1e-5);

    Tarn::CanvasBuffer trailing(Tarn::CanvasLayout::Glyph);
    lay("A\n", 0, 8, bounds, trailing); // an empty last line counts in the height
    EXPECT_NEAR(bounds[4], (19.2 + 14.4 + 4.0) / 2, 1e-5);
    // The line's advance of 9.6 ends at the anchor, but the glyph's own right edge is at 8, so it
    // stops 1.6 short.
    EXPECT_NEAR(vertex(trailing, 3)->position[0], 8.0 - 9.6,
                1e-5); // bottom-right corner on the anchor

    Tarn::CanvasBuffer none(Tarn::CanvasLayout::Glyph);
    // The bounds are optional, and text that draws nothing leaves the buffer empty.
    EXPECT_EQ(lay("C \t", 0, 0, nullptr, none), 0u);
    EXPECT_EQ(none.vertexCount(), 0u);

    // The canvas fills the rest of every glyph vertex and one command per run.
    Tarn::DrawList* list = mContext->getGlobalCanvas();
    list->pushFont(font);
    list->pushStyleColor(Tarn::DrawListStyle::textColor, 0xff00ff00u);
    list->pushTransform(filament::math::mat4::translation(filament::math::double3(1, 2, 3)), true);
    list->drawText("AB", 2, filament::math::double3(0.0));
    // Empty text must add neither vertices nor a command, so the counts below reflect the first
    // call alone.
    list->drawText("", 0, filament::math::double3(0.0));
    Tarn::CanvasBuffer& glyphs = *list->buffer(1, Tarn::DrawList::Glyphs);
    ASSERT_EQ(glyphs.vertexCount(), 8u);
    ASSERT_EQ(glyphs.commands.count, 1u);
    EXPECT_EQ(glyphs.commands[0].materialInstance, list->textInstance());
    // Vertex 5 belongs to 'B', so these checks show that the shared values reach the second glyph
    // as well as the first.
    EXPECT_EQ(vertex(glyphs, 5)->color, 0xff00ff00u);
    // The transform is applied to the anchor, whose z becomes 0 + 3, while the glyph's corner
    // offsets stay as the layout made them.
    EXPECT_FLOAT_EQ(vertex(glyphs, 5)->custom0[2], 3.0f); // only the anchor moves
    EXPECT_FLOAT_EQ(vertex(glyphs, 5)->custom0[3], 12.0f);
    list->reset();
}
