#pragma once

namespace Tarn {

/**
 * Something built once per engine context and shared by every user in it: the context keeps
 * one per key in its shared-data registry (Context::getSharedData). A user looks its key up,
 * builds and stores the entry on the first request, and gets the stored one back afterwards.
 * The registry owns its entries and deletes them when the context ends, while the context's
 * fonts and engine still exist.
 */
class SharedData {
public:
    SharedData() = default;
    SharedData(const SharedData&) = delete;
    SharedData& operator=(const SharedData&) = delete;
    virtual ~SharedData();
};

} // namespace Tarn
