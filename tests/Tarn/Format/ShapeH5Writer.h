/*
 * Turns in-memory assets and their objects into one HDF5 file, replacing whatever stood at the
 * path. The asset records go out first as a single list; then, unless only the handles are wanted,
 * each object gets a header dataset and a vertex dataset, tied to its asset by number alone. Every
 * compound type is built twice with equal offsets, once in the file's byte order and once in
 * native order, so the library converts while writing. Counts and bounds are stored as the caller
 * gives them, which lets a test describe inconsistent files.
 */
#pragma once

// Writes HDF5 shape mirrors for the tests: "SHPHandleInfo" (one variable-length list of 60-byte
// asset records), "#n" object headers (88-byte records) and "#nV" vertex arrays (X, Y, Z, M as
// four variable-length double arrays), in little- or big-endian file types.

#include <hdf5.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TarnTest {

struct H5Object {
    int32_t type = 0;
    std::vector<double> x, y, z;
    // Zero or more is written as given, even against the arrays: 5 with three x values stores
    // "nVertices" 5 beside arrays of 3.
    int32_t declaredVertices = -1; // -1: the array length
    // Only the count is stored, not where each part starts.
    int32_t parts = 1;             // "nParts" of the header
};

struct H5Asset {
    int32_t type = 0;
    // Number of the asset's first object in the file-wide naming. Ranges of different assets must
    // not overlap, because a dataset name can be created only once.
    int32_t first = 0;
    // Bounds in the file's x, y, z order; they are not computed from the objects, so an unset axis
    // stays 0.
    double min[3] = {};
    double max[3] = {};
    std::vector<H5Object> objects;
};

// The variable-length datasets ("SHPHandleInfo" and the vertex arrays) are made with the given
// dataset creation list (their storage layout).
inline bool WriteShapeH5(const std::string& path, const std::vector<H5Asset>& assets,
                         bool bigEndian = false, bool handlesOnly = false,
                         hid_t lists = H5P_DEFAULT) {
    const hid_t i32 = bigEndian ? H5T_STD_I32BE : H5T_STD_I32LE;
    const hid_t f64 = bigEndian ? H5T_IEEE_F64BE : H5T_IEEE_F64LE;
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) return false;

    // Asset records, packed: three integers and six doubles.
    const hid_t handleFile = H5Tcreate(H5T_COMPOUND, 60);
    // The memory type is packed like the file type because the records are assembled byte by byte;
    // a plain struct would usually pad the first double from offset 12 to 16.
    const hid_t handleMemory = H5Tcreate(H5T_COMPOUND, 60);
    const char* names[9] = {"nShapeType", "nEntities", "nFirst", "dfXMin", "dfYMin",
                            "dfZMin",     "dfXMax",    "dfYMax", "dfZMax"};
    for (int i = 0; i < 9; ++i) {
        // Field 2 lies at 8, field 3 at 12 and field 8 at 12 + 5 * 8 = 52, which ends at 60.
        const size_t offset = i < 3 ? size_t(i) * 4 : 12 + size_t(i - 3) * 8;
        H5Tinsert(handleFile, names[i], offset, i < 3 ? i32 : f64);
        H5Tinsert(handleMemory, names[i], offset, i < 3 ? H5T_NATIVE_INT32 : H5T_NATIVE_DOUBLE);
    }
    std::vector<unsigned char> packed(assets.size() * 60);
    for (size_t a = 0; a < assets.size(); ++a) {
        unsigned char* p = packed.data() + a * 60;
        const int32_t ints[3] = {assets[a].type, int32_t(assets[a].objects.size()),
                                 assets[a].first};
        std::memcpy(p, ints, 12);
        std::memcpy(p + 12, assets[a].min, 24);
        std::memcpy(p + 36, assets[a].max, 24);
    }
    const hid_t listFile = H5Tvlen_create(handleFile);
    const hid_t listMemory = H5Tvlen_create(handleMemory);
    const hsize_t one = 1;
    hid_t space = H5Screate_simple(1, &one, nullptr);
    hid_t dataset =
            H5Dcreate2(file, "SHPHandleInfo", listFile, space, H5P_DEFAULT, lists, H5P_DEFAULT);
    // The list only points into the packed buffer, which must therefore outlive the write.
    hvl_t list{assets.size(), packed.data()};
    H5Dwrite(dataset, listMemory, H5S_ALL, H5S_ALL, H5P_DEFAULT, &list);
    H5Dclose(dataset);
    H5Sclose(space);

    if (!handlesOnly) {
        const hid_t headerFile = H5Tcreate(H5T_COMPOUND, 88);
        const hid_t headerMemory = H5Tcreate(H5T_COMPOUND, 88);
        const char* headerNames[14] = {"nSHPType",       "nShapeId",
                                       "nParts",         "nVertices",
                                       "dfXMin",         "dfYMin",
                                       "dfZMin",         "dfMMin",
                                       "dfXMax",         "dfYMax",
                                       "dfZMax",         "dfMMax",
                                       "bMeasureIsUsed", "bFastModeReadObject"};
        // Four integers fill bytes 0 to 15, eight doubles 16 to 79 and two integers 80 to 87.
        const size_t offsets[14] = {0, 4, 8, 12, 16, 24, 32, 40, 48, 56, 64, 72, 80, 84};
        for (int i = 0; i < 14; ++i) {
            const bool integer = i < 4 || i >= 12;
            H5Tinsert(headerFile, headerNames[i], offsets[i], integer ? i32 : f64);
            H5Tinsert(headerMemory, headerNames[i], offsets[i],
                      integer ? H5T_NATIVE_INT32 : H5T_NATIVE_DOUBLE);
        }
        const hid_t vlenFile = H5Tvlen_create(f64);
        const hid_t vlenMemory = H5Tvlen_create(H5T_NATIVE_DOUBLE);
        for (const H5Asset& asset : assets) {
            for (size_t o = 0; o < asset.objects.size(); ++o) {
                const H5Object& object = asset.objects[o];
                // With first = 2, the object at position 1 becomes "#3" and its vertices "#3V".
                const std::string name = "#" + std::to_string(asset.first + int32_t(o));
                // Only the first 16 bytes are filled below, so the object's bounds and both flags
                // stay zero.
                unsigned char header[88] = {};
                const int32_t n = object.declaredVertices >= 0 ? object.declaredVertices
                                                               : int32_t(object.x.size());
                // The shape id restarts at 0 in each asset, unlike the dataset number.
                const int32_t ints[4] = {object.type, int32_t(o), object.parts, n};
                std::memcpy(header, ints, 16);
                space = H5Screate_simple(1, &one, nullptr);
                dataset = H5Dcreate2(file, name.c_str(), headerFile, space, H5P_DEFAULT,
                                     H5P_DEFAULT, H5P_DEFAULT);
                H5Dwrite(dataset, headerMemory, H5S_ALL, H5S_ALL, H5P_DEFAULT, header);
                H5Dclose(dataset);
                H5Sclose(space);

                std::vector<double> m(object.x.size(), 0.0);
                // The cast is needed because hvl_t holds a non-const pointer; writing only reads
                // through it.
                hvl_t arrays[4] = {{object.x.size(), const_cast<double*>(object.x.data())},
                                   {object.y.size(), const_cast<double*>(object.y.data())},
                                   {object.z.size(), const_cast<double*>(object.z.data())},
                                   {m.size(), m.data()}};
                const hsize_t four = 4;
                space = H5Screate_simple(1, &four, nullptr);
                dataset = H5Dcreate2(file, (name + "V").c_str(), vlenFile, space, H5P_DEFAULT,
                                     lists, H5P_DEFAULT);
                H5Dwrite(dataset, vlenMemory, H5S_ALL, H5S_ALL, H5P_DEFAULT, arrays);
                H5Dclose(dataset);
                H5Sclose(space);
            }
        }
        H5Tclose(vlenFile);
        H5Tclose(vlenMemory);
        H5Tclose(headerFile);
        H5Tclose(headerMemory);
    }
    // The predefined number types are not closed, only those created here.
    H5Tclose(listFile);
    H5Tclose(listMemory);
    H5Tclose(handleFile);
    H5Tclose(handleMemory);
    return H5Fclose(file) >= 0;
}

} // namespace TarnTest
