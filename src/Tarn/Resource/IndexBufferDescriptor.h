#pragma once

#include "Tarn/Resource/VertexBufferDescriptor.h"

#include <cstddef>
#include <cstdint>

namespace filament {
class Engine;
class IndexBuffer;
} // namespace filament

namespace Tarn {

/**
 * A CPU-side index array that builds and fills a Filament index buffer without a copy; it lives
 * as long as the buffer (the model asset keeps it). Deleting it frees the array. The base
 * answers are those of a descriptor without indices.
 */
class IndexBufferDescriptor {
public:
    virtual ~IndexBufferDescriptor() = default;

    virtual std::uint32_t* getData() { return nullptr; }
    virtual void* getBytes() { return nullptr; }
    virtual std::uint32_t getCount() const { return 0; }
    virtual std::uint32_t getByteSize() const { return 0; }
    virtual std::uint32_t getElementSize() const { return 0; }
    /// Filament's index type number (UINT 17), 255 for none.
    virtual std::uint8_t getIndexType() const { return ElementTypes::NONE; }
    virtual DescriptorArray<std::uint32_t>* getArray() { return nullptr; }
    virtual std::uint32_t reserve(std::uint32_t n) { return 0; }

    /// An index buffer over getCount indices; null without indices.
    filament::IndexBuffer* build(filament::Engine& engine) const;
    /// Hands the array to the buffer at byte offset 0 without a copy (see
    /// VertexBufferDescriptor::upload).
    void upload(filament::Engine& engine, filament::IndexBuffer* buffer,
                void (*release)(void* bytes, std::size_t size, void* user) = nullptr,
                void* user = nullptr);
};

/// 32-bit indices.
class IndexBufferDescriptorImpl final : public IndexBufferDescriptor {
public:
    IndexBufferDescriptorImpl() = default;
    ~IndexBufferDescriptorImpl() override { mArray.release(); }
    IndexBufferDescriptorImpl(const IndexBufferDescriptorImpl&) = delete;
    IndexBufferDescriptorImpl& operator=(const IndexBufferDescriptorImpl&) = delete;

    std::uint32_t* getData() override { return mArray.data; }
    void* getBytes() override { return mArray.data; }
    std::uint32_t getCount() const override { return mArray.count; }
    std::uint32_t getByteSize() const override { return mArray.count * 4u; }
    std::uint32_t getElementSize() const override { return 4; }
    std::uint8_t getIndexType() const override { return ElementTypes::UINT; }
    DescriptorArray<std::uint32_t>* getArray() override { return &mArray; }
    std::uint32_t reserve(std::uint32_t n) override { return mArray.reserve(n); }

private:
    DescriptorArray<std::uint32_t> mArray;
};

} // namespace Tarn
