/*
 * Loads one tile image and hands it to the renderer in steps spread over several updates. bind
 * gathers what the fetch needs; the first process call uploads the vertices and queues fetch,
 * which reads the cache or downloads, and decodes, on a worker; a later process call passes the
 * pixels to the texture. The flags are the meeting point: the worker and the renderer's callbacks
 * set them and process acts on them. The object must stay in place until its buffers are released.
 */
#include "Tarn/Tilemap/TileUploadCommand.h"

#include "Tarn/Http/Session.h"
#include "Tarn/Resource/ImageDecoder.h"
#include "Tarn/Tilemap/Tile.h"
#include "Tarn/Tilemap/TileCache.h"
#include "Tarn/Tilemap/TileTree.h"
#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <filament/VertexBuffer.h>

#include <chrono>
#include <cstdio>
#include <limits>

namespace Tarn {

namespace {

// Set on the command once its pixels went to the renderer, so that later steps wait for the
// renderer's release instead of releasing again.
constexpr std::int32_t kTextureSubmitted = 0x400;

// Of the corners south-west, south-east, north-west and north-east. Image rows go up top row
// (north) first and the unlit material flips V (Filament's default for materials): the north
// corners take V = 1, which it samples as the first row.
constexpr float kTexCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};

/// Decodes an image of exactly size x size into three bytes a pixel; null otherwise.
unsigned char* DecodeTile(const std::string& bytes, std::int32_t size) {
    // Check the header first: a wrong size is refused before anything is allocated for it.
    ImageDecoder::Image image;
    if (!ImageDecoder::info(bytes.data(), bytes.size(), image) || image.width != size ||
        image.height != size) {
        return nullptr;
    }
    if (!ImageDecoder::decode(bytes.data(), bytes.size(), image, 3)) return nullptr;
    // The size is checked again after decoding, because the byte count computed later relies on
    // it; the pixels exist by now and have to be released.
    if (image.width != size || image.height != size) {
        ImageDecoder::release(image.pixels);
        return nullptr;
    }
    return image.pixels;
}

// Five floats a corner, position then texture coordinates: corner 2 starts at index 10 and has its
// coordinates at 13 and 14.
void ResetVertices(float vertices[20]) {
    for (int i = 0; i < 4; ++i) {
        vertices[i * 5 + 0] = vertices[i * 5 + 1] = vertices[i * 5 + 2] = 0.0f;
        vertices[i * 5 + 3] = kTexCoords[i][0];
        vertices[i * 5 + 4] = kTexCoords[i][1];
    }
}

} // namespace

TileUploadCommand::TileUploadCommand() { ResetVertices(vertices); }

TileUploadCommand::~TileUploadCommand() { freePixels(); }

void TileUploadCommand::freePixels() {
    if (pixels) ImageDecoder::release(pixels);
    pixels = nullptr;
    pixelBytes = 0;
}

void TileUploadCommand::bind(Tile* target) {
    tile = target;
    // Tiles are pooled, so the pointer alone cannot tell whether the tile has been reused since;
    // comparing the generation recorded here can.
    generation = target ? target->generation : 0;
    if (!target) return;
    fetchData.column = target->column;
    fetchData.row = target->row;
    fetchData.zoom = target->zoom;
    const TilemapSourceInfo* info = target->tree ? target->tree->getInfo() : nullptr;
    if (info) {
        fetchData.tileSize = info->tileSize;
        fetchData.urlPattern = info->urlPattern;
        fetchData.cachePattern = info->cachePattern;
        fetchData.order = info->order;
    }
}

void TileUploadCommand::reset() {
    tile = nullptr;
    ResetVertices(vertices);
    freePixels();
    generation = 0;
    flags.store(0, std::memory_order_release);
}

bool TileUploadCommand::isCurrent() const { return tile && tile->generation == generation; }

// Returns true once the command is finished and may go back to the pool; until then it is called
// again at each update. Each call does what the flags allow, and a tile whose generation has moved
// on gets neither pixels nor a final status from this command.
bool TileUploadCommand::process() {
    const bool current = isCurrent();
    if (current && !isStarted()) {
        setFlag(STARTED);
        tile->ensureTextureSize(fetchData.tileSize);
        tile->createResources();
        // Old results are wiped first, so that a failure of the previous load is not taken for one
        // of this load.
        tile->flags = (tile->flags & ~(0x1F | Tile::UPLOADED | Tile::FAILED)) | Tile::LOADING;
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k)
                vertices[i * 5 + k] = static_cast<float>(tile->corners[i][k]);
        }
        filament::Engine* engine = tile->renderable.engine;
        if (engine && tile->renderable.vertexBuffer) {
            // The renderer reads this command's own array later, so the array must not change
            // before the callback has run.
            tile->renderable.vertexBuffer->setBufferAt(
                    *engine, 0,
                    filament::VertexBuffer::BufferDescriptor(
                            vertices, sizeof vertices,
                            [](void*, std::size_t, void* user) {
                                static_cast<TileUploadCommand*>(user)->setFlag(VERTEX_RELEASED);
                            },
                            this));
        } else {
            // Nothing was handed over, so no callback will come; the flag is set by hand to let
            // the command finish.
            setFlag(VERTEX_RELEASED);
        }
        if (tile->tree) {
            tile->tree->enqueue([this] { fetch(); });
        } else {
            setFlag(FETCH_FAILED);
        }
    }

    const std::int32_t state = flags.load(std::memory_order_acquire);
    if (state & STARTED) {
        // Both flags are excluded so that the pixels are handed over once, whether or not the
        // callback has run yet.
        if ((state & FETCHED) && !(state & (TEXTURE_RELEASED | kTextureSubmitted))) {
            // Freeing the pixels of a stale load sends this step to the else branch below, which
            // keeps the old image out of a texture that now serves another tile.
            if (!current) freePixels();
            filament::Texture* texture = tile ? tile->renderable.texture : nullptr;
            filament::Engine* engine = tile ? tile->renderable.engine : nullptr;
            // Size 256 needs 256 * 256 * 3 = 196608 bytes; when the pixels or the texture do not
            // match, the image is dropped, so the renderer does not read past the buffer.
            const std::size_t expected =
                    std::size_t(fetchData.tileSize) * std::size_t(fetchData.tileSize) * 3;
            if (pixels && texture && engine && pixelBytes == expected &&
                texture->getWidth() == std::size_t(fetchData.tileSize) &&
                texture->getHeight() == std::size_t(fetchData.tileSize)) {
                setFlag(kTextureSubmitted);
                unsigned char* data = pixels;
                const std::size_t bytes = pixelBytes;
                pixels = nullptr; // the renderer owns the pixels now
                pixelBytes = 0;
                using Descriptor = filament::Texture::PixelBufferDescriptor;
                texture->setImage(*engine, 0,
                                  Descriptor(
                                          data, bytes, Descriptor::PixelDataFormat::RGB,
                                          Descriptor::PixelDataType::UBYTE, 1, 0, 0, 0,
                                          [](void* buffer, std::size_t, void* user) {
                                              ImageDecoder::release(buffer);
                                              static_cast<TileUploadCommand*>(user)->setFlag(
                                                      TEXTURE_RELEASED);
                                          },
                                          this));
            } else {
                freePixels();
                setFlag(TEXTURE_RELEASED);
            }
        } else if (state & FETCH_FAILED) {
            freePixels();
            setFlag(TEXTURE_RELEASED);
        }
    }

    if (!isReleased()) return false;
    if (isCurrent()) {
        // Set for a failed load too, with FAILED beside it: the upload is over either way.
        tile->flags |= Tile::UPLOADED;
        if (flags.load(std::memory_order_acquire) & FETCH_FAILED) tile->flags |= Tile::FAILED;
    }
    clearFlag(STARTED);
    return true;
}

// Runs on a worker. Each return has set either FETCHED or FETCH_FAILED, without which process
// would go on waiting and the command would keep its place among those in flight.
void TileUploadCommand::fetch() {
    const FetchData& data = fetchData;
    std::string path;
    if (!TilemapSourceInfo::fillPattern(data.cachePattern, data.order, data.column, data.row,
                                        data.zoom, path) ||
        data.tileSize <= 0) {
        setFlag(FETCH_FAILED);
        return;
    }
    std::string bytes;
    unsigned char* decoded = nullptr;
    if (!TileCache::exists(path)) {
        std::string address;
        if (!TilemapSourceInfo::fillPattern(data.urlPattern, data.order, data.column, data.row,
                                            data.zoom, address)) {
            setFlag(FETCH_FAILED);
            return;
        }
        Http::Session session;
        session.setUrl(address);
        session.setTimeout(std::chrono::milliseconds(kDownloadTimeoutMs));
        Http::Response response = session.get();
        if (response.hasError() || response.status != 200) {
            setFlag(FETCH_FAILED);
            return;
        }
        // Decoded before it is stored, so only images of the expected size are written to the
        // cache.
        decoded = DecodeTile(response.text, data.tileSize);
        if (!decoded) {
            setFlag(FETCH_FAILED);
            return;
        }
        // A cache that cannot be written only costs a later download.
        if (TileCache::writeFile(path, response.text))
            TileCache::noteWritten(path, response.text.size());
    } else {
        if (TileCache::readFile(path, bytes)) decoded = DecodeTile(bytes, data.tileSize);
        if (decoded) TileCache::touch(path);
        if (!decoded) {
            std::remove(path.c_str()); // a broken cache file would fail every later load too
            setFlag(FETCH_FAILED);
            return;
        }
    }
    // Pixels and size go first and the flag last: process takes them as soon as it sees the flag,
    // and with the order reversed it could find a null pointer and give up on the image.
    pixels = decoded;
    pixelBytes = std::size_t(data.tileSize) * std::size_t(data.tileSize) * 3;
    setFlag(FETCHED);
}

} // namespace Tarn
