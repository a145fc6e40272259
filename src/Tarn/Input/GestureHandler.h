#pragma once

#include "Tarn/Input/Gesture.h"
#include "Tarn/Input/InputReceiver.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Scene/ReceiverList.h"

#include <vector>

namespace Tarn {

class GestureReceiver;
class GestureRecognizer;

/**
 * A screen's gesture recognition. Once per frame the screen feeds it the window's input
 * snapshot: while the screen has focus the handler keeps the previous and the current snapshot,
 * feeds its recognizers in the order they were added and collects the gestures they publish.
 * The screen then offers these gestures to its gesture lock, pick handler, manipulator and the
 * receivers registered here. A recognizer that claims the pointers is fed alone until no
 * pointer is left. Main thread; recognizers and receivers may be added from any thread.
 */
class GestureHandler : public InputReceiver {
public:
    GestureHandler() = default;
    /// Deletes the recognizers.
    ~GestureHandler() override;

    GestureHandler(const GestureHandler&) = delete;
    GestureHandler& operator=(const GestureHandler&) = delete;

    /// The frame's feed; false (after a reset) when the handler's screen is not focused.
    bool onInput(InputHandler& handler, const InputSnapshot& snapshot, float dt) override;
    /// Forgets the frame's gestures, both snapshots and every recognizer's state in flight.
    void reset();

    /// Offers this frame's gestures that are not consumed to one receiver; true when any call
    /// returned true.
    bool dispatchTo(InputHandler& handler, GestureReceiver& receiver);
    /// dispatchTo for every registered receiver, in registration order.
    bool dispatchToReceivers(InputHandler& handler);

    /// Takes ownership of a recognizer.
    void addRecognizer(GestureRecognizer* recognizer) { mRecognizers.add(recognizer); }
    /// Registers a receiver (not owned).
    void addReceiver(GestureReceiver* receiver) { mReceivers.add(receiver); }

    std::vector<Gesture>& getGestures() noexcept { return mGestures; }
    const InputSnapshot& getPreviousSnapshot() const noexcept { return mPrevious; }
    const InputSnapshot& getCurrentSnapshot() const noexcept { return mCurrent; }
    GestureRecognizer* getActiveRecognizer() const noexcept { return mActive; }
    std::vector<GestureRecognizer*> getRecognizers() const { return mRecognizers.items(); }

private:
    InputSnapshot mPrevious;
    InputSnapshot mCurrent;
    std::vector<Gesture> mGestures;
    ReceiverList<GestureRecognizer> mRecognizers; // owned
    ReceiverList<GestureReceiver> mReceivers;
    GestureRecognizer* mActive = nullptr;
    std::vector<GestureRecognizer*> mRecognizerCopy; // reused per dispatch
};

} // namespace Tarn
