/*
 * Keeps loaders' loading sets free of pointers to deleted resources.
 */
#include "Tarn/Resource/Resource.h"

namespace Tarn {

Resource::~Resource() {
    if (mOwner) mOwner->untrack(this);
}

} // namespace Tarn
