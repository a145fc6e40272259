#pragma once

#include <tuple>

namespace Tarn::VisualFSM {

/// The one input pin of every state (the 16-bit pattern 0x8001).
constexpr int kInputPin = -32767;

/**
 * The two ends of a transition: the state it leaves with the output pin it leaves from, and the
 * state it enters with that state's input pin. Output pins count 0, 1, 2, ...
 */
struct Link {
    int prevState = -1;
    int fromPin = -1;
    int nextState = -1;
    int toPin = -1;

    /// Both states set, an output pin and an input pin: only such links are drawn and stored.
    bool complete() const {
        return prevState != -1 && nextState != -1 && fromPin >= 0 && toPin < 0;
    }

    friend bool operator==(const Link&, const Link&) = default;
};

/// The order of a machine's link map: previous state, next state, from pin, to pin.
struct LinkMapLess {
    bool operator()(const Link& a, const Link& b) const {
        return std::tie(a.prevState, a.nextState, a.fromPin, a.toPin) <
               std::tie(b.prevState, b.nextState, b.fromPin, b.toPin);
    }
};

/// The order of a state's link set: previous state, from pin, next state, to pin.
struct LinkPinLess {
    bool operator()(const Link& a, const Link& b) const {
        return std::tie(a.prevState, a.fromPin, a.nextState, a.toPin) <
               std::tie(b.prevState, b.fromPin, b.nextState, b.toPin);
    }
};

} // namespace Tarn::VisualFSM
