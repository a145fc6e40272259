#pragma once

#include <memory>

#include "Tarn/Format/ShapeObjectIterator.h"

namespace Tarn::Format {

/**
 * The reader of an HDF5 mirror of shapefiles (".h5shp", ".h5"): the dataset "SHPHandleInfo"
 * lists the assets (shape type, object count, number of the first object, bounds); object n is
 * the dataset "#n" (the shape record's header) with its vertices in "#nV" (the X, Y, Z and M
 * arrays as four variable-length double arrays).
 *
 * Every dataset is checked for its type class, size and element count and read into native
 * memory types (members by name), so a file of another byte order or a damaged file gives no
 * record instead of misread memory. Vertex arrays live in eight buffers used in turn: a record's
 * arrays stay valid until eight further arrays were read; `finish` frees them.
 */
class ShapeObjectIteratorHDF final : public ShapeObjectIterator {
public:
    explicit ShapeObjectIteratorHDF(const std::string& path);
    ~ShapeObjectIteratorHDF() override;

    void selectAsset(int asset) override;
    int assetCount() const override;
    int shapeType() const override;
    int objectCount() const override;
    const double* boundsMin() const override;
    const double* boundsMax() const override;
    tagSHPObject* readObject(int index) override;
    void finish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Tarn::Format
