/*
 * Turns a run of record-writer calls into nodes of an ordered JSON tree. A value call asks place()
 * for a slot and fills it; beginObject() and beginArray() also push their slot on mOpen, so later
 * values land inside it until the matching end call pops it. Begin and end calls must therefore
 * pair up, and inside an object the name is set before the value it belongs to.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/TreeRecordWriter.h"

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI::Json {

using OrderedValue = nlohmann::ordered_json;

TreeRecordWriter::TreeRecordWriter(OrderedValue& target) : mTarget(target), mAppend(false) {}

TreeRecordWriter::TreeRecordWriter(OrderedValue& array, Elements) : mTarget(array), mAppend(true) {
    if (!mTarget.is_array()) {
        mTarget = OrderedValue::array();
    }
}

TreeRecordWriter::~TreeRecordWriter() = default;

OrderedValue& TreeRecordWriter::place() {
    if (mOpen.empty()) {
        if (!mAppend) {
            return mTarget;
        }
        mTarget.push_back(nullptr);
        return mTarget.back();
    }
    // The pointers in mOpen stay good because only the innermost container gains elements, so the
    // storage that holds an open container does not move.
    OrderedValue& container = *mOpen.back();
    if (container.is_array()) {
        container.push_back(nullptr);
        return container.back();
    }
    // An ordered object is a plain sequence of pairs, so the search walks it in order; writing a,
    // b and then a again with key() leaves a in front, with the second value.
    auto& members = container.get_ref<OrderedValue::object_t&>();
    for (auto& member : members) {
        if (member.first != mKey) {
            continue;
        }
        if (!mKeepHeld) {
            member.second = nullptr;
            return member.second;
        }
        // The caller goes on to write the unwanted value, perhaps as a whole object, so it needs a
        // real slot outside the tree.
        if (!mDropped) {
            mDropped = std::make_unique<OrderedValue>();
        }
        *mDropped = nullptr;
        return *mDropped;
    }
    members.emplace_back(mKey, nullptr);
    return members.back().second;
}

void TreeRecordWriter::key(std::string_view name) {
    mKey.assign(name.data(), name.size());
    mKeepHeld = false;
}

void TreeRecordWriter::keyIfAbsent(std::string_view name) {
    mKey.assign(name.data(), name.size());
    mKeepHeld = true;
}

void TreeRecordWriter::beginObject() {
    const bool target = mOpen.empty() && !mAppend;
    OrderedValue& value = place();
    // The target keeps the members it holds; everything else is new.
    if (!target || !value.is_object()) {
        value = OrderedValue::object();
        // Room for the keys of a record, so that adding them moves no member.
        value.get_ref<OrderedValue::object_t&>().reserve(16);
    }
    mOpen.push_back(&value);
}

void TreeRecordWriter::endObject() { mOpen.pop_back(); }

void TreeRecordWriter::beginArray() {
    OrderedValue& value = place();
    value = OrderedValue::array();
    mOpen.push_back(&value);
}

void TreeRecordWriter::endArray() { mOpen.pop_back(); }

void TreeRecordWriter::null() { place() = nullptr; }

void TreeRecordWriter::boolean(bool on) { place() = on; }

void TreeRecordWriter::integer(std::int64_t number) { place() = number; }

void TreeRecordWriter::unsignedInteger(std::uint64_t number) { place() = number; }

void TreeRecordWriter::number(double number) { place() = number; }

void TreeRecordWriter::text(std::string_view text) { place() = std::string(text); }

void TreeRecordWriter::tree(const OrderedValue& value) { place() = value; }

} // namespace Tarn::Studio::IntegrationUI::Json
