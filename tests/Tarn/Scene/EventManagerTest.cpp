/*
 * These tests drive an EventManager through the cycle its users follow: register handlers, post
 * events, call dispatch(). Registrations and removals are only queued until a dispatch applies
 * them, which is why most tests dispatch once before they post or check. The tests log deliveries
 * through capturing handlers and compare them, or look at the handler table and the event pool
 * directly. Two tests post from four threads while one thread dispatches, and the last checks the
 * two-sided DoubleBuffer on its own.
 */
#include "Tarn/Scene/EventManager.h"

#include "Tarn/Core/DoubleBuffer.h"
#include "Tarn/Scene/Parcel.h"

#include <math/vec3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace Tarn;
using filament::math::double3;

namespace {

// One delivery: which handler saw which event.
struct Call {
    std::string handler;
    std::uint16_t type;
    std::uint16_t order;
    bool operator==(const Call&) const = default;
};

class EventManagerTest : public ::testing::Test {
protected:
    // Registers a handler that logs its deliveries under the given name and returns the handler's
    // id, the second member of addHandler's result. The id is there at once, but the handler takes
    // part only from the next dispatch.
    std::uint32_t add(const std::string& name, std::int32_t priority, void* subject,
                      std::uint16_t type, bool oneShot = false) {
        // The name is captured by value because the handler outlives this call, while the log is
        // reached through the fixture.
        auto* handler = EventHandler::create(
                [this, name](void*, Event* e) {
                    calls.push_back({name, e->type, e->order});
                },
                oneShot);
        return events.addHandler(handler, priority, subject, type).second;
    }

    // Reduces the log to handler names, for tests where only the order of the callers matters.
    std::vector<std::string> callers() const {
        std::vector<std::string> names;
        for (const Call& call : calls) {
            names.push_back(call.handler);
        }
        return names;
    }

    EventManager events;
    std::vector<Call> calls;
    // Subjects are told apart by address alone, so plain ints will do and their values don't
    // matter.
    int subjectA = 0;
    int subjectB = 0;
};

} // namespace

TEST_F(EventManagerTest, HandlersRunByPriorityThenByRegistration) {
    add("five", 5, nullptr, 1);
    add("ten", 10, nullptr, 1);
    add("ten-later", 10, nullptr, 1);
    add("minus", -3, nullptr, 1);
    events.dispatch();
    events.post(1, nullptr, nullptr, 0);
    events.dispatch();
    // Higher priorities run first, negative ones last, and the two handlers of priority 10 keep
    // the order in which they were registered.
    EXPECT_EQ(callers(), (std::vector<std::string>{"ten", "ten-later", "five", "minus"}));
}

TEST_F(EventManagerTest, EventsGoByTypeThenOrderAndEachHandlerTakesTheWholeRun) {
    for (std::uint16_t type : {1, 2, 3}) {
        add("A" + std::to_string(type), 1, nullptr, type);
    }
    add("B2", 0, nullptr, 2);
    events.dispatch();
    // The posting order is scrambled on purpose: types 3, 2, 1, 2 must come out as 1, 2, 2, 3, and
    // within type 2 the higher order 7 goes before 1.
    events.post(3, nullptr, nullptr, 0);
    events.post(2, nullptr, nullptr, 1);
    events.post(1, nullptr, nullptr, 0);
    events.post(2, nullptr, nullptr, 7);
    events.post(9, nullptr, nullptr, 0); // no handler: skipped
    events.dispatch();
    // A2 has priority 1 and B2 priority 0, so A2 receives both events of type 2 before B2 receives
    // either. Delivery goes handler by handler within a type, not event by event.
    EXPECT_EQ(calls, (std::vector<Call>{{"A1", 1, 0},
                                        {"A2", 2, 7},
                                        {"A2", 2, 1},
                                        {"B2", 2, 7},
                                        {"B2", 2, 1},
                                        {"A3", 3, 0}}));
}

// The match is not symmetric. An event without a subject reaches each handler of its type, but a
// handler registered without a subject is no wildcard: "any" gets nothing when the event names
// subjectA or subjectB.
TEST_F(EventManagerTest, SubjectsSelectTheirHandlers) {
    add("any", 0, nullptr, 4);
    add("a", 0, &subjectA, 4);
    add("b", 0, &subjectB, 4);
    events.dispatch();

    const struct {
        void* subject;
        std::vector<std::string> expected;
    } cases[] = {
            {nullptr, {"any", "a", "b"}}, // no subject: every handler of the type
            {&subjectA, {"a"}},
            {&subjectB, {"b"}},
    };
    for (const auto& c : cases) {
        // Each case is compared with its own delivery only.
        calls.clear();
        events.post(4, nullptr, c.subject, 0);
        events.dispatch();
        EXPECT_EQ(callers(), c.expected);
    }
}

TEST_F(EventManagerTest, OneShotHandlerTakesEveryMatchOfItsFirstDeliveryThenGoes) {
    // The last argument makes the handler one-shot. Two events waiting in the same dispatch both
    // reach it, so the log holds 2 calls, and the event posted afterwards finds no handler.
    add("once", 0, nullptr, 6, true);
    events.dispatch();
    events.post(6, nullptr, nullptr, 0);
    events.post(6, nullptr, nullptr, 1);
    events.dispatch();
    EXPECT_EQ(calls.size(), 2u);
    events.post(6, nullptr, nullptr, 0);
    events.dispatch();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(events.getHandlerTable().size(), 0u);
}

TEST_F(EventManagerTest, ChangesMadeDuringADeliveryWaitForTheNextOne) {
    bool added = false;
    auto* handler = EventHandler::create([&](void*, Event* e) {
        calls.push_back({"outer", e->type, e->order});
        // Without this guard the event of order 99 would register and post again in its turn, and
        // the expected log would never settle.
        if (!added) {
            added = true;
            add("late", 0, nullptr, 8);
            events.post(8, nullptr, nullptr, 99);
        }
    });
    events.addHandler(handler, 10, nullptr, 8);
    events.dispatch();
    events.post(8, nullptr, nullptr, 1);
    events.dispatch();
    // The event posted from inside the handler isn't delivered in the dispatch that is still
    // running, nor does "late" see the event of order 1.
    EXPECT_EQ(calls, (std::vector<Call>{{"outer", 8, 1}}));
    events.dispatch();
    // The next dispatch links "late" and delivers order 99 to both handlers, with "outer" first
    // because of its priority 10 against 0.
    EXPECT_EQ(calls, (std::vector<Call>{{"outer", 8, 1}, {"outer", 8, 99}, {"late", 8, 99}}));
}

TEST_F(EventManagerTest, RemovalsByIdSubjectAndTypeRelinkTheChains) {
    // Holding a reference lets the checks see the table as each dispatch leaves it.
    EventHandlerTable& table = events.getHandlerTable();
    const std::uint32_t first = add("first", 9, &subjectA, 2);
    const std::uint32_t second = add("second", 5, &subjectA, 2);
    add("other", 1, &subjectB, 2);
    add("type3", 1, &subjectA, 3);
    events.dispatch();
    // "first" heads both chains with priority 9, ahead of 5 and 1 in type 2 and ahead of the other
    // handlers of subjectA.
    EXPECT_EQ(table.firstOfType(2), first);
    EXPECT_EQ(table.firstOfSubject(&subjectA), first);

    events.removeHandler(first);
    events.removeHandler(first); // twice: the second is ignored
    events.removeHandler(1000);  // out of range: ignored
    events.dispatch();
    EXPECT_EQ(table.firstOfType(2), second);
    EXPECT_EQ(table.firstOfSubject(&subjectA), second);

    events.removeHandlersOfSubject(&subjectA);
    events.dispatch();
    // Id 0 means that a chain is empty, so no handler may ever be given it.
    EXPECT_EQ(table.firstOfSubject(&subjectA), 0u);
    EXPECT_EQ(table.firstOfType(3), 0u); // its only handler went with the subject
    // "other" belongs to subjectB and so stays in the chain of type 2.
    EXPECT_NE(table.firstOfType(2), 0u);

    events.removeHandlersOfType(2);
    events.dispatch();
    EXPECT_EQ(table.firstOfType(2), 0u);
    EXPECT_EQ(table.size(), 0u);

    // Freed ids are reused, the last freed first.
    const std::uint32_t reused = add("again", 0, nullptr, 2);
    EXPECT_NE(reused, 0u);
    // Four handlers were registered before, so a recycled id lies between 1 and 4.
    EXPECT_LE(reused, 4u);
}

TEST_F(EventManagerTest, RemovalsSpareHandlersRegisteredAfterThem) {
    // An object ends and a new one at the same address registers before the next dispatch:
    // the old object's removal must not take the new handler. The same for types and ids.
    add("old", 0, &subjectA, 2);
    const std::uint32_t oldId = add("old-id", 0, &subjectB, 4);
    add("old-type", 0, nullptr, 3);
    events.dispatch();
    events.removeHandlersOfSubject(&subjectA);
    events.removeHandlersOfType(3);
    events.removeHandler(oldId);
    events.dispatch(); // the old handlers go; their ids are free again
    // Nothing registered matches these three removals any more. They stay queued while the new
    // handlers are added, and the next dispatch has to apply them only to handlers older than the
    // removal.
    events.removeHandlersOfSubject(&subjectA);
    events.removeHandlersOfType(3);
    events.removeHandler(oldId);
    // The new handlers take the freed ids: a stale id removal meets one of them.
    EXPECT_LE(add("new", 0, &subjectA, 2), 3u);
    EXPECT_LE(add("new-id", 0, &subjectB, 4), 3u);
    EXPECT_LE(add("new-type", 0, nullptr, 3), 3u);
    events.post(2, nullptr, &subjectA, 0);
    events.post(3, nullptr, nullptr, 0);
    events.post(4, nullptr, &subjectB, 0);
    events.dispatch();
    // A second dispatch would expose a removal that was left over and struck late, or an event
    // delivered twice.
    events.dispatch();
    // The names follow the event types 2, 3 and 4, not the order of registration or posting.
    EXPECT_EQ(callers(), (std::vector<std::string>{"new", "new-type", "new-id"}));
    EXPECT_EQ(events.getHandlerTable().size(), 3u);
}

TEST_F(EventManagerTest, EventsAreFreedOneDispatchAfterTheirDelivery) {
    TemplateBlockPool<Event>& pool = EventManager::EventPool::Get();
    // No handler is registered for type 5, yet the event passes through the same stages as one
    // that is handled.
    Event* event = events.post(5, this, &subjectA, 3);
    EXPECT_TRUE(pool.isLive(event));
    events.dispatch(); // delivered
    EXPECT_TRUE(pool.isLive(event));
    // The record may still be read between the dispatch that delivers it and the next one. After
    // that the pointer must not be followed.
    EXPECT_EQ(event->type, 5u);
    EXPECT_EQ(event->sender, this);
    events.dispatch(); // freed
    EXPECT_FALSE(pool.isLive(event));

    // A fresh record is blank.
    Event* fresh = pool.acquire();
    EXPECT_EQ(fresh->flags, 0u);
    EXPECT_EQ(fresh->sender, nullptr);
    EXPECT_EQ(fresh->subject, nullptr);
    EXPECT_EQ(fresh->type, 0u);
    EXPECT_TRUE(std::all_of(fresh->payload, fresh->payload + Event::PAYLOAD_SIZE,
                            [](unsigned char b) { return b == 0; }));
    // This record was taken from the pool directly and not posted, so no dispatch would return it.
    pool.release(fresh);
}

TEST_F(EventManagerTest, ParcelsLiveInTheEventAndEndWithIt) {
    struct Probe : Parcel {
        // The counter is held by reference because it has to be read after the parcel is gone.
        explicit Probe(int& destroyed) : destroyed(destroyed) {}
        ~Probe() override { ++destroyed; }
        int& destroyed;
    };
    int destroyed = 0;
    Event* event = events.post(12, nullptr, nullptr, 0);
    event->attachParcel<Probe>(destroyed);
    // An event holds one parcel at a time: attaching another ends the one before, which brings the
    // count to 1.
    event->attachParcel<Probe>(destroyed); // the first parcel is destroyed first
    EXPECT_EQ(destroyed, 1);

    Event* vector = events.post(12, nullptr, nullptr, 0);
    vector->attachParcel<ParcelTemplate<double3>>(double3{1.5, -2.0, 3.25});
    int data = 0;
    Event* pointer = events.post(12, nullptr, nullptr, 0);
    pointer->setData(&data);

    std::vector<double3> received;
    std::vector<void*> pointers;
    events.addHandler(EventHandler::create([&](void*, Event* e) {
                          const Parcel* parcel = e->getParcel();
                          // All three events reach this handler and one carries no parcel, so both
                          // null and the kind are checked before the cast to double3.
                          if (parcel && parcel->getKind() == 16) {
                              received.push_back(*static_cast<const double3*>(parcel->getData()));
                          }
                          pointers.push_back(e->getData());
                      }),
                      0, nullptr, 12);
    events.dispatch(); // links the handler; the events were posted before: delivered now
    EXPECT_EQ(received, (std::vector<double3>{{1.5, -2.0, 3.25}}));
    // The three events share type and order, so their sequence is not relied on; it is enough that
    // the pointer turns up exactly once.
    EXPECT_EQ(std::count(pointers.begin(), pointers.end(), &data), 1);
    events.dispatch(); // the events return to the pool: parcels are destroyed
    // One destruction came from the replacement above, the second from the event's return to the
    // pool.
    EXPECT_EQ(destroyed, 2);
}

TEST_F(EventManagerTest, FunctionHandlersReleaseTheirCapturesWhenRemoved) {
    auto token = std::make_shared<int>(0);
    const std::uint32_t id =
            events.addHandler(EventHandler::create([token](void*, Event*) { ++*token; }), 0,
                              nullptr, 3)
                    .second;
    // One reference is the local token, the other the copy inside the handler, which is held even
    // before the handler is linked.
    EXPECT_EQ(token.use_count(), 2);
    events.dispatch();
    events.post(3, nullptr, nullptr, 0);
    events.dispatch();
    EXPECT_EQ(*token, 1);
    events.removeHandler(id);
    events.dispatch();
    // The removal alone frees nothing; the dispatch that applies it destroys the handler and its
    // captured copy.
    EXPECT_EQ(token.use_count(), 1);

    // Pending and linked handlers are released with the manager.
    {
        EventManager other;
        other.addHandler(EventHandler::create([token](void*, Event*) {}), 0, nullptr, 1);
        other.dispatch();
        other.addHandler(EventHandler::create([token](void*, Event*) {}), 0, nullptr, 1);
        // The token itself, the linked handler and the pending one make three.
        EXPECT_EQ(token.use_count(), 3);
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(EventManagerTest, ACaptureEndingWithItsHandlerMayRegisterHandlers) {
    // The capture's destructor runs when the handler record returns to the pool.
    struct Registers {
        EventManager* events = nullptr;
        ~Registers() {
            events->addHandler(EventHandler::create([](void*, Event*) {}), 0, nullptr, 6);
        }
    };
    auto capture = std::make_shared<Registers>();
    capture->events = &events;
    const std::uint32_t id =
            events.addHandler(EventHandler::create([capture](void*, Event*) {}), 0, nullptr, 5)
                    .second;
    // Leaves the handler as the last owner. Otherwise the destructor would run at the end of the
    // test and not inside the dispatch.
    capture.reset();
    events.dispatch();
    events.removeHandler(id);
    events.dispatch(); // releases the record; the destructor registers a new handler
    // Links the handler that the destructor registered while the previous dispatch was under way.
    events.dispatch();
    EXPECT_EQ(events.getHandlerTable().size(), 1u);
    EXPECT_NE(events.getHandlerTable().firstOfType(6), 0u);
}

TEST_F(EventManagerTest, EventsPostedFromFourThreadsAreAllDeliveredInOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500; // far more than one pool block
    std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uintptr_t>> seen;
    for (std::uint16_t type : {100, 101, 102}) {
        events.addHandler(EventHandler::create([&](void*, Event* e) {
                              seen.emplace_back(e->type, e->order,
                                                reinterpret_cast<std::uintptr_t>(e->sender));
                          }),
                          0, nullptr, type);
    }
    events.dispatch();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Gives each post its own number from 1 to 2000, carried as the sender: thread 3
                // at i = 499 yields 3 * 500 + 499 + 1 = 2000. Adding 1 keeps the first sender from
                // being null.
                auto* sender = reinterpret_cast<void*>(std::uintptr_t(t * kPerThread + i + 1));
                events.post(std::uint16_t(100 + i % 3), sender, nullptr, std::uint16_t(i % 17));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Counted after the joins, when no thread can still be posting.
    EXPECT_EQ(events.getPendingCount(), std::size_t(kThreads * kPerThread));
    events.dispatch();

    // Stops the test on a wrong count, since front() and back() below need a non-empty vector.
    ASSERT_EQ(seen.size(), std::size_t(kThreads * kPerThread));
    // Types must rise and orders fall within a type. Events equal in both may come in any
    // sequence, as the threads interleave freely.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) {
            return std::get<0>(a) < std::get<0>(b);
        }
        return std::get<1>(a) > std::get<1>(b);
    }));
    std::vector<std::uintptr_t> senders;
    for (const auto& entry : seen) {
        senders.push_back(std::get<2>(entry));
    }
    std::sort(senders.begin(), senders.end());
    // With 2000 entries, no duplicates, a least value of 1 and a greatest of 2000, each number
    // must occur exactly once.
    EXPECT_EQ(std::adjacent_find(senders.begin(), senders.end()), senders.end());
    EXPECT_EQ(senders.front(), 1u);
    EXPECT_EQ(senders.back(), std::uintptr_t(kThreads * kPerThread));
}

TEST_F(EventManagerTest, PostsRacingTheDispatchesAreDeliveredExactlyOnce) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<int> deliveries(kThreads * kPerThread, 0);
    events.addHandler(EventHandler::create([&](void*, Event* e) {
                          // The sender is the slot's index plus one. The plain increment needs no
                          // lock because handlers run inside dispatch(), which only the main
                          // thread calls.
                          ++deliveries[reinterpret_cast<std::uintptr_t>(e->sender) - 1];
                      }),
                      0, nullptr, 7);
    events.dispatch();

    std::atomic<int> running = kThreads;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &running] {
            for (int i = 0; i < kPerThread; ++i) {
                events.post(7, reinterpret_cast<void*>(std::uintptr_t(t * kPerThread + i + 1)),
                            nullptr, 0);
            }
            // Comes after the thread's last post, so once the loop below sees zero, all events
            // have been posted.
            --running;
        });
    }
    // The main thread keeps switching the lists while the posters write.
    while (running > 0) {
        events.dispatch();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Collects what was posted after the loop's last dispatch had switched the lists.
    events.dispatch();
    // A lost event would leave its slot at 0 and a repeated one would raise it to 2, so all 8000
    // slots must hold exactly 1.
    EXPECT_EQ(std::count(deliveries.begin(), deliveries.end(), 1), kThreads * kPerThread);
}

TEST(DoubleBuffer, WritersFillOneSideWhileTheConsumerWorksOnTheOther) {
    DoubleBuffer<int, const void*> buffer;
    auto write = [&](int value) {
        // Writers hold the buffer's mutex for as long as they use the write side, since a swap
        // changes which side that is.
        std::lock_guard<std::mutex> lock(buffer.mutex());
        buffer.writeBuffer().first.push_back(value);
    };
    write(1);
    write(2);
    auto& batch = buffer.swap();
    write(3); // lands on the other side
    EXPECT_EQ(batch.first, (std::vector<int>{1, 2}));
    // The consumer empties its side before the next swap hands it back to the writers.
    batch.first.clear();
    auto& next = buffer.swap();
    EXPECT_EQ(next.first, (std::vector<int>{3}));
    EXPECT_NE(&batch, &next);
}
