#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * Hash of a pointer for sets of record addresses: 64-bit FNV-1a over the 8 bytes of the address,
 * least significant byte first. Unlike the identity hash of the standard library, it spreads the
 * low bits of aligned addresses (which are always zero) over the whole value.
 */
struct AddressHash {
    std::size_t operator()(const void* pointer) const noexcept {
        std::uint64_t value = reinterpret_cast<std::uintptr_t>(pointer);
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

} // namespace Tarn
