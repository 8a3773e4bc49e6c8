#include "Platform/Network/Fake/FakeReachability.h"
#include "Platform/Network/Reachability.h"

#include <gtest/gtest.h>

using namespace platform;

// The loopback name resolves locally and has a route; an empty name has none.
TEST(HostReachability, FlagsForHostName_LoopbackAndEmpty_ReachableOnlyForLoopback) {
    HostReachability real;
    EXPECT_TRUE(real.flagsForHostName("localhost").reachable);
    EXPECT_FALSE(real.flagsForHostName("localhost").connectionRequired);
    EXPECT_FALSE(real.flagsForHostName("").reachable);
}

// A fake set as current answers its knobs and records the names asked.
TEST(Reachability, SetCurrent_Fake_AnswersKnobsUntilReset) {
    auto fake = std::make_shared<FakeReachability>();
    fake->setFlags("a.example", {true, true});
    Reachability::setCurrent(fake);
    EXPECT_TRUE(Reachability::current()->flagsForHostName("a.example").connectionRequired);
    EXPECT_FALSE(Reachability::current()->flagsForHostName("b.example").reachable);
    EXPECT_EQ(fake->askedHostNames(), (std::vector<std::string>{"a.example", "b.example"}));
    Reachability::setCurrent(nullptr);
    EXPECT_NE(dynamic_cast<HostReachability*>(Reachability::current().get()), nullptr);
}
