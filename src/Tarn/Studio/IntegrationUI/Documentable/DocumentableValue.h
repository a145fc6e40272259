#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * The value cell of the documentable formats: one of bool, int32, float, float2-4, double,
 * double2-3, a 4x4 double matrix, a string or a list of cells, kept in a 56-byte inline area
 * (the matrix on the heap). A cell owns what it holds; a list owns its element cells.
 */
class alignas(64) DocumentableValue {
public:
    using List = std::vector<std::unique_ptr<DocumentableValue>>;
    using Mat4d = std::array<double, 16>;

    DocumentableValue() { std::memset(mStorage, 0, sizeof(mStorage)); }
    ~DocumentableValue() { reset(); }
    DocumentableValue(const DocumentableValue&) = delete;
    DocumentableValue& operator=(const DocumentableValue&) = delete;

    /// The held T, or null when the cell holds another type.
    template <typename T> T* get() {
        if (*mType != typeid(T)) {
            return nullptr;
        }
        if constexpr (std::is_same_v<T, Mat4d>) {
            return *reinterpret_cast<Mat4d**>(mStorage);
        } else {
            return std::launder(reinterpret_cast<T*>(mStorage));
        }
    }
    template <typename T> const T* get() const {
        return const_cast<DocumentableValue*>(this)->get<T>();
    }

    /// Makes the cell hold T (reset first when it held another type: a zeroed or empty T), copies
    /// source in when given; the held T. A list is kept when the cell already holds one.
    template <typename T> T* emplace(const T* source = nullptr) {
        static_assert(sizeof(T) <= kStorage || std::is_same_v<T, Mat4d>);
        if (*mType != typeid(T)) {
            reset();
            if constexpr (std::is_same_v<T, Mat4d>) {
                *reinterpret_cast<Mat4d**>(mStorage) = new Mat4d{};
            } else {
                new (mStorage) T{};
            }
            mType = &typeid(T);
        }
        T* held = get<T>();
        if constexpr (!std::is_same_v<T, List>) {
            if (source != nullptr) {
                *held = *source;
            }
        }
        return held;
    }
    List* emplaceList() { return emplace<List>(); }

    /// Destroys what the cell holds and makes it empty.
    void reset();
    /// A new cell holding a deep copy.
    std::unique_ptr<DocumentableValue> clone() const;
    /// Whether the cell holds nothing.
    bool empty() const { return *mType == typeid(void); }
    const std::type_info& type() const { return *mType; }

private:
    static constexpr std::size_t kStorage = 56;
    alignas(8) unsigned char mStorage[kStorage];
    const std::type_info* mType = &typeid(void);
};

} // namespace Tarn::Studio::IntegrationUI
