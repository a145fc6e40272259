#include "Tarn/Format/ShapeObjectIteratorSHP.h"

#include <shapefil.h>

#include "Tarn/Core/Logger.h"

namespace Tarn::Format {

namespace {
SHPHandle handleOf(void* handle) { return static_cast<SHPHandle>(handle); }
} // namespace

ShapeObjectIteratorSHP::ShapeObjectIteratorSHP(const std::string& path) {
    SHPHandle handle = SHPOpen(path.c_str(), "rb");
    mHandle = handle;
    if (handle == nullptr) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeFileNode::loadShapeFile() -> failed to open file : {}", path);
        return;
    }
    SHPSetFastModeReadObject(handle, 1);
    SHPGetInfo(handle, &mCount, &mShapeType, mMin, mMax);
}

ShapeObjectIteratorSHP::~ShapeObjectIteratorSHP() {
    if (mHandle != nullptr) SHPClose(handleOf(mHandle));
}

tagSHPObject* ShapeObjectIteratorSHP::readObject(int index) {
    if (mHandle == nullptr || index < 0 || index >= mCount) return nullptr;
    return SHPReadObject(handleOf(mHandle), index);
}

void ShapeObjectIteratorSHP::releaseObject(tagSHPObject* object) {
    if (object != nullptr) SHPDestroyObject(object);
}

} // namespace Tarn::Format
