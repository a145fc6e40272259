#include "Tarn/Scene/Base.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Tween/TweenManager.h"

namespace Tarn {

Base::Base(Context& context, std::uint8_t typeId) : mContext(&context), mTypeId(typeId) {
    context.registerObject(this);
}

Base::~Base() {
    // Handlers and tweens of this object must not be called once it is gone: both managers
    // drop them at their next phase, which reads these lists.
    if (EventManager* events = mContext->getEventManager()) {
        events->notifyDestroyed(this);
    }
    if (TweenManager* tweens = mContext->getTweenManager()) {
        tweens->notifyDestroyed(this);
    }
    mContext->unregisterObject(this);
}

void Base::destroy() { mContext->destroy(this); }

} // namespace Tarn
