#include "Tarn/Format/Hdf5FileCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <hdf5.h>

// The walk of an HDF5 file's structure that the first look takes, in the helper program or in a
// checking child, and that its fuzz harness takes in its own process.

namespace Tarn::Format {

namespace {

// Reads values of the type into memory of its native form and gives back what variable-length
// data the library allocated for them.
void ReadValues(hid_t fileType, hid_t space, const std::function<herr_t(hid_t, void*)>& read) {
    const hid_t native = H5Tget_native_type(fileType, H5T_DIR_DEFAULT);
    if (native < 0) return;
    const hssize_t count = H5Sget_simple_extent_npoints(space);
    const size_t size = H5Tget_size(native);
    if (count > 0 && size > 0 &&
        std::uint64_t(count) <= Hdf5FileCheck::WHOLE_READ_BYTES / std::uint64_t(size)) {
        std::vector<unsigned char> buffer(std::size_t(count) * size);
        if (read(native, buffer.data()) >= 0 &&
            (H5Tdetect_class(native, H5T_VLEN) > 0 || H5Tis_variable_str(native) > 0)) {
            H5Dvlen_reclaim(native, space, H5P_DEFAULT, buffer.data());
        }
    }
    H5Tclose(native);
}

// A conversion from variable-length sequences to opaque elements of the same size that leaves
// the bytes as they are: read through it, a dataset gives the sequences as the file stores them,
// each beginning with its length (4 bytes, little-endian), and the library reads none of their
// data. Only sequencesFit asks for this conversion.
herr_t KeepStoredSequences(hid_t source, hid_t target, H5T_cdata_t* data, size_t, size_t, size_t,
                           void*, void*, hid_t) {
    switch (data->command) {
    case H5T_CONV_INIT:
        if (H5Tget_class(source) != H5T_VLEN || H5Tget_class(target) != H5T_OPAQUE ||
            H5Tget_size(source) != H5Tget_size(target)) {
            return -1;
        }
        data->need_bkg = H5T_BKG_NO;
        return 0;
    case H5T_CONV_CONV:
    case H5T_CONV_FREE: return 0;
    default: return -1;
    }
}

bool RegisterKeepStoredSequences() {
    const hid_t sequence = H5Tvlen_create(H5T_NATIVE_UCHAR);
    const hid_t opaque = H5Tcreate(H5T_OPAQUE, 16);
    const bool registered = sequence >= 0 && opaque >= 0 &&
                            H5Tregister(H5T_PERS_SOFT, "tessary stored sequences", sequence, opaque,
                                        KeepStoredSequences) >= 0;
    if (opaque >= 0) H5Tclose(opaque);
    if (sequence >= 0) H5Tclose(sequence);
    return registered;
}

// Reads an open attribute's values; false, without reading them, when its type places a member
// outside its compound.
bool ReadOpenAttribute(hid_t attribute) {
    const hid_t type = H5Aget_type(attribute);
    const hid_t space = H5Aget_space(attribute);
    const bool fits = type < 0 || Hdf5FileCheck::typeFits(type);
    if (type >= 0 && space >= 0 && fits) {
        ReadValues(type, space, [attribute](hid_t native, void* buffer) {
            return H5Aread(attribute, native, buffer);
        });
    }
    if (space >= 0) H5Sclose(space);
    if (type >= 0) H5Tclose(type);
    return fits;
}

// An attribute looked up as the readers look attributes up: asked for by name, then opened by
// name (the library walks the object header's messages differently for each). `sound` is
// cleared by an attribute whose type does not fit.
herr_t ReadAttribute(hid_t object, const char* name, const H5A_info_t*, void* sound) {
    if (H5Aexists(object, name) <= 0) return 0;
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    if (attribute < 0) return 0;
    if (!ReadOpenAttribute(attribute)) *static_cast<bool*>(sound) = false;
    H5Aclose(attribute);
    return 0;
}

// Every attribute of an object: by name, and by index as the street-view reader lists them.
// False when one's type places a member outside its compound.
bool ReadAttributes(hid_t object) {
    hsize_t index = 0;
    bool sound = true;
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_NATIVE, &index, ReadAttribute, &sound);
    const int count = H5Aget_num_attrs(object);
    for (int i = 0; i < count && i < 100000; ++i) {
        const hid_t attribute = H5Aopen_idx(object, unsigned(i));
        if (attribute < 0) continue;
        char name[64] = {};
        H5Aget_name(attribute, sizeof name, name);
        H5Aclose(attribute);
    }
    return sound;
}

// A little-endian number of `bytes` bytes, as the file stores its numbers.
std::uint64_t Number(const unsigned char* p, unsigned bytes) {
    std::uint64_t value = 0;
    for (unsigned i = bytes; i-- > 0;) value = value << 8 | p[i];
    return value;
}

// The checksum of the chunks of object headers of the second version (and of the library's
// other checksummed structures): Bob Jenkins's lookup3 hash of the bytes, from 0.
std::uint32_t Checksum(const unsigned char* key, std::size_t length) {
    const auto rotate = [](std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); };
    std::uint32_t a = 0xdeadbeef + std::uint32_t(length), b = a, c = a;
    const auto word = [&key](std::size_t i, std::size_t n) {
        std::uint32_t value = 0;
        for (std::size_t j = 0; j < n; ++j) value |= std::uint32_t(key[i + j]) << (8 * j);
        return value;
    };
    while (length > 12) {
        a += word(0, 4);
        b += word(4, 4);
        c += word(8, 4);
        a -= c, a ^= rotate(c, 4), c += b;
        b -= a, b ^= rotate(a, 6), a += c;
        c -= b, c ^= rotate(b, 8), b += a;
        a -= c, a ^= rotate(c, 16), c += b;
        b -= a, b ^= rotate(a, 19), a += c;
        c -= b, c ^= rotate(b, 4), b += a;
        length -= 12;
        key += 12;
    }
    if (length == 0) return c;
    a += word(0, std::min<std::size_t>(length, 4));
    if (length > 4) b += word(4, std::min<std::size_t>(length - 4, 4));
    if (length > 8) c += word(8, length - 8);
    c ^= b, c -= rotate(b, 14);
    a ^= c, a -= rotate(c, 11);
    b ^= a, b -= rotate(a, 25);
    c ^= b, c -= rotate(b, 16);
    a ^= c, a -= rotate(c, 4);
    b ^= a, b -= rotate(a, 14);
    c ^= b, c -= rotate(b, 24);
    return c;
}

// Parts of the file's structure as the file stores them, measured before the library decodes
// them: the attribute messages of object headers, and the global heap objects that
// variable-length values name. The library takes the sizes an attribute message gives for its
// name, type and space, and the size of its values, without asking whether they lie inside the
// message, and reads (and copies) past the header's buffer when they do not. Every call that
// reads an attribute (by name, by index, the iteration, even whether one exists) decodes every
// attribute message of the object first, so an object with such a message is not asked about
// at all. Only what is certain is refused (what the library would read past, or fail to
// decode, and a header or chunk that does not lie inside the file); a header, message or heap of
// a kind not known here, or too large to read here, passes.
class StoredStructure {
public:
    /// The structure of the file at `path`, its layout (the sizes of its addresses and lengths,
    /// where its data begins and ends) read from its own superblock. `file`, the file opened by
    /// the library or H5I_INVALID_HID before it is opened, gives the sizes of a group's B-tree
    /// nodes, without which symbol tables are not measured.
    StoredStructure(const std::string& path, hid_t file) : mFile(std::fopen(path.c_str(), "rb")) {
        if (mFile && std::fseek(mFile, 0, SEEK_END) == 0) {
            const long end = std::ftell(mFile);
            mFileSize = end > 0 ? std::uint64_t(end) : 0;
        }
        if (mFile && mFileSize > 0) mSuperblockFits = readSuperblock();
        const hid_t creation = file >= 0 ? H5Fget_create_plist(file) : H5I_INVALID_HID;
        unsigned internalK = 0, leafK = 0;
        if (creation >= 0 && H5Pget_sym_k(creation, &internalK, &leafK) >= 0) {
            mGroupK = internalK;
            mLeafK = leafK;
        }
        if (creation >= 0) H5Pclose(creation);
        if (!mSuperblockFits) {
            if (mFile) std::fclose(mFile);
            mFile = nullptr;
        }
    }
    ~StoredStructure() {
        if (mFile) std::fclose(mFile);
    }
    StoredStructure(const StoredStructure&) = delete;
    StoredStructure& operator=(const StoredStructure&) = delete;

    /// Whether the library may open the file: what its opening reads lies inside the file as
    /// the file claims. The library takes the superblock's addresses and the root object
    /// header's continuation messages as they are, and copied from a null pointer when a
    /// continuation led nowhere in the file (an undefined address): the superblock, the root
    /// group's header and the superblock extension's header are measured before it opens it.
    bool opens() {
        if (!mSuperblockFits) return false;
        if (!fit(mRoot)) return false;
        return mExtension == mUndefined || fit(mExtension);
    }

    /// False when the header at `address` does not lie inside the file with every chunk its
    /// continuation messages lead to (a chain of at most MOST_CHUNKS chunks, none met twice,
    /// each of the second version with its signature and checksum), or when one of its messages
    /// claims more than it holds.
    bool fit(haddr_t address) {
        if (!mFile) return true;
        std::vector<unsigned char> prefix;
        if (!inside(address, 6) ||
            !read(address, std::min<std::uint64_t>(16, mFileSize - mBase - address), prefix)) {
            return false;
        }
        if (std::memcmp(prefix.data(), "OHDR", 4) == 0) return fitVersion2(address);
        if (prefix[0] != 1) return true; // a header the library does not know: it refuses it
        // Version 1: the messages of the first chunk follow the 16-byte prefix.
        if (prefix.size() < 16) return false;
        const std::uint64_t size = Number(prefix.data() + 8, 4);
        return headerFits({address + 16, size}, 1, 0);
    }

    /// Whether object `index` of the global heap at `address` lies inside the heap, as every
    /// object before it does, and holds at most `most` bytes. The library reads the objects'
    /// sizes one after the other without asking whether they stay inside the heap, and copies
    /// an object whole into the buffer it sized for the value's length.
    bool heapObjectFits(std::uint64_t address, std::uint64_t index, std::uint64_t most) {
        if (!mFile) return true;
        auto found = mHeaps.find(address);
        if (found == mHeaps.end()) found = mHeaps.emplace(address, readHeap(address)).first;
        const std::vector<std::uint64_t>& sizes = found->second;
        if (sizes.empty()) return true; // no heap read here: the library's own concern
        return index > 0 && index < sizes.size() && sizes[index] != kMissing &&
               sizes[index] <= most;
    }

private:
    // The superblock, found where the library looks for it (at 0, 512, 1024, ... bytes), of a
    // version it knows (0 to 3): the sizes it gives to addresses and lengths, where the file's
    // data begins (where the superblock lies) and ends (no later than the file's last byte),
    // the root group's header and, before version 2, the driver's information inside the data.
    bool readSuperblock() {
        static const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
        std::vector<unsigned char> bytes;
        std::uint64_t at = 0;
        while (!read(at, 8, bytes) || std::memcmp(bytes.data(), signature, 8) != 0) {
            at = at == 0 ? 512 : at * 2;
            if (at > mFileSize) return false;
        }
        if (!read(at, std::min<std::uint64_t>(mFileSize - at, 128), bytes) || bytes.size() < 12) {
            return false;
        }
        const unsigned version = bytes[8];
        if (version > 3) return false;
        const bool old = version <= 1;
        const unsigned addressSize = old ? bytes[13] : bytes[9];
        const unsigned lengthSize = old ? bytes[14] : bytes[10];
        const auto known = [](unsigned n) { return n == 2 || n == 4 || n == 8; };
        if (!known(addressSize) || !known(lengthSize)) return false;
        // Before version 2: the group's node sizes (and from version 1 another), the base,
        // free-space, end and driver addresses, then the root group's symbol-table entry (the
        // offset of its name, its header's address and 24 bytes more). From version 2: the
        // base, superblock extension, end and root header addresses, and the checksum.
        const std::size_t addresses = old ? (version == 0 ? 24 : 28) : 12;
        const std::size_t size = addresses + (old ? 6 * addressSize + 24 : 4 * addressSize + 4);
        if (bytes.size() < size) return false;
        const auto address = [&](unsigned i) {
            return Number(&bytes[addresses + i * addressSize], addressSize);
        };
        mAddressSize = addressSize;
        mLengthSize = lengthSize;
        mUndefined = addressSize == 8 ? ~0ull : (1ull << (8 * addressSize)) - 1;
        const std::uint64_t base = address(0);
        const std::uint64_t storedEnd = address(2);
        if (storedEnd == mUndefined) return false;
        // The library takes the data to begin at the superblock, and moves their end by as much
        // as the base address it was given lies elsewhere.
        const std::uint64_t end = storedEnd - (base - at);
        if (end > mFileSize || end < at + size) return false;
        mBase = at;
        mFileSize = end;
        if (old) {
            if (Number(&bytes[16], 2) == 0 || Number(&bytes[18], 2) == 0) return false;
            const std::uint64_t driver = address(3);
            if (driver != mUndefined && !inside(driver, 16)) return false;
            mRoot = address(5);
        } else {
            mExtension = address(1);
            mRoot = address(3);
        }
        return inside(mRoot, 6);
    }

    bool read(std::uint64_t at, std::uint64_t size, std::vector<unsigned char>& bytes) {
        // No real header has a chunk of 64 MiB: a larger one is left to the library.
        if (size > (1ull << 26) || at > ~0ull - mBase) return false;
        bytes.resize(std::size_t(size));
        return std::fseek(mFile, long(mBase + at), SEEK_SET) == 0 &&
               std::fread(bytes.data(), 1, bytes.size(), mFile) == bytes.size();
    }

    // A header of the second version: "OHDR", its version, flags, times and attribute
    // limits, the size of its first chunk, the chunk and its checksum.
    bool fitVersion2(haddr_t address) {
        std::vector<unsigned char> head;
        if (!read(address, 6, head) || head[4] != 2) return true;
        const unsigned flags = head[5];
        if ((flags & ~0x3fu) != 0) return false; // flags the library does not know
        const std::uint64_t at = address + 6 + ((flags & 0x20) ? 16 : 0) + ((flags & 0x10) ? 4 : 0);
        const unsigned sizeBytes = 1u << (flags & 3);
        std::vector<unsigned char> sizeField;
        if (!inside(at, sizeBytes) || !read(at, sizeBytes, sizeField)) return false;
        // The messages and the gap after them; the checksum follows.
        const std::uint64_t size = Number(sizeField.data(), sizeBytes);
        const std::uint64_t messages = at + sizeBytes;
        if (size > mFileSize || !checksumFits(address, messages - address + size)) return false;
        return headerFits({messages, size}, 2, flags);
    }

    // Whether the `size` bytes at `at` lie inside the file, followed by their checksum (the
    // library's, of the chunks of a header of the second version).
    bool checksumFits(std::uint64_t at, std::uint64_t size) {
        if (size > ~0ull - 4 || !inside(at, size + 4)) return false;
        std::vector<unsigned char> bytes;
        if (!read(at, size + 4, bytes)) return true; // too large to measure here
        return Checksum(bytes.data(), std::size_t(size)) == Number(bytes.data() + size, 4);
    }

    struct Chunk {
        std::uint64_t at;   // where its messages begin
        std::uint64_t size; // of its messages (and the gap after them)
    };

    // The chunks of one header: the first, then those its continuation messages lead to.
    bool headerFits(Chunk first, int version, unsigned headerFlags) {
        std::vector<Chunk> pending{first};
        std::set<std::uint64_t> met;
        while (!pending.empty()) {
            const Chunk chunk = pending.back();
            pending.pop_back();
            if (met.size() >= MOST_CHUNKS || !met.insert(chunk.at).second) return false;
            if (!chunkFits(chunk, version, headerFlags, pending)) return false;
        }
        return true;
    }

    // The messages of one chunk; the chunks its continuation messages lead to are added to
    // `next`.
    bool chunkFits(Chunk at, int version, unsigned headerFlags, std::vector<Chunk>& next) {
        if (!inside(at.at, at.size)) return false;
        std::vector<unsigned char> chunk;
        if (!read(at.at, at.size, chunk)) return true; // too large to measure here
        const std::size_t head = version == 1 ? 8 : 4 + ((headerFlags & 0x04) ? 2 : 0);
        // A gap shorter than a message's head may follow the messages of a version 2 chunk.
        const std::size_t end = chunk.size();
        std::size_t p = 0;
        while (p + head <= end) {
            const unsigned type = version == 1 ? unsigned(Number(&chunk[p], 2)) : chunk[p];
            const std::size_t length = std::size_t(Number(&chunk[p + (version == 1 ? 2 : 1)], 2));
            const unsigned flags = chunk[p + (version == 1 ? 4 : 3)];
            const std::size_t body = p + head;
            if (length > end - body) return true; // the library refuses such a header itself
            const unsigned char* data = chunk.data() + body;
            if (type == 0x0C && (flags & 0x02) == 0 && !attributeFits(data, length)) return false;
            // A shared attribute names where the attribute is kept: the library decodes every
            // one with the others, reading it from there.
            if (type == 0x0C && (flags & 0x02) != 0 && !sharedAttributeFits(data, length)) {
                return false;
            }
            // A dataset's (or a named type's) own type; a shared one is a reference to it.
            if (type == 0x03 && (flags & 0x02) == 0 && !typeDecodes(data, length)) return false;
            if (type == 0x11 && !symbolTableFits(data, length)) return false;
            if (type == 0x10) {
                // A continuation: the address and length of the next chunk, inside the file.
                if (length < mAddressSize + mLengthSize) return false;
                const std::uint64_t nextAt = Number(data, mAddressSize);
                const std::uint64_t nextSize = Number(data + mAddressSize, mLengthSize);
                if (nextSize == 0 || !inside(nextAt, nextSize)) return false;
                if (version == 1) {
                    next.push_back({nextAt, nextSize});
                } else {
                    // A continuation chunk of version 2 is "OCHK", its messages and its
                    // checksum.
                    std::vector<unsigned char> signature;
                    if (nextSize < 8 || !read(nextAt, 4, signature) ||
                        std::memcmp(signature.data(), "OCHK", 4) != 0 ||
                        !checksumFits(nextAt, nextSize - 4)) {
                        return false;
                    }
                    next.push_back({nextAt + 4, nextSize - 8});
                }
            }
            p = body + length;
            if (version == 1) p = (p + 7) / 8 * 8;
        }
        return true;
    }

    // The record of a shared attribute: of the record's third version (the first that shares
    // attributes), naming the attribute in the file's heap of shared messages. The records of
    // the versions before share only named types, by the address of their header: read as an
    // attribute, what lies there failed to decode (the superblock, at address 0), and the
    // library then closed the half-built table of the object's attributes.
    static bool sharedAttributeFits(const unsigned char* data, std::size_t length) {
        return length >= 10 && data[0] == 3 && data[1] == 1;
    }

    // One attribute message: its name (ended by a zero byte), type and space inside it (in
    // version 1 each padded to eight bytes), and then its values, as many as the space holds of
    // the type's size.
    bool attributeFits(const unsigned char* data, std::size_t length) {
        if (length < 8) return false;
        // A message the library fails to decode is as bad as one it reads past: it leaves the
        // table of the object's attributes half built and closes the entries it never filled.
        const unsigned version = data[0];
        if (version < 1 || version > 3) return false;
        if (version >= 2 && (data[1] & ~0x03u) != 0) return false; // flags it does not know
        const std::uint64_t name = Number(data + 2, 2);
        const std::uint64_t type = Number(data + 4, 2);
        const std::uint64_t space = Number(data + 6, 2);
        const auto padded = [version](std::uint64_t n) {
            return version == 1 ? (n + 7) / 8 * 8 : n;
        };
        const std::uint64_t head = version == 3 ? 9 : 8;
        const std::uint64_t values = head + padded(name) + padded(type) + padded(space);
        if (values > length) return false;
        // The library copies the name up to its first zero byte, which must be its last.
        const unsigned char* named = data + head;
        if (name == 0 || std::find(named, named + name, 0) != named + name - 1) return false;
        // A shared type or space (flags of versions 2 and 3) is a reference, not the thing.
        if (version >= 2 && (data[1] & 0x03) != 0) return true;
        // A type or space shorter than its own head: the library decodes the type on into the
        // space's bytes, and the space from what follows, fails, and closes the half-built
        // table of the object's attributes.
        if (type < 8 || space < 4) return false;
        const unsigned char* t = data + head + padded(name);
        const unsigned char* s = t + padded(type);
        if (!typeDecodes(t, type)) return false;
        const std::uint64_t typeSize = Number(t + 4, 4);
        const unsigned spaceVersion = s[0];
        const unsigned rank = s[1];
        if (rank > H5S_MAX_RANK) return false;
        // Version 1: version, rank, flags, five reserved bytes; version 2: version, rank,
        // flags, the space's kind (a null space holds nothing).
        std::uint64_t dimensions = 0;
        if (spaceVersion == 1) {
            dimensions = 8;
        } else if (spaceVersion == 2) {
            if (s[3] > 2) return false; // scalar, simple or null
            if (s[3] == 2) return true;
            dimensions = 4;
        } else {
            return false;
        }
        // The sides, and the largest sides when the flags say they follow.
        const std::uint64_t sides = (s[2] & 0x01) != 0 ? 2 : 1;
        if (dimensions + sides * rank * mLengthSize > space) return false;
        std::uint64_t count = 1;
        for (unsigned i = 0; i < rank; ++i) {
            const std::uint64_t side = Number(s + dimensions + i * mLengthSize, mLengthSize);
            if (side != 0 && count > (~0ull) / side) return false;
            count *= side;
        }
        if (typeSize != 0 && count > (~0ull) / typeSize) return false;
        if (count * typeSize > length - values) return false;
        return sequencesFit(t, type, data + values, count);
    }

    // The values of an attribute whose type is a variable-length string or sequence: each
    // names an object of a global heap, which the library copies whole into a buffer sized for
    // the length the value gives. Each such object must lie inside its heap and hold no more.
    bool sequencesFit(const unsigned char* type, std::uint64_t typeLength,
                      const unsigned char* values, std::uint64_t count) {
        if ((type[0] & 0x0f) != 9) return true; // not variable-length
        std::uint64_t baseSize = 1;             // a string's characters
        if ((type[1] & 0x0f) == 0) {            // a sequence: its base type follows
            if (typeLength < 16) return true;
            baseSize = Number(type + 12, 4);
        }
        const std::uint64_t stored = 4 + mAddressSize + 4;
        if (typeLength < 8 || Number(type + 4, 4) != stored) return true;
        for (std::uint64_t i = 0; i < count; ++i) {
            const unsigned char* value = values + i * stored;
            const std::uint64_t items = Number(value, 4);
            const std::uint64_t heap = Number(value + 4, mAddressSize);
            const std::uint64_t index = Number(value + 4 + mAddressSize, 4);
            if (items == 0 || heap == 0) continue;
            const std::uint64_t most =
                    baseSize != 0 && items > (~0ull) / baseSize ? ~0ull : items * baseSize;
            if (!heapObjectFits(heap, index, most)) return false;
        }
        return true;
    }

    // The sizes of a global heap's objects by index (kMissing for an index no object has; the
    // first entry marks a heap that was read), or empty when the heap cannot be read here;
    // one whose objects run past its end holds no object.
    std::vector<std::uint64_t> readHeap(std::uint64_t address) {
        const std::uint64_t head = (8 + mLengthSize + 7) / 8 * 8;
        const std::uint64_t objectHead = (8 + mLengthSize + 7) / 8 * 8;
        std::vector<unsigned char> bytes;
        if (!read(address, 8 + mLengthSize, bytes) || bytes[0] != 'G' || bytes[1] != 'C' ||
            bytes[2] != 'O' || bytes[3] != 'L') {
            return {};
        }
        const std::uint64_t size = Number(bytes.data() + 8, mLengthSize);
        if (size < head || !read(address, size, bytes)) return {};
        // As the library reads them: each object after the one before, the free space (index
        // 0) taking the size it gives with its head; a rest too short for a head is free space.
        const std::vector<std::uint64_t> damaged(1, 0);
        std::vector<std::uint64_t> sizes(1, 0);
        std::uint64_t p = head;
        while (p + objectHead <= size) {
            const std::uint64_t index = Number(&bytes[std::size_t(p)], 2);
            const std::uint64_t objectSize = Number(&bytes[std::size_t(p) + 8], mLengthSize);
            if (objectSize > size) return damaged;
            const std::uint64_t need =
                    index == 0 ? objectSize : objectHead + (objectSize + 7) / 8 * 8;
            // A free space of no size sends the library's reading into a loop.
            if (need == 0 || need > size - p) return damaged;
            if (index > 0) {
                if (index >= sizes.size()) sizes.resize(std::size_t(index) + 1, kMissing);
                sizes[std::size_t(index)] = objectSize;
            }
            p += need;
        }
        return sizes;
    }

    // A stored datatype of `length` bytes at `t`, as the library decodes it: false for one it
    // fails to decode (then, inside an attribute, it closes a half-built attribute table), one
    // whose parts lie past `length` (it reads on past the message), and a number type whose bit
    // fields lie outside its size (its conversions read and write bits outside the element; no
    // writer of the library can store such a type).
    bool typeDecodes(const unsigned char* t, std::uint64_t length) {
        std::uint64_t used = 0;
        return typeDecodes(t, length, used, 0);
    }

    bool typeDecodes(const unsigned char* t, std::uint64_t length, std::uint64_t& used, int depth) {
        if (depth > 32 || length < 8) return false;
        const unsigned kind = t[0] & 0x0f, version = t[0] >> 4;
        if (version < 1 || version > 4) return false;
        const unsigned flags = unsigned(Number(t + 1, 3));
        const std::uint64_t size = Number(t + 4, 4);
        // No type is of no size (the library divides by a member's size when it copies a type).
        if (size == 0) return false;
        const std::uint64_t bits = size * 8;
        std::uint64_t p = 8;
        // A member's name or an enumeration's: ended by a zero byte inside the type, padded to
        // eight bytes before version 3.
        const auto name = [&]() {
            const unsigned char* at = t + p;
            const unsigned char* end = t + length;
            const unsigned char* zero = std::find(at, end, 0);
            if (zero == end) return false;
            const std::uint64_t n = std::uint64_t(zero - at) + 1;
            p += version < 3 ? (n + 7) / 8 * 8 : n;
            return p <= length;
        };
        // A type inside this one.
        const auto inner = [&](std::uint64_t* innerSize) {
            std::uint64_t innerUsed = 0;
            if (p > length || !typeDecodes(t + p, length - p, innerUsed, depth + 1)) return false;
            if (innerSize) *innerSize = Number(t + p + 4, 4);
            p += innerUsed;
            return true;
        };
        switch (kind) {
        case 0: // integer
        case 4: // bit field
        {
            if (length < p + 4) return false;
            const std::uint64_t offset = Number(t + p, 2), precision = Number(t + p + 2, 2);
            if (precision == 0 || offset + precision > bits) return false;
            p += 4;
            break;
        }
        case 1: // floating point
        {
            if (length < p + 12) return false;
            // The byte order: little or big endian, or (from version 3) VAX order.
            if ((flags & 0x40) != 0 && (version < 3 || (flags & 0x01) == 0)) return false;
            if (((flags >> 4) & 0x03) == 3) return false; // a normalization it does not know
            const std::uint64_t sign = (flags >> 8) & 0xff;
            const std::uint64_t offset = Number(t + p, 2), precision = Number(t + p + 2, 2);
            const std::uint64_t exponentAt = t[p + 4], exponentBits = t[p + 5];
            const std::uint64_t mantissaAt = t[p + 6], mantissaBits = t[p + 7];
            if (precision == 0 || offset + precision > bits || sign >= precision ||
                exponentBits == 0 || exponentAt + exponentBits > precision || mantissaBits == 0 ||
                mantissaAt + mantissaBits > precision) {
                return false;
            }
            p += 12;
            break;
        }
        case 2: // time
            if (length < p + 2) return false;
            p += 2;
            break;
        case 3: // string
        case 7: // reference
            break;
        case 5: // opaque: its tag
            p += flags & 0xff;
            if (p > length) return false;
            break;
        case 6: // compound
        {
            const unsigned members = flags & 0xffff;
            // From version 3 a member's offset takes as many bytes as the type's size needs.
            unsigned offsetBytes = 4;
            if (version >= 3) {
                offsetBytes = 1;
                for (std::uint64_t rest = size >> 8; rest != 0; rest >>= 8) ++offsetBytes;
            }
            for (unsigned i = 0; i < members; ++i) {
                if (!name() || length < p + offsetBytes) return false;
                p += offsetBytes;
                if (version == 1) {
                    // Rank (at most 4), reserved bytes, permutation and four sides.
                    if (length < p + 28 || t[p] > 4) return false;
                    p += 28;
                }
                if (!inner(nullptr)) return false;
            }
            break;
        }
        case 8: // enumeration: its base, the names, then the values
        {
            const unsigned members = flags & 0xffff;
            std::uint64_t baseSize = 0;
            if (!inner(&baseSize)) return false;
            for (unsigned i = 0; i < members; ++i) {
                if (!name()) return false;
            }
            if (baseSize != 0 && members > (length - p) / baseSize) return false;
            p += members * baseSize;
            break;
        }
        case 9: // variable-length sequence or string
            if ((flags & 0x0f) > 1) return false;
            if (!inner(nullptr)) return false;
            break;
        case 10: // array: its rank, sides (and before version 3 a permutation), its base
        {
            if (length < p + 1) return false;
            const unsigned rank = t[p];
            if (rank == 0 || rank > H5S_MAX_RANK) return false;
            p += (version < 3 ? 4 : 1) + std::uint64_t(rank) * (version < 3 ? 8 : 4);
            if (p > length || !inner(nullptr)) return false;
            break;
        }
        default: return false; // a class it does not know
        }
        used = p;
        return p <= length;
    }

    bool inside(std::uint64_t at, std::uint64_t size) const {
        return at < mFileSize && mBase <= mFileSize - at && size <= mFileSize - at - mBase;
    }

    // A symbol table message (an old-style group): the B-tree of its entries and the local heap
    // of their names (with its free list), both inside the file, with their signatures and
    // sizes, before the library counts or lists the group's members through them.
    bool symbolTableFits(const unsigned char* data, std::size_t length) {
        if (length < 2 * mAddressSize || mGroupK == 0 || mLeafK == 0) return true;
        const std::uint64_t tree = Number(data, mAddressSize);
        const std::uint64_t heap = Number(data + mAddressSize, mAddressSize);
        std::vector<unsigned char> bytes;
        // The local heap: "HEAP", version 0, its data's size, free list and address.
        const std::uint64_t heapHead = 8 + 2 * mLengthSize + mAddressSize;
        if (!inside(heap, heapHead) || !read(heap, heapHead, bytes)) return false;
        if (std::memcmp(bytes.data(), "HEAP", 4) != 0 || bytes[4] != 0) return false;
        const std::uint64_t names = Number(&bytes[8], mLengthSize);
        const std::uint64_t namesAt = Number(&bytes[8 + 2 * mLengthSize], mAddressSize);
        if (names == 0 || !inside(namesAt, names)) return false;
        std::vector<unsigned char> heapData;
        if (!read(namesAt, names, heapData)) return true; // too large to measure here
        if (!freeListFits(Number(&bytes[8 + mLengthSize], mLengthSize), heapData)) return false;
        mNodes = 0;
        return treeFits(tree, -1, heapData);
    }

    // The free list of a local heap, from the block at offset `first` of its data: each block
    // inside the data, large enough for the offset of the next and its own size, which keeps it
    // inside too, and none met twice before the list ends (at offset 1). The library follows
    // the list when it reads the heap, taking memory for each block, without asking whether it
    // met the block before, and reads each block's two numbers without asking whether they lie
    // inside the data.
    bool freeListFits(std::uint64_t first, const std::vector<unsigned char>& data) const {
        const std::uint64_t head = 2ull * mLengthSize;
        std::vector<bool> met(data.size(), false);
        for (std::uint64_t block = first; block != 1;) {
            if (block >= data.size() || head > data.size() - block || met[std::size_t(block)]) {
                return false;
            }
            met[std::size_t(block)] = true;
            const std::uint64_t next = Number(&data[std::size_t(block)], mLengthSize);
            const std::uint64_t size = Number(&data[std::size_t(block + mLengthSize)], mLengthSize);
            if (next == 0 || size > data.size() - block) return false;
            block = next;
        }
        return true;
    }

    // One node of a group's B-tree: "TREE", a group node, its level one below its parent's,
    // at most twice K children, siblings absent or inside the file; its children nodes of the
    // level below, those of a leaf symbol nodes whose names lie in the heap.
    bool treeFits(std::uint64_t at, int level, const std::vector<unsigned char>& names) {
        if (++mNodes > 100000) return true; // a table this large is the library's own concern
        const std::uint64_t entries = 2ull * mGroupK;
        const std::uint64_t size =
                8 + 2 * mAddressSize + (entries + 1) * mLengthSize + entries * mAddressSize;
        std::vector<unsigned char> node;
        if (!inside(at, size) || !read(at, size, node)) return false;
        if (std::memcmp(node.data(), "TREE", 4) != 0 || node[4] != 0) return false;
        const int nodeLevel = node[5];
        if ((level >= 0 && nodeLevel != level) || nodeLevel > 32) return false;
        const std::uint64_t used = Number(&node[6], 2);
        if (used > entries) return false;
        for (unsigned side = 0; side < 2; ++side) {
            const std::uint64_t sibling = Number(&node[8 + side * mAddressSize], mAddressSize);
            if (sibling != mUndefined && !inside(sibling, size)) return false;
        }
        for (std::uint64_t i = 0; i < used; ++i) {
            const std::size_t child =
                    std::size_t(8 + 2 * mAddressSize + (i + 1) * mLengthSize + i * mAddressSize);
            const std::uint64_t address = Number(&node[child], mAddressSize);
            if (nodeLevel > 0 ? !treeFits(address, nodeLevel - 1, names)
                              : !symbolsFit(address, names)) {
                return false;
            }
        }
        return true;
    }

    // A symbol node: "SNOD", version 1, at most twice its K entries, each naming its link by
    // a name that ends inside the heap.
    bool symbolsFit(std::uint64_t at, const std::vector<unsigned char>& names) {
        const std::uint64_t entry = mLengthSize + mAddressSize + 24;
        const std::uint64_t size = 8 + 2ull * mLeafK * entry;
        std::vector<unsigned char> node;
        if (!inside(at, 8) || !read(at, std::min(size, mFileSize - mBase - at), node)) {
            return false;
        }
        if (std::memcmp(node.data(), "SNOD", 4) != 0 || node[4] != 1) return false;
        const std::uint64_t count = Number(&node[6], 2);
        if (count > 2ull * mLeafK || 8 + count * entry > node.size()) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t offset = Number(&node[std::size_t(8 + i * entry)], mLengthSize);
            if (offset >= names.size() ||
                std::find(names.begin() + std::ptrdiff_t(offset), names.end(), 0) == names.end()) {
                return false;
            }
        }
        return true;
    }

    static constexpr std::uint64_t kMissing = ~0ull;
    // Far more chunks than any header needs: a header that claims more is taken for damaged.
    static constexpr std::size_t MOST_CHUNKS = 10000;

    std::FILE* mFile;
    bool mSuperblockFits = false;
    std::uint64_t mBase = 0;          // where the file's data begins (the superblock)
    std::uint64_t mFileSize = 0;      // where it ends: the file's last byte, or the end it claims
    std::uint64_t mUndefined = ~0ull; // the address of nothing
    std::uint64_t mRoot = ~0ull;      // the root group's header
    std::uint64_t mExtension = ~0ull; // the superblock extension's header
    unsigned mGroupK = 0;             // of a group's B-tree: at most twice as many children a node
    unsigned mLeafK = 0;              // of its symbol nodes: at most twice as many entries a node
    int mNodes = 0; // B-tree and symbol nodes read for the symbol table being measured
    unsigned mAddressSize = 0;
    unsigned mLengthSize = 0;
    std::map<std::uint64_t, std::vector<std::uint64_t>> mHeaps; // global heaps read, by address
};

struct Walk {
    std::size_t objects = 0;
    std::set<haddr_t> seen;   // objects read, by address: an object may be linked from anywhere
    std::set<haddr_t> walked; // groups whose links were walked
    std::vector<haddr_t> datasets; // in the order the walk met them, for the sampled reads
    bool sound = true;             // no sequence claims more than the file holds, no member
                                   // lies outside its compound, no attribute outside its message
    StoredStructure* messages = nullptr;
};

// Whether the header of the object at `address` holds what it claims, measured before the object
// is opened (opening decodes its type and more): one the library cannot be trusted with is not
// opened or asked about at all.
bool Measured(haddr_t address, Walk& walk) {
    if (!walk.messages || walk.messages->fit(address)) return true;
    walk.sound = false;
    return false;
}

// Whether a dataset whose values are kept in its own header (compact storage) keeps as many bytes
// as its elements take: the library copies the elements from that buffer without asking its size
// (from no buffer at all when the header keeps none).
bool CompactDataFits(hid_t dataset, hid_t type) {
    const hid_t creation = H5Dget_create_plist(dataset);
    if (creation < 0) return true;
    const bool compact = H5Pget_layout(creation) == H5D_COMPACT;
    H5Pclose(creation);
    if (!compact) return true;
    const hid_t space = H5Dget_space(dataset);
    const hssize_t count = space >= 0 ? H5Sget_simple_extent_npoints(space) : -1;
    if (space >= 0) H5Sclose(space);
    const std::uint64_t size = H5Tget_size(type);
    if (count < 0 || size == 0) return true; // the library refuses to read it itself
    const std::uint64_t stored = H5Dget_storage_size(dataset);
    return std::uint64_t(count) <= stored / size;
}

// Reads the attributes of an object (when its header's attribute messages hold what they claim);
// a dataset is kept for the sampled reads, after its type was inspected and the lengths of its variable-length sequences were measured against the
// file.
void ReadObject(hid_t object, H5O_type_t kind, haddr_t address, Walk& walk) {
    if (!ReadAttributes(object)) walk.sound = false;
    if (kind == H5O_TYPE_GROUP) {
        // A group's member count, as the readers ask it: the library counts through the
        // group's own index (a symbol table's B-tree), which the walk over links does not read.
        H5G_info_t info{};
        H5Gget_info(object, &info);
        return;
    }
    if (kind != H5O_TYPE_DATASET) return;
    const hid_t type = H5Dget_type(object);
    if (type >= 0 && !Hdf5FileCheck::typeFits(type)) {
        walk.sound = false;
    } else if (type >= 0 && !CompactDataFits(object, type)) {
        walk.sound = false; // before the sequences' lengths are read from the same bytes
    } else if (type >= 0 && H5Tget_class(type) == H5T_VLEN &&
               !Hdf5FileCheck::sequencesFit(object)) {
        walk.sound = false;
    } else {
        walk.datasets.push_back(address);
    }
    if (type >= 0) H5Tclose(type);
}

// The bytes the library reads to reach one element: the element's chunk, or the element.
unsigned long long ChunkBytes(hid_t dataset, int rank, std::size_t elementSize) {
    unsigned long long bytes = elementSize;
    const hid_t creation = H5Dget_create_plist(dataset);
    if (creation < 0) return bytes;
    if (H5Pget_layout(creation) == H5D_CHUNKED && rank > 0 && rank <= H5S_MAX_RANK) {
        std::vector<hsize_t> chunk(std::size_t(rank), 0);
        if (H5Pget_chunk(creation, rank, chunk.data()) == rank) {
            for (hsize_t side : chunk) {
                bytes = side > 0 && bytes <= ~0ull / side ? bytes * side : ~0ull;
            }
        }
    }
    H5Pclose(creation);
    return bytes;
}

// Reads a small dataset whole, and of a larger one the elements at `points` places spread
// evenly over it (which reads the chunks that hold them). The work it took, in bytes.
unsigned long long ReadSample(hid_t dataset, unsigned long long allowance) {
    const hid_t type = H5Dget_type(dataset);
    const hid_t space = H5Dget_space(dataset);
    const hid_t native = type >= 0 ? H5Tget_native_type(type, H5T_DIR_DEFAULT) : H5I_INVALID_HID;
    const hssize_t count = space >= 0 ? H5Sget_simple_extent_npoints(space) : 0;
    const std::size_t size = native >= 0 ? H5Tget_size(native) : 0;
    const int rank = space >= 0 ? H5Sget_simple_extent_ndims(space) : -1;
    unsigned long long work = 0;
    if (count > 0 && size > 0 && rank >= 0 && rank <= H5S_MAX_RANK) {
        if (std::uint64_t(count) <= Hdf5FileCheck::WHOLE_READ_BYTES / size) {
            ReadValues(type, space, [dataset](hid_t memory, void* buffer) {
                return H5Dread(dataset, memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
            });
            work = std::uint64_t(count) * size;
        } else if (const unsigned long long chunk = ChunkBytes(dataset, rank, size);
                   chunk <= Hdf5FileCheck::SAMPLE_WORK_BYTES) {
            const unsigned long long points = std::clamp<unsigned long long>(
                    allowance / std::max<unsigned long long>(chunk, 1), 1,
                    std::min<unsigned long long>(Hdf5FileCheck::SAMPLE_POINTS, count));
            std::vector<hsize_t> dims(std::size_t(std::max(rank, 1)), 1);
            H5Sget_simple_extent_dims(space, dims.data(), nullptr);
            std::vector<hsize_t> places(std::size_t(points) * dims.size());
            for (unsigned long long k = 0; k < points; ++k) {
                // The k-th of `points` elements in storage order, from the first to the last.
                hsize_t flat =
                        points > 1 ? hsize_t((std::uint64_t(count) - 1) / (points - 1) * k) : 0;
                for (std::size_t d = dims.size(); d-- > 0;) {
                    places[std::size_t(k) * dims.size() + d] = flat % dims[d];
                    flat /= dims[d];
                }
            }
            const hsize_t memoryDims[1] = {hsize_t(points)};
            const hid_t memory = H5Screate_simple(1, memoryDims, nullptr);
            std::vector<unsigned char> buffer(std::size_t(points) * size);
            if (memory >= 0 &&
                H5Sselect_elements(space, H5S_SELECT_SET, std::size_t(points), places.data()) >=
                        0 &&
                H5Dread(dataset, native, memory, space, H5P_DEFAULT, buffer.data()) >= 0 &&
                (H5Tdetect_class(native, H5T_VLEN) > 0 || H5Tis_variable_str(native) > 0)) {
                H5Dvlen_reclaim(native, memory, H5P_DEFAULT, buffer.data());
            }
            if (memory >= 0) H5Sclose(memory);
            work = points * chunk;
        }
    }
    if (native >= 0) H5Tclose(native);
    if (space >= 0) H5Sclose(space);
    if (type >= 0) H5Tclose(type);
    return work;
}

// The values of the datasets the walk met: at most SAMPLED_DATASETS of them, spread evenly, and
// SAMPLE_WORK_BYTES of reading in all.
void SampleDatasets(hid_t file, const Walk& walk) {
    const std::size_t n = walk.datasets.size();
    if (n == 0) return;
    const std::size_t step =
            (n + Hdf5FileCheck::SAMPLED_DATASETS - 1) / Hdf5FileCheck::SAMPLED_DATASETS;
    const std::size_t sampled = (n + step - 1) / step;
    const unsigned long long allowance = Hdf5FileCheck::SAMPLE_WORK_BYTES / sampled;
    unsigned long long work = 0;
    for (std::size_t i = 0; i < n && work < Hdf5FileCheck::SAMPLE_WORK_BYTES; i += step) {
        const hid_t dataset = H5Oopen_by_addr(file, walk.datasets[i]);
        if (dataset < 0) continue;
        if (H5Iget_type(dataset) == H5I_DATASET) work += ReadSample(dataset, allowance);
        H5Oclose(dataset);
    }
}

// The library's own visit of every object (it stops at the first object it cannot read).
herr_t VisitObject(hid_t file, const char* name, const H5O_info_t* info, void* data) {
    Walk& walk = *static_cast<Walk*>(data);
    // Enough for any real file; a file that claims more is read no further.
    if (++walk.objects > 100000) return 1;
    if (info == nullptr) return 0;
    if (!walk.seen.insert(info->addr).second) {
        // The visit passes over an object met before only when its header counts more than one
        // link to it. A group met again that counts one is linked more often than it says, and
        // when it lies inside itself the library's visit descends into it without end (each time
        // finding it anew by a longer path).
        if (info->type != H5O_TYPE_GROUP || info->rc > 1) return 0;
        walk.sound = false;
        return 1;
    }
    if (!Measured(info->addr, walk)) return 1;
    const hid_t object = H5Oopen(file, name, H5P_DEFAULT);
    if (object < 0) return 0;
    ReadObject(object, info->type, info->addr, walk);
    H5Oclose(object);
    // A damaged file is read no further: the visit would go on into the group just refused.
    return walk.sound ? 0 : 1;
}

// Every hard link of a group in turn, for the objects the visit did not reach: one that cannot
// be opened is passed over and the walk goes on with its siblings, since a reader may open the
// objects after it by name.
herr_t VisitLink(hid_t group, const char* name, const H5L_info_t* link, void* data) {
    Walk& walk = *static_cast<Walk*>(data);
    // Enough for any real file; a file that claims more is read no further.
    if (++walk.objects > 100000) return 1;
    if (link == nullptr || link->type != H5L_TYPE_HARD) return 0;
    H5O_info_t info{};
    if (H5Oget_info_by_name2(group, name, &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0) return 0;
    const bool read = !walk.seen.insert(info.addr).second;
    const bool descend = info.type == H5O_TYPE_GROUP && walk.walked.insert(info.addr).second;
    if (read && !descend) return 0;
    if (!read && !Measured(info.addr, walk)) return 1;
    const hid_t object = H5Oopen(group, name, H5P_DEFAULT);
    if (object < 0) return 0;
    if (!read) ReadObject(object, info.type, info.addr, walk);
    if (descend && walk.sound) {
        hsize_t index = 0;
        if (H5Literate(object, H5_INDEX_NAME, H5_ITER_NATIVE, &index, VisitLink, data) < 0) {
            walk.sound = false; // see WalkFile
        }
    }
    H5Oclose(object);
    return walk.objects > 100000 || !walk.sound ? 1 : 0;
}

// Runs in the child: open and walk. Only a crash, a hang or a sequence longer than the file
// counts against the file.
bool WalkFile(const std::string& path) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    if (H5Fis_hdf5(path.c_str()) <= 0) return true; // not HDF5: the readers say so themselves
    if (!StoredStructure(path, H5I_INVALID_HID).opens()) return false;
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_fclose_degree(access, H5F_CLOSE_STRONG);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, access);
    H5Pclose(access);
    // An HDF5 file the library cannot open here is not opened in the editor either: what failed
    // in the child (an allocation past its memory limit, a damaged superblock) would be asked of
    // the editor's own process, without the child's limits.
    if (file < 0) return false;
    Walk walk;
    StoredStructure messages(path, file);
    walk.messages = &messages;
    // A walk the library cannot finish (a group's index that cannot be read) leaves objects
    // unseen that the readers still reach by name, through other parts of the index: reading
    // one of them may hang the editor's own process (a damaged symbol table sent the library's
    // read of a list into a loop), so such a file is damaged.
    if (H5Ovisit2(file, H5_INDEX_NAME, H5_ITER_NATIVE, VisitObject, &walk, H5O_INFO_BASIC) < 0) {
        walk.sound = false;
    }
    walk.objects = 0;
    H5O_info_t root{};
    if (H5Oget_info2(file, &root, H5O_INFO_BASIC) >= 0) walk.walked.insert(root.addr);
    hsize_t index = 0;
    if (walk.sound &&
        H5Literate(file, H5_INDEX_NAME, H5_ITER_NATIVE, &index, VisitLink, &walk) < 0) {
        walk.sound = false;
    }
    if (walk.sound) SampleDatasets(file, walk);
    H5Fclose(file);
    return walk.sound;
}

} // namespace

bool Hdf5FileCheck::sequencesFit(std::int64_t dataset) {
    const hid_t type = H5Dget_type(dataset);
    if (type < 0) return false;
    bool fits = true;
    if (H5Tget_class(type) == H5T_VLEN) {
        fits = false;
        const hid_t base = H5Tget_super(type);
        const hid_t space = H5Dget_space(dataset);
        const hid_t file = H5Iget_file_id(dataset);
        const hid_t creation = file >= 0 ? H5Fget_create_plist(file) : H5I_INVALID_HID;
        hsize_t fileSize = 0;
        size_t addressSize = 0;
        const hssize_t count = space >= 0 ? H5Sget_simple_extent_npoints(space) : -1;
        const size_t baseSize = base >= 0 ? H5Tget_size(base) : 0;
        if (baseSize > 0 && count >= 0 && creation >= 0 &&
            H5Pget_sizes(creation, &addressSize, nullptr) >= 0 &&
            H5Fget_filesize(file, &fileSize) >= 0 && addressSize > 0 && addressSize <= 16) {
            // As stored: the length, the address of the data's heap and the index in it.
            const std::size_t stored = 4 + addressSize + 4;
            char name[4096] = {};
            const ssize_t named = H5Fget_name(file, name, sizeof name);
            StoredStructure structure(named > 0 && std::size_t(named) < sizeof name ? name : "",
                                      H5I_INVALID_HID);
            if (count == 0) {
                fits = true;
            } else if (std::uint64_t(count) <= fileSize / stored) {
                static const bool registered = RegisterKeepStoredSequences();
                const hid_t opaque = registered ? H5Tcreate(H5T_OPAQUE, stored) : H5I_INVALID_HID;
                std::vector<unsigned char> bytes(std::size_t(count) * stored);
                if (opaque >= 0 &&
                    H5Dread(dataset, opaque, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) >= 0) {
                    fits = true;
                    for (std::size_t i = 0; fits && i < std::size_t(count); ++i) {
                        const unsigned char* p = bytes.data() + i * stored;
                        const std::uint64_t length = Number(p, 4);
                        fits = length <= fileSize / baseSize;
                        // The heap object the library copies into a buffer of `length` items.
                        const std::uint64_t heap = Number(p + 4, unsigned(addressSize));
                        const std::uint64_t index = Number(p + 4 + addressSize, 4);
                        fits = fits && (length == 0 || heap == 0 ||
                                        structure.heapObjectFits(heap, index, length * baseSize));
                    }
                }
                if (opaque >= 0) H5Tclose(opaque);
            }
        }
        if (creation >= 0) H5Pclose(creation);
        if (file >= 0) H5Fclose(file);
        if (space >= 0) H5Sclose(space);
        if (base >= 0) H5Tclose(base);
    }
    H5Tclose(type);
    return fits;
}

namespace {

// typeFits, through at most 32 levels of nesting (a type nested deeper is taken for damaged).
bool TypeFits(hid_t type, int depth) {
    if (depth > 32) return false;
    const H5T_class_t kind = H5Tget_class(type);
    if (kind == H5T_NO_CLASS) return false;
    if (kind == H5T_ARRAY || kind == H5T_VLEN) {
        const hid_t base = H5Tget_super(type);
        const bool fits = base >= 0 && TypeFits(base, depth + 1);
        if (base >= 0) H5Tclose(base);
        return fits;
    }
    if (kind != H5T_COMPOUND) return true;
    const std::size_t size = H5Tget_size(type);
    const int members = H5Tget_nmembers(type);
    if (size == 0 || members < 0) return false;
    for (int i = 0; i < members; ++i) {
        const std::size_t offset = H5Tget_member_offset(type, unsigned(i));
        const hid_t member = H5Tget_member_type(type, unsigned(i));
        if (member < 0) return false;
        const std::size_t memberSize = H5Tget_size(member);
        const bool fits = memberSize > 0 && offset <= size && memberSize <= size - offset &&
                          TypeFits(member, depth + 1);
        H5Tclose(member);
        if (!fits) return false;
    }
    return true;
}

} // namespace

bool Hdf5FileCheck::typeFits(std::int64_t type) { return TypeFits(hid_t(type), 0); }

bool Hdf5FileCheck::walk(const std::string& path) { return WalkFile(path); }

} // namespace Tarn::Format
