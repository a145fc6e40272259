/*
 * Counts document edits that bypass the commands, in one set of counters shared by all functions
 * here. Requests only ever grow; a watch remembers their number at its start and compares at its
 * end.
 */
#include "Tarn/Studio/IntegrationUI/Document/DirectEdits.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

struct Counts {
    std::uint64_t edits = 0;
    std::uint64_t requests = 0;
    std::uint64_t watchStart = 0;
    bool watching = false;
};

Counts& Get() {
    static Counts counts;
    return counts;
}

} // namespace

std::uint64_t DirectEditCount() { return Get().edits; }

void NoteDirectEdit() { ++Get().edits; }

void BeginDirectEditWatch() {
    Counts& c = Get();
    c.watching = true;
    c.watchStart = c.requests;
}

void EndDirectEditWatch() {
    Counts& c = Get();
    // Requests going from 10 to 13 during a watch add one edit, not three.
    if (c.watching && c.requests != c.watchStart) ++c.edits;
    c.watching = false;
}

void RestartDirectEditWatch() {
    Counts& c = Get();
    c.watchStart = c.requests;
}

void CountVisitRequest() { ++Get().requests; }

} // namespace Tarn::Studio::IntegrationUI
