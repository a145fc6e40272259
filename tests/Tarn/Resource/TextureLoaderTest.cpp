// KTX and image texture loaders on the noop engine: formats and levels chosen from the picture
// and the options, the "sh" named datum, refusal of broken and foreign files, and texture
// ownership.

#include <gtest/gtest.h>

#include "Core/LogCapture.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/LoaderImage.h"
#include "Tarn/Resource/LoaderKTX.h"
#include "Tarn/Resource/Resource.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <utils/Path.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using filament::Texture;

// A file that cannot be opened gives an empty vector and no error, so callers have to notice that
// themselves. The stream buffer iterators copy raw bytes without skipping whitespace.
std::vector<std::uint8_t> ReadTextureFixture(const std::string& name) {
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/resources/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the low byte first whatever the host's byte order, so the endianness mark 0x04030201 is
// stored as 01 02 03 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// A KTX 1.1 file of RGBA8 (or RGB8 when rgb) pixels with the given faces and levels, each level's
// pixels set to its level number, and an optional "sh" entry.
std::vector<std::uint8_t> MakeKtx(std::uint32_t side, std::uint32_t faces, std::uint32_t levels,
                                  const std::string& sh = {}, bool rgb = false) {
    std::vector<std::uint8_t> out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                     0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    const std::uint32_t channels = rgb ? 3 : 4;
    std::vector<std::uint8_t> keyValues;
    if (!sh.empty()) {
        // The key and the value each end in a zero byte, and the entry size counts both but not
        // the padding. For "nan" the entry is 2 + 1 + 3 + 1 = 7 bytes; with its 4-byte size that
        // makes 11, padded to 12.
        const std::string entry = std::string("sh") + '\0' + sh + '\0';
        Put32(keyValues, std::uint32_t(entry.size()));
        keyValues.insert(keyValues.end(), entry.begin(), entry.end());
        while (keyValues.size() % 4) keyValues.push_back(0);
    }
    // Thirteen fields follow the 12-byte identifier, so field i starts at byte 12 + 4 * i and the
    // header ends at byte 64. Tests below damage fields by these offsets. The last field is the
    // padded length of the key/value block, which is why that block is built first.
    const std::uint32_t header[13] = {0x04030201,
                                      0x1401 /*UNSIGNED_BYTE*/,
                                      1,
                                      rgb ? 0x1907u : 0x1908u /*RGB or RGBA*/,
                                      rgb ? 0x8051u : 0x8058u /*RGB8, RGBA8*/,
                                      rgb ? 0x1907u : 0x1908u,
                                      side,
                                      side,
                                      0,
                                      0,
                                      faces,
                                      levels,
                                      std::uint32_t(keyValues.size())};
    for (std::uint32_t value : header) Put32(out, value);
    out.insert(out.end(), keyValues.begin(), keyValues.end());
    // A level count of 0 stores the first level alone.
    for (std::uint32_t level = 0; level < std::max<std::uint32_t>(levels, 1); ++level) {
        // Halves the side at each level but never goes below 1: a side of 8 gives 8, 4, 2, 1.
        const std::uint32_t s = std::max<std::uint32_t>(1, side >> level);
        const std::uint32_t size = s * s * channels;
        // The stored size covers one face without padding, also for a cube map: 256 for an 8 x 8
        // RGBA face, 3 for a 1 x 1 RGB one.
        Put32(out, size);
        for (std::uint32_t face = 0; face < faces; ++face) {
            // Everything written before a face is a multiple of 4 bytes long, so padding the whole
            // output to 4 also pads this face. A 1 x 1 RGB face gets one extra byte.
            out.insert(out.end(), size, std::uint8_t(level));
            while (out.size() % 4) out.push_back(0);
        }
    }
    return out;
}

// Every number is different, so a loader that reordered or dropped some would be noticed.
const std::string kSh27 = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27";

class TextureLoaderTest : public ::testing::Test {
protected:
    // Declared before the loaders because they are built from it; members are destroyed in reverse
    // order, so the loaders go first. The noop backend needs neither a window nor a GPU, while
    // textures still report their size, format and levels.
    Tarn::Context mContext{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::LoaderKTX mKtx{mContext};
    Tarn::LoaderImage mImage{mContext};

    std::unique_ptr<Tarn::Resource> loadKtx(const std::vector<std::uint8_t>& bytes) {
        // A refused file becomes an empty pointer, which the tests check as false. The fixture's
        // loader and context outlive the resource held here.
        return std::unique_ptr<Tarn::Resource>(mKtx.load(bytes.data(), bytes.size(), nullptr));
    }
    std::unique_ptr<Tarn::Resource> loadImage(const std::vector<std::uint8_t>& bytes,
                                              const Tarn::ResourceOptions* options) {
        return std::unique_ptr<Tarn::Resource>(mImage.load(bytes.data(), bytes.size(), options));
    }
};

TEST_F(TextureLoaderTest, KtxCubeMapCarriesItsLevelsAndSphericalHarmonicsInFileOrder) {
    // Four levels are the full chain of an 8-pixel side: 8, 4, 2, 1.
    const auto resource = loadKtx(MakeKtx(8, 6, 4, kSh27));
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->getKind(), Tarn::ResourceKind::TEXTURE);
    const Texture* texture = resource->getTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 8u);
    EXPECT_EQ(texture->getLevels(), 4u);
    EXPECT_EQ(texture->getTarget(), Texture::Sampler::SAMPLER_CUBEMAP);
    EXPECT_EQ(texture->getFormat(), Texture::InternalFormat::RGBA8); // linear, never sRGB

    // 27 floats of 4 bytes each. The name is matched by case, so "SH" on the next line finds
    // nothing.
    EXPECT_EQ(resource->getNamedDataSize("sh"), 108u);
    EXPECT_EQ(resource->getNamedDataSize("SH"), 0u);
    float sh[27] = {};
    // A successful answer is the caller's own buffer, now filled, and not a pointer into the
    // resource.
    ASSERT_EQ(resource->getNamedData("sh", sh), sh);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(sh[i], float(i + 1)) << i;
    EXPECT_EQ(resource->getNamedData("other", sh), nullptr);

    // What a texture does not have answers the empty values.
    EXPECT_EQ(resource->getEntities(), nullptr);
    EXPECT_EQ(resource->getRenderableCount(), 0u);
    EXPECT_EQ(resource->getAnimator(), nullptr);
    // Setting an option on a texture resource has no effect, so reading it back still answers
    // false.
    resource->setOption("animator.share");
    EXPECT_FALSE(resource->getOption("animator.share"));
}

TEST_F(TextureLoaderTest, KtxSphericalHarmonicsStopAtTheFirstUnreadableNumber) {
    struct Case {
        const char* text;
        int set;     // leading floats that hold their number
        bool answer; // whether getNamedData answers
    };
    // Reading stops at the first word that is not a number, so "1 2 x 4" gives 1, 2 and then
    // zeros; the 4 is not picked up. A text with nothing but zeros is treated as if there were no
    // harmonics, and the answer is null.
    const Case cases[] = {
            {"1 2 3 4 5 6 7 8 9 10", 10, true},
            {"1 2 x 4", 2, true},
            {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 0, false},
            {"nan", 1, true}, // a NaN is not zero
    };
    for (const Case& c : cases) {
        const auto resource = loadKtx(MakeKtx(4, 1, 1, c.text));
        ASSERT_TRUE(resource) << c.text;
        float sh[27];
        // Fills the buffer with a pattern that is not zero as a float, so the zeros checked below
        // must have been written by getNamedData.
        std::memset(sh, 0xEE, sizeof(sh));
        const void* answer = resource->getNamedData("sh", sh);
        EXPECT_EQ(answer != nullptr, c.answer) << c.text;
        // Without an answer nothing is expected of the buffer's contents.
        if (!answer) continue;
        for (int i = c.set; i < 27; ++i) EXPECT_EQ(sh[i], 0.0f) << c.text << " float " << i;
        // The "nan" case holds only one number, so there is no second one to compare.
        if (c.set >= 2) {
            EXPECT_EQ(sh[1], 2.0f) << c.text;
        }
    }
    // The entry is optional: a file without it still loads its texture and only the named datum is
    // null.
    const auto withoutSh = loadKtx(MakeKtx(4, 1, 1));
    ASSERT_TRUE(withoutSh);
    float sh[27];
    EXPECT_EQ(withoutSh->getNamedData("sh", sh), nullptr);
    EXPECT_TRUE(withoutSh->getTexture());
}

TEST_F(TextureLoaderTest, BrokenKtxFilesAreRefusedWithoutReadingPastTheirBytes) {
    // The undamaged file has to pass first, or the refusals below would prove nothing about the
    // damage.
    const std::vector<std::uint8_t> good = MakeKtx(8, 6, 4, kSh27);
    ASSERT_TRUE(Tarn::LoaderKTX::isWellFormed(good.data(), good.size()));

    std::vector<std::vector<std::uint8_t>> broken;
    broken.emplace_back(good.begin(), good.begin() + 63); // shorter than a header
    std::vector<std::uint8_t> identifier(good.begin(), good.begin() + 64);
    identifier[5] = '2'; // "KTX 21"
    broken.push_back(identifier);
    // The file is 2200 bytes long and its key/value block takes bytes 64 to 143. The first cut
    // drops the last byte of the smallest level; the cuts at 100 and 70 end inside the metadata.
    for (std::size_t cut : {good.size() - 1, std::size_t(100), std::size_t(70)}) {
        broken.emplace_back(good.begin(), good.begin() + cut); // truncated images or metadata
    }
    std::vector<std::uint8_t> huge = good;
    Put32(huge, 0);
    // Field 6, the width, starts at byte 36 and is stored low byte first. The height stays 8.
    std::memcpy(&huge[12 + 4 * 6], "\xff\xff\x00\x00", 4); // width 65535
    broken.push_back(huge);
    std::vector<std::uint8_t> tooManyLevels = good;
    // Field 11, the level count, starts at byte 56. A side of 8 has only 4 levels.
    tooManyLevels[12 + 4 * 11] = 9; // 9 levels of an 8-pixel texture
    broken.push_back(tooManyLevels);
    std::vector<std::uint8_t> keyValueOverrun = good;
    // Byte 64 is the low byte of the entry's size. It changes from 75 to 240, while the whole
    // block is 80 bytes long.
    keyValueOverrun[64] = 0xF0; // the "sh" entry claims more bytes than its block
    broken.push_back(keyValueOverrun);

    for (std::size_t i = 0; i < broken.size(); ++i) {
        // An exact-size heap copy: the sanitizers see any read past its end.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[broken[i].size()]);
        std::memcpy(copy.get(), broken[i].data(), broken[i].size());
        EXPECT_EQ(mKtx.load(copy.get(), broken[i].size(), nullptr), nullptr) << "case " << i;
    }
    // Null data of size zero is refused like any other broken input.
    EXPECT_EQ(mKtx.load(nullptr, 0, nullptr), nullptr);
}

// Inputs that once read past the file or ended the program in the engine's own KTX reader are
// refused with the reason, under the sanitizers, from exact-size copies; files of the same
// shapes with their bytes in place load (a 1 x 1 RGB level is 3 bytes, padded to 4).
TEST_F(TextureLoaderTest, DamagedKtxFilesAreRefusedWithTheReason) {
    struct Case {
        const char* file;
        const char* reason;
    };
    // Each reason is looked for as a part of the log, so a file that is refused on other grounds
    // fails the test.
    const Case refused[] = {
            {"refused/ktx_level_of_one_byte.ktx",
             "level 1 holds 1 bytes, its pixel format needs 16"},
            {"refused/ktx_empty_key_value.ktx", "key/value entry without a key"},
            {"refused/ktx_dxt1_empty_level.ktx",
             "level 0 holds 0 bytes, its pixel format needs 128"},
    };
    for (const Case& c : refused) {
        const std::vector<std::uint8_t> bytes = ReadTextureFixture(c.file);
        // An unreadable fixture would also be refused as a file, so the test stops here with its
        // name.
        ASSERT_FALSE(bytes.empty()) << c.file;
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        // Declared inside the loop so that each case is checked against its own capture.
        TarnTest::LogCapture log;
        EXPECT_EQ(mKtx.load(copy.get(), bytes.size(), nullptr), nullptr) << c.file;
        EXPECT_TRUE(log.contains(c.reason)) << c.file << "\n" << log.all();
    }

    struct Good {
        const char* file;
        std::size_t levels;
        Texture::Sampler sampler;
    };
    // Undamaged counterparts, one flat and one cube map, show that the size checks do not turn
    // away valid files.
    const Good good[] = {{"rgba_levels.ktx", 3, Texture::Sampler::SAMPLER_2D},
                         {"cube_rgb.ktx", 2, Texture::Sampler::SAMPLER_CUBEMAP}};
    for (const Good& g : good) {
        const auto resource = loadKtx(ReadTextureFixture(g.file));
        ASSERT_TRUE(resource) << g.file;
        ASSERT_TRUE(resource->getTexture()) << g.file;
        EXPECT_EQ(resource->getTexture()->getLevels(), g.levels) << g.file;
        EXPECT_EQ(resource->getTexture()->getTarget(), g.sampler) << g.file;
    }
    // Waits for the engine to work through its queued commands, so trouble with the uploads shows
    // up within this test.
    mContext.flushAndWait();
}

// Compressed levels are measured in blocks of their format: a DXT1 texture of 16 x 16 needs
// 128 bytes at level 0 and 8 (one block) at its 1 x 1 level.
TEST_F(TextureLoaderTest, CompressedLevelsHoldWholeBlocks) {
    // Takes the byte count of each level, and the length of the list becomes the level count. A
    // single level can so be given a wrong size while the file stays consistent otherwise.
    const auto dxt1 = [](std::vector<std::uint32_t> sizes) {
        std::vector<std::uint8_t> out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                         0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
        // A type and format of 0 mark compressed data in KTX, so the size check has to rely on the
        // internal format. The final 0 means that there is no key/value block.
        const std::uint32_t header[13] = {
                0x04030201, 0, 0, 0, 0x83F0 /*RGB_S3TC_DXT1*/,    0x1907, 16,
                16,         0, 0, 1, std::uint32_t(sizes.size()), 0};
        for (std::uint32_t value : header) Put32(out, value);
        for (std::uint32_t size : sizes) {
            Put32(out, size);
            // Rounds up to a multiple of 4, the padding KTX asks for: 3 would become 4, while the
            // sizes used here stay as they are.
            out.insert(out.end(), (size + 3) & ~3u, 0x55);
        }
        return out;
    };
    // A DXT1 block covers 4 x 4 pixels in 8 bytes. The 16-pixel level has 16 blocks or 128 bytes,
    // the 8-pixel level has 4 or 32, and the levels of 4, 2 and 1 pixels take one whole block
    // each.
    const auto whole = loadKtx(dxt1({128, 32, 8, 8, 8}));
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->getTexture());
    EXPECT_EQ(whole->getTexture()->getLevels(), 5u);
    TarnTest::LogCapture log;
    // Level 3 is 2 x 2 pixels and claims half a block. The file really stores those 4 bytes, so
    // only a check against the format can find the mistake.
    EXPECT_FALSE(loadKtx(dxt1({128, 32, 8, 4, 8})));
    EXPECT_TRUE(log.contains("level 3 holds 4 bytes, its pixel format needs 8")) << log.all();
    mContext.flushAndWait();
}

// KTX 1.1's level count of 0: the file stores the first level and asks for the rest to be made,
// which the engine does for a plain colour texture; a cube map keeps its one level.
TEST_F(TextureLoaderTest, ALevelCountOfZeroMakesTheMipChain) {
    struct Case {
        std::uint32_t side, faces;
        bool rgb;
        std::size_t levels;
    };
    // The expected chains are 8, 4, 2, 1 for the first case and 16, 8, 4, 2, 1 for the second. A
    // side of 1 has nothing to halve, and the six-faced case keeps the stored level alone.
    const Case cases[] = {{8, 1, false, 4}, {16, 1, true, 5}, {1, 1, false, 1}, {8, 6, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.side << " x " << c.side << ", " << c.faces << " faces");
        // With a level count of 0 in the header, MakeKtx still writes the first level, so the
        // loader has pixels to start from.
        const auto resource = loadKtx(MakeKtx(c.side, c.faces, 0, {}, c.rgb));
        ASSERT_TRUE(resource);
        ASSERT_TRUE(resource->getTexture());
        EXPECT_EQ(resource->getTexture()->getLevels(), c.levels);
        EXPECT_EQ(resource->getTexture()->getWidth(), c.side);
    }
    mContext.flushAndWait();
}

TEST_F(TextureLoaderTest, ReleasedTexturesOutliveTheirResource) {
    auto ktx = loadKtx(MakeKtx(4, 1, 1));
    ASSERT_TRUE(ktx);
    // The pointer has to be taken before the release, because getTexture answers null afterwards.
    Texture* texture = ktx->getTexture();
    ktx->releaseTexture();
    EXPECT_EQ(ktx->getTexture(), nullptr);
    // Deleting the resource after the release must leave the texture alone.
    ktx.reset();
    // The engine's destroy answers true for a texture it still knows, so the result doubles as the
    // check.
    EXPECT_TRUE(mContext.getEngine()->destroy(texture)); // still alive: the caller's now

    // The image loader's resources have to follow the same ownership rule.
    auto image = loadImage(ReadTextureFixture("red_green.png"), nullptr);
    ASSERT_TRUE(image);
    Texture* picture = image->getTexture();
    image->releaseTexture();
    image.reset();
    EXPECT_TRUE(mContext.getEngine()->destroy(picture));
}

TEST_F(TextureLoaderTest, ImageFormatAndLevelsFollowThePictureAndTheOptions) {
    const Tarn::ResourceOptions mipsAndSrgb{Tarn::GENERATE_MIPMAPS, Tarn::SRGB};
    const Tarn::ResourceOptions mipsOnly{Tarn::GENERATE_MIPMAPS};
    // An empty option list is not the same as null. Null gives an sRGB format with one level,
    // while an empty list gives a linear format with one level.
    const Tarn::ResourceOptions empty;
    struct Case {
        const char* file;
        const Tarn::ResourceOptions* options;
        Texture::InternalFormat format;
        std::size_t levels;
    };
    // Format and level count vary independently: the SRGB option picks the format,
    // GENERATE_MIPMAPS the full chain. The picture decides the channels, and the two-channel one
    // stays RG8 even with SRGB given.
    const Case cases[] = {
            {"blue.jpg", nullptr, Texture::InternalFormat::SRGB8, 1},
            {"blue.jpg", &mipsAndSrgb, Texture::InternalFormat::SRGB8, 4},
            {"blue.jpg", &mipsOnly, Texture::InternalFormat::RGB8, 4},
            {"blue.jpg", &empty, Texture::InternalFormat::RGB8, 1},
            {"grey_alpha.png", &mipsAndSrgb, Texture::InternalFormat::RG8, 3}, // 4 x 2: 3 levels
            {"red_green.png", nullptr, Texture::InternalFormat::SRGB8_A8, 1},
            {"rgb16.png", &empty, Texture::InternalFormat::RGB8, 1}, // 16-bit samples to 8
    };
    for (const Case& c : cases) {
        const auto resource = loadImage(ReadTextureFixture(c.file), c.options);
        ASSERT_TRUE(resource) << c.file;
        const Texture* texture = resource->getTexture();
        ASSERT_TRUE(texture) << c.file;
        EXPECT_EQ(texture->getFormat(), c.format) << c.file;
        EXPECT_EQ(texture->getLevels(), c.levels) << c.file;
        float sh[27];
        // Pictures carry no harmonics, so the answer is null and the unset buffer is not read.
        EXPECT_EQ(resource->getNamedData("sh", sh), nullptr);
    }
}

TEST_F(TextureLoaderTest, OnlyCompletePngAndJpegPicturesLoad) {
    // A BMP and a GIF header, the first bytes of a PNG, a truncated PNG, a JPEG whose Huffman
    // table holds more codes than values fit, and text.
    std::vector<std::uint8_t> bmp = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0,   0x28,
                                     0,   0,   0,    1, 0, 0, 0, 1, 0, 0, 0,    1, 0, 24,  0,
                                     0,   0,   0,    0, 4, 0, 0, 0, 0, 0, 0,    0, 0, 0,   0,
                                     0,   0,   0,    0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 255, 0};
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1,   0,    1, 0, 0x80, 0,
                                     0,   0,   0,   0,   255, 255, 255, ',',  0, 0, 0,    0,
                                     1,   0,   1,   0,   0,   2,   2,   0x44, 1, 0, ';'};
    const std::vector<std::uint8_t> png = ReadTextureFixture("red_green.png");
    const std::vector<std::vector<std::uint8_t>> refused = {
            bmp,
            gif,
            std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
            ReadTextureFixture("truncated.png"),
            ReadTextureFixture("dht_overflow.jpg"),
            {'h', 'e', 'l', 'l', 'o'}};
    for (std::size_t i = 0; i < refused.size(); ++i) {
        // Allocated at exactly the input's size, so a decoder that reads past a truncated picture
        // is caught by the sanitizers.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[refused[i].size()]);
        std::memcpy(copy.get(), refused[i].data(), refused[i].size());
        EXPECT_EQ(mImage.load(copy.get(), refused[i].size(), nullptr), nullptr) << "case " << i;
    }
    // The size is not zero here, so the refusal has to come from the null pointer itself.
    EXPECT_EQ(mImage.load(nullptr, 10, nullptr), nullptr);
}

TEST_F(TextureLoaderTest, PathLoadsReadTheFileAndCompleteAtOnce) {
    const utils::Path png(std::string(TESSARY_TEST_DATA_DIR) + "/resources/red_green.png");
    // This loader does the whole load within the call, so the resource arrives at full progress,
    // is not tracked and needs no update.
    std::unique_ptr<Tarn::Resource> resource(mImage.loadAsync(png, nullptr));
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->getProgress(), 1.0f);
    EXPECT_FALSE(mImage.isTracking(resource.get()));
    EXPECT_EQ(resource->getTexture()->getWidth(), 8u);
    // A file that cannot be read gives null, just as unreadable contents do.
    EXPECT_EQ(mImage.load(utils::Path("/nonexistent/x.png"), nullptr), nullptr);
}

TEST_F(TextureLoaderTest, CreatedTexturesHaveAtLeastOneLevel) {
    // Asks for 0 levels and gets 1. Four channels with the last argument false give the linear
    // RGBA8 format.
    Texture* texture = mContext.createTexture(16, 16, 4, 0, false);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getLevels(), 1u);
    EXPECT_EQ(texture->getFormat(), Texture::InternalFormat::RGBA8);
    // A texture made directly through the context has no resource to own it, so the test destroys
    // it.
    mContext.getEngine()->destroy(texture);
}

} // namespace
