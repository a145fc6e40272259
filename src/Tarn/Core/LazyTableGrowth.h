#pragma once

#include <cstddef>

#include <tsl/robin_growth_policy.h>

namespace Tarn {

/**
 * Growth of a robin hash table that takes no memory until its first entry: an empty table has
 * no buckets, its first growth makes `First` and each later one doubles. A table of this growth
 * grows through the same bucket counts as one made with `First` buckets, so what it holds comes
 * out in the same order, but the many that stay empty (the edge and joint sets of most route
 * nodes) cost nothing.
 */
template <std::size_t First> class LazyTableGrowth {
public:
    explicit LazyTableGrowth(std::size_t& buckets) : mPolicy(buckets) {}
    std::size_t bucket_for_hash(std::size_t hash) const noexcept {
        return mPolicy.bucket_for_hash(hash);
    }
    std::size_t next_bucket_count() const {
        const std::size_t next = mPolicy.next_bucket_count();
        return next < First ? First : next;
    }
    std::size_t max_bucket_count() const { return mPolicy.max_bucket_count(); }
    void clear() noexcept { mPolicy.clear(); }

private:
    tsl::rh::power_of_two_growth_policy<2> mPolicy;
};

} // namespace Tarn
