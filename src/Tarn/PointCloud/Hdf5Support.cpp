/*
 * Wraps HDF5 calls so that problems with a file or attribute come back as plain failure values.
 * The two size estimates start from the real size of the file, which gives a limit to hold a
 * declared extent against.
 */
#include "Tarn/PointCloud/Hdf5Support.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Format/Hdf5FileCheck.h"

#include <hdf5.h>

namespace Tarn::Hdf5 {

// The handler in force is saved and put back on destruction, so nested instances must end in
// reverse order, as scopes do.
QuietErrors::QuietErrors() {
    H5Eget_auto2(H5E_DEFAULT, &mFunction, &mData);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

QuietErrors::~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, mFunction, mData); }

void noteLibrary(const char* who) {
    // The initialiser of the static runs once per process, even with several threads calling, so
    // only the first caller's name is logged.
    static const bool noted = [who] {
        unsigned major = 0, minor = 0, release = 0;
        H5open();
        H5get_libversion(&major, &minor, &release);
        Logger::Instance().Log(LogLevel::Debug, "{} -> HDF5 library {}.{}.{}", who, major, minor,
                               release);
        return true;
    }();
    (void)noted;
}

hid_t openReadOnly(const std::string& path) {
    // A damaged file may crash or hang the library: it is tried in a child process first.
    if (!Format::Hdf5FileCheck::check(path)) return H5I_INVALID_HID;
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_fclose_degree(access, H5F_CLOSE_STRONG);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, access);
    H5Pclose(access);
    return file;
}

unsigned long long elementsInFile(hid_t file, hid_t fileType) {
    hsize_t size = 0;
    const std::size_t element = H5Tget_size(fileType);
    // A failed type query gives size 0, which must not reach the division. A file of 8000 bytes
    // with 4-byte elements gives 2000.
    if (H5Fget_filesize(file, &size) < 0 || element == 0) return 0;
    return size / element;
}

unsigned long long elementsDatasetCanHold(hid_t file, hid_t dataset, hid_t fileType) {
    const unsigned long long stored = elementsInFile(file, fileType);
    Handle creation(H5Dget_create_plist(dataset), H5Pclose);
    const int filters = creation ? H5Pget_nfilters(creation.id) : 0;
    constexpr unsigned long long kDeflateMostExpansion = 1032;
    // If 2000 elements fit unfiltered, a filtered dataset may hold up to 2,064,000. When the
    // filter count cannot be read, the stricter unfiltered limit applies.
    return filters > 0 ? stored * kDeflateMostExpansion : stored;
}

bool readAttribute(hid_t object, const char* name, hid_t native, H5T_class_t expected,
                   long long count, void* out) {
    if (H5Aexists(object, name) <= 0) return false;
    Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    if (!attribute) return false;
    Handle type(H5Aget_type(attribute.id), H5Tclose);
    Handle space(H5Aget_space(attribute.id), H5Sclose);
    const H5T_class_t cls = H5Tget_class(type.id);
    const bool numeric = cls == H5T_INTEGER || cls == H5T_FLOAT;
    // Integers also pass when floats are expected, since H5Aread converts them to the native type.
    if (!numeric || (expected == H5T_INTEGER && cls != H5T_INTEGER) ||
        H5Sget_simple_extent_npoints(space.id) != count) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "Hdf5::readAttribute() -> attribute \"{}\" has an unexpected type or size", name);
        return false;
    }
    return H5Aread(attribute.id, native, out) >= 0;
}

} // namespace Tarn::Hdf5
