/*
 * A resource destroyed while tracked first has its loader untrack it.
 */
#include "Tarn/Resource.h"

namespace Tarn {

Resource::~Resource() {
    if (mLoader) mLoader->untrack(this);
}

} // namespace Tarn
