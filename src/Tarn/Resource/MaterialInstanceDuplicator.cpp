/*
 * Keeps one table from material instance to the list of settings applied to it, so that a copy can
 * be given the same settings by running the list again. record() applies and stores, duplicate()
 * replays the list through record(), so that its copies can be duplicated in turn, and forget()
 * drops an entry.
 */
#include "Tarn/Resource/MaterialInstanceDuplicator.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <unordered_map>
#include <vector>

namespace Tarn {

namespace {

using Records = std::unordered_map<const filament::MaterialInstance*,
                                   std::vector<MaterialInstanceDuplicator::Setting>>;

Records& records() {
    static Records table;
    return table;
}

} // namespace

void MaterialInstanceDuplicator::record(filament::MaterialInstance* instance, Setting setting) {
    if (!instance || !setting) return;
    setting(*instance);
    records()[instance].push_back(std::move(setting));
}

// The table is keyed by address: an entry left behind would be replayed for a later instance
// created at the same address.
void MaterialInstanceDuplicator::forget(const filament::MaterialInstance* instance) {
    if (instance) records().erase(instance);
}

std::size_t
MaterialInstanceDuplicator::getRecordedCount(const filament::MaterialInstance* instance) {
    const auto it = records().find(instance);
    return it == records().end() ? 0 : it->second.size();
}

filament::MaterialInstance*
MaterialInstanceDuplicator::duplicate(const filament::MaterialInstance* source) {
    if (!source) return nullptr;
    filament::MaterialInstance* copy = source->getMaterial()->createInstance(source->getName());
    if (!copy) return nullptr;
    const auto it = records().find(source);
    if (it != records().end()) {
        // Copy first: recording into the table may move the source's list.
        const std::vector<Setting> settings = it->second;
        for (const Setting& setting : settings) record(copy, setting);
    }
    return copy;
}

} // namespace Tarn
