#include "Platform/App/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace platform;

namespace {
struct Sender : Object {};
}  // namespace

// A post reaches the observers of its name only, in the order added, with its object and user info.
TEST(NotificationCenter, Post_ObserversOfName_CalledInOrderWithPayload) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto sender = std::make_shared<Sender>();
    center.addObserverForName("A", [&](const Notification& n) {
        calls.push_back("first " + n.userInfo.textOr("Flow"));
        EXPECT_EQ(n.object, sender);
        EXPECT_EQ(n.name, "A");
    });
    center.addObserverForName("B", [&](const Notification&) { calls.push_back("other name"); });
    center.addObserverForName("A", [&](const Notification&) { calls.push_back("second"); });
    center.postNotificationName("A", sender, Dictionary{{"Flow", "step"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first step", "second"}));
}

// Delivery happens on the posting thread, before the post returns.
TEST(NotificationCenter, Post_FromOtherThread_DeliveredOnThatThread) {
    NotificationCenter center;
    std::thread::id seen;
    center.addObserverForName("N", [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.postNotificationName("N");
        EXPECT_EQ(seen, poster);
    });
    t.join();
    EXPECT_EQ(seen, poster);
}

// A removed observer is not called again; unknown tokens are ignored.
TEST(NotificationCenter, RemoveObserver_ThenPost_NotCalled) {
    NotificationCenter center;
    int calls = 0;
    auto token = center.addObserverForName("N", [&](const Notification&) { ++calls; });
    EXPECT_NE(token, 0u);
    center.postNotificationName("N");
    center.removeObserver(token);
    center.removeObserver(token);
    center.removeObserver(12345);
    center.postNotificationName("N");
    EXPECT_EQ(calls, 1);
}

// An observer may remove itself or a later observer during a post; additions wait for the next post.
TEST(NotificationCenter, Post_ObserversChangeDuringDelivery_SafeAndConsistent) {
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationToken self = 0, later = 0;
    self = center.addObserverForName("N", [&](const Notification&) {
        calls.push_back("self");
        center.removeObserver(self);
        center.removeObserver(later);
        center.addObserverForName("N", [&](const Notification&) { calls.push_back("added"); });
    });
    center.addObserverForName("N", [&](const Notification&) { calls.push_back("middle"); });
    later = center.addObserverForName("N", [&](const Notification&) { calls.push_back("later"); });
    center.postNotificationName("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "middle"}));
    calls.clear();
    center.postNotificationName("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"middle", "added"}));
}

// Removal waits until another thread has left the observer's callback.
TEST(NotificationCenter, RemoveObserver_WhileRunningElsewhere_WaitsForCallback) {
    NotificationCenter center;
    std::atomic<bool> entered{false}, finished{false};
    auto token = center.addObserverForName("N", [&](const Notification&) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        finished = true;
    });
    std::thread poster([&] { center.postNotificationName("N"); });
    while (!entered) std::this_thread::yield();
    center.removeObserver(token);
    EXPECT_TRUE(finished);
    poster.join();
}

// Posting, adding and removing from many threads at once keeps every count right.
TEST(NotificationCenter, ManyThreads_PostAddRemove_CountsConsistent) {
    NotificationCenter center;
    std::atomic<int> stable{0};
    center.addObserverForName("N", [&](const Notification&) { ++stable; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) center.postNotificationName("N");
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto token = center.addObserverForName("N", [](const Notification&) {});
                center.removeObserver(token);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(stable, 2000);
}

// The default center is one object for the whole process.
TEST(NotificationCenter, DefaultCenter_TwoCalls_SameCenter) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
