// SQLite tables of WKB geometry: the table is named after the file's stem, "input" here (the
// seeds' tables are renamed so by scripts/fuzz).

#include "FuzzSupport.h"

#include "Tarn/Format/ShapeObjectIteratorSQLITE.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Format::ShapeObjectIteratorSQLITE reader(
            TarnFuzz::WriteInput(data, size, "input.sqlite"));
    for (int i = 0; i < reader.objectCount() && i < 4096; ++i) {
        if (auto* object = reader.readObject(i)) reader.releaseObject(object);
    }
    return 0;
}
