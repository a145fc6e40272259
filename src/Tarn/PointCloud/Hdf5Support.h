#pragma once

#include <H5Epublic.h>
#include <H5Ipublic.h>
#include <H5Tpublic.h>

#include <string>

// Small helpers over the HDF5 C interface shared by the readers of this library (grid files,
// Potree containers). Private to the library: its users do not see HDF5.
namespace Tarn::Hdf5 {

/// HDF5 prints its error stack to standard error by default; the checks of the readers fail on
/// purpose (files that are not HDF5, missing objects), so printing is off while one lives.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    H5E_auto2_t mFunction = nullptr;
    void* mData = nullptr;
};

/// An HDF5 identifier closed with its own close function when the handle goes.
struct Handle {
    hid_t id;
    herr_t (*close)(hid_t);
    Handle(hid_t value, herr_t (*closer)(hid_t)) : id(value), close(closer) {}
    ~Handle() {
        if (id >= 0) close(id);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    explicit operator bool() const { return id >= 0; }
};

/// Initialises the installed library, whatever its version (a version check that does not match
/// would abort the process), and logs its version once under `who`.
void noteLibrary(const char* who);

/// Opens read-only; closing the file closes whatever of it is still open (a damaged file can
/// leave objects behind that would otherwise keep it open). Negative on failure, also when the
/// library crashes or hangs on the file's structure (Format::Hdf5FileCheck).
hid_t openReadOnly(const std::string& path);

/// How many elements of a dataset's file type the whole file could hold. A header may declare
/// any extent, while the readers' datasets are stored without compression: an extent beyond this
/// is not in the file, and nothing is allocated after it.
unsigned long long elementsInFile(hid_t file, hid_t fileType);

/// The same for one dataset that may be stored through filters: a filtered dataset may hold up
/// to the most that deflate expands (1032 times the bytes it is stored in).
unsigned long long elementsDatasetCanHold(hid_t file, hid_t dataset, hid_t fileType);

/**
 * Reads an attribute of `count` values into `out` with the native memory type `native`, after
 * checking that its class is numeric (integer when `expected` is H5T_INTEGER) and that it holds
 * exactly `count` elements; false (values left as they were) otherwise.
 */
bool readAttribute(hid_t object, const char* name, hid_t native, H5T_class_t expected,
                   long long count, void* out);

} // namespace Tarn::Hdf5
