#pragma once

#include "Tarn/Format/ShapeObjectIterator.h"

namespace Tarn::Format {

/// The reader of an ESRI shapefile through shapelib: one asset, records read in shapelib's fast
/// mode (each read reuses the handle's record).
class ShapeObjectIteratorSHP final : public ShapeObjectIterator {
public:
    /// Opens the file read-only; when it cannot be opened the reader has no asset (logged).
    explicit ShapeObjectIteratorSHP(const std::string& path);
    ~ShapeObjectIteratorSHP() override;

    bool isOpen() const { return mHandle != nullptr; }

    int assetCount() const override { return mHandle != nullptr ? 1 : 0; }
    int shapeType() const override { return mShapeType; }
    int objectCount() const override { return mCount; }
    const double* boundsMin() const override { return mHandle != nullptr ? mMin : nullptr; }
    const double* boundsMax() const override { return mHandle != nullptr ? mMax : nullptr; }
    tagSHPObject* readObject(int index) override;
    void releaseObject(tagSHPObject* object) override;
    /// The WKT of the ".prj" file beside the shapefile, or empty.
    std::string crsDefinition() const override { return mPrj; }

private:
    void* mHandle =
            nullptr; // shapelib's SHPHandle (an unnamed struct that cannot be declared here), owned
    int mShapeType = 0;
    int mCount = 0;
    double mMin[4] = {};
    double mMax[4] = {};
    std::string mPrj;
};

} // namespace Tarn::Format
