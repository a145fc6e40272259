#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace Tarn {

/**
 * A hash table that is made with its first entry: until then it is one null pointer, where the
 * table itself (a robin map or set) takes 80 bytes even while it is empty. For the many tables
 * that stay empty (the edge and joint sets of most route nodes). Reads of a table not yet made
 * answer as an empty table does; `clear` keeps the table it made, as the table's own does, so
 * that what is inserted afterwards comes out in the same order as before. A table made here
 * takes `MaxLoadPercent` as its maximum load factor (0: the table's own).
 */
template <class Table, int MaxLoadPercent = 0> class LazyTable {
public:
    using key_type = typename Table::key_type;
    using value_type = typename Table::value_type;
    using size_type = typename Table::size_type;
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;

    LazyTable() = default;
    LazyTable(const LazyTable& other) : mTable(Copy(other)) {}
    LazyTable(LazyTable&&) noexcept = default;
    LazyTable& operator=(const LazyTable& other) {
        if (this != &other) mTable = Copy(other);
        return *this;
    }
    LazyTable& operator=(LazyTable&&) noexcept = default;

    bool empty() const { return mTable == nullptr || mTable->empty(); }
    size_type size() const { return mTable != nullptr ? mTable->size() : 0; }
    size_type bucket_count() const { return mTable != nullptr ? mTable->bucket_count() : 0; }
    float max_load_factor() const { return Read().max_load_factor(); }
    void max_load_factor(float factor) { Made().max_load_factor(factor); }
    void reserve(size_type count) {
        if (count > 0 || mTable != nullptr) Made().reserve(count);
    }
    void clear() noexcept {
        if (mTable != nullptr) mTable->clear();
    }

    iterator begin() { return mTable != nullptr ? mTable->begin() : EmptyTable().begin(); }
    iterator end() { return mTable != nullptr ? mTable->end() : EmptyTable().end(); }
    const_iterator begin() const { return Read().begin(); }
    const_iterator end() const { return Read().end(); }
    const_iterator cbegin() const { return Read().cbegin(); }
    const_iterator cend() const { return Read().cend(); }

    template <class K> iterator find(const K& key) {
        return mTable != nullptr ? mTable->find(key) : EmptyTable().end();
    }
    template <class K> const_iterator find(const K& key) const { return Read().find(key); }
    template <class K> bool contains(const K& key) const { return Read().contains(key); }
    template <class K> size_type count(const K& key) const { return Read().count(key); }
    template <class K> decltype(auto) at(const K& key) { return Made().at(key); }
    template <class K> decltype(auto) at(const K& key) const { return Read().at(key); }
    template <class K> decltype(auto) operator[](K&& key) { return Made()[std::forward<K>(key)]; }

    decltype(auto) insert(const value_type& value) { return Made().insert(value); }
    decltype(auto) insert(value_type&& value) { return Made().insert(std::move(value)); }
    template <class... Args> decltype(auto) insert(Args&&... args) {
        return Made().insert(std::forward<Args>(args)...);
    }
    template <class... Args> decltype(auto) emplace(Args&&... args) {
        return Made().emplace(std::forward<Args>(args)...);
    }
    template <class... Args> decltype(auto) try_emplace(Args&&... args) {
        return Made().try_emplace(std::forward<Args>(args)...);
    }
    iterator erase(iterator position) { return mTable->erase(position); }
    iterator erase(const_iterator position) { return mTable->erase(position); }
    size_type erase(const key_type& key) { return mTable != nullptr ? mTable->erase(key) : 0; }

    friend bool operator==(const LazyTable& a, const LazyTable& b) { return a.Read() == b.Read(); }

private:
    static std::unique_ptr<Table> Copy(const LazyTable& other) {
        return other.mTable != nullptr ? std::make_unique<Table>(*other.mTable) : nullptr;
    }
    /// Never written: iterators of a table not yet made point into it.
    static Table& EmptyTable() {
        static Table empty = [] {
            Table table;
            if constexpr (MaxLoadPercent > 0) table.max_load_factor(MaxLoadPercent / 100.0f);
            return table;
        }();
        return empty;
    }
    const Table& Read() const { return mTable != nullptr ? *mTable : EmptyTable(); }
    Table& Made() {
        if (mTable == nullptr) {
            mTable = std::make_unique<Table>();
            if constexpr (MaxLoadPercent > 0) mTable->max_load_factor(MaxLoadPercent / 100.0f);
        }
        return *mTable;
    }

    std::unique_ptr<Table> mTable;
};

} // namespace Tarn
