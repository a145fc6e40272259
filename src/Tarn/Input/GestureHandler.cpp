/*
 * Runs the recognizers over a focused screen's input and hands out the gestures they publish.
 * onInput shifts the snapshots, feeds the recognizers and gathers their records in mGestures,
 * which dispatchTo then offers to a receiver, so onInput has to run first in a frame. The list
 * lasts until the next onInput or reset.
 */
#include "Tarn/Input/GestureHandler.h"

#include "Tarn/Input/GestureReceiver.h"
#include "Tarn/Input/GestureRecognizer.h"
#include "Tarn/Core/InputHandler.h"

namespace Tarn {

GestureHandler::~GestureHandler() {
    for (GestureRecognizer* recognizer : mRecognizers.items()) delete recognizer;
}

bool GestureHandler::onInput(InputHandler& handler, const InputSnapshot& snapshot, float dt) {
    if (!(handler.getInputFlags() & InputHandler::INPUT_FOCUSED)) {
        reset();
        return false;
    }
    mGestures.clear();
    mPrevious = mCurrent;
    mCurrent = snapshot;

    bool anyPointer = false;
    for (const auto& p : mCurrent.pointers) anyPointer |= GestureRecognizer::phaseOf(p) != 0;
    // A claim ends once no entry has a phase. An entry in the up phase still counts, so the
    // claiming recognizer gets to see the release.
    if (!anyPointer) mActive = nullptr;

    mRecognizers.copyForDispatch(mRecognizerCopy);
    for (GestureRecognizer* recognizer : mRecognizerCopy) {
        if (!mActive || mActive == recognizer) {
            // The first recognizer to return true takes the claim: those after it are skipped from
            // this frame on, those before it have already been fed.
            if (recognizer->feed(handler, mPrevious, mCurrent, dt) && !mActive) {
                mActive = recognizer;
            }
        }
        // Published and reset requests are honoured for every recognizer, fed or not.
        if (recognizer->getFlags() & GestureRecognizer::FLAG_PUBLISH) {
            // The record is copied out before the reset below blanks it; a recognizer may set both
            // flags in one feed.
            recognizer->clearFlags(GestureRecognizer::FLAG_PUBLISH);
            mGestures.push_back(recognizer->getRecord());
        }
        if (recognizer->getFlags() & GestureRecognizer::FLAG_RESET) recognizer->reset();
    }
    return true;
}

void GestureHandler::reset() {
    mGestures.clear();
    mPrevious.reset();
    mCurrent.reset();
    mRecognizers.copyForDispatch(mRecognizerCopy);
    for (GestureRecognizer* recognizer : mRecognizerCopy) recognizer->reset();
}

bool GestureHandler::dispatchTo(InputHandler& handler, GestureReceiver& receiver) {
    bool any = false;
    // The count is read again at each step: a receiver may publish further gestures.
    for (std::size_t i = 0; i < mGestures.size(); ++i) {
        if (mGestures[i].consumed) continue;
        any |= receiver.onGesture(handler, *this, mGestures[i]);
    }
    return any;
}

bool GestureHandler::dispatchToReceivers(InputHandler& handler) {
    std::vector<GestureReceiver*> receivers;
    mReceivers.copyForDispatch(receivers);
    bool any = false;
    // One receiver sees the whole list before the next, so what it consumes is hidden from those
    // registered later.
    for (GestureReceiver* receiver : receivers) any |= dispatchTo(handler, *receiver);
    return any;
}

} // namespace Tarn
