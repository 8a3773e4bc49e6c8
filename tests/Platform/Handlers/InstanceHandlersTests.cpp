// Per-instance handlers: keys, which attachment runs, detaching, weakly held
// creators and a handler that detaches itself while it runs.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Platform/Handlers/InstanceHandlers.h"

namespace {

using platform::Array;
using platform::InstanceHandlers;
using platform::Object;
using platform::Value;

struct Target : Object {
    InstanceHandlers handlers;
};
struct Creator {
    std::vector<std::string> heard;
};

// Each attachment gets a fresh upper-case UUID key; the handler gets its object and the arguments.
TEST(InstanceHandlersTest, Attach_TwoHandlers_FreshKeysObjectFirst) {
    Target target;
    Object* seen = nullptr;
    Array got;
    const auto k1 = target.handlers.attach("onBTConnected:", [&](Object& self, const Array& args) {
        seen = &self;
        got = args;
    });
    const auto k2 = target.handlers.attach("onBTDisconnected", [](Object&, const Array&) {});
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(k1, uuid)) << k1;
    EXPECT_NE(k1, k2);
    EXPECT_TRUE(target.handlers.answers("onBTConnected:"));
    EXPECT_FALSE(target.handlers.answers("onBTScanTimeout"));
    EXPECT_EQ(target.handlers.names(), (std::vector<std::string>{"onBTConnected:", "onBTDisconnected"}));
    EXPECT_TRUE(target.handlers.invoke("onBTConnected:", target, {Value(1u), Value()}));
    EXPECT_EQ(seen, &target);
    EXPECT_EQ(got, (Array{Value(1u), Value()}));
    EXPECT_FALSE(target.handlers.invoke("onBTScanTimeout", target, {}));
    EXPECT_EQ(target.handlers.attach("x", nullptr), "");
}

// The latest attachment for a name runs; detaching it lets the earlier one run again.
TEST(InstanceHandlersTest, AttachTwice_SameName_LatestRunsUntilDetached) {
    Target target;
    std::string ran;
    target.handlers.attach("onError:errorMessage:", [&](Object&, const Array&) { ran += "first "; });
    const auto second =
        target.handlers.attach("onError:errorMessage:", [&](Object&, const Array&) { ran += "second "; });
    target.handlers.invoke("onError:errorMessage:", target, {});
    target.handlers.detach(second);
    target.handlers.detach("no such key");
    target.handlers.invoke("onError:errorMessage:", target, {});
    EXPECT_EQ(ran, "second first ");
}

// A creator held weakly: the handler runs while it lives and is skipped once it is gone.
TEST(InstanceHandlersTest, AttachWeak_CreatorGone_HandlerSkipped) {
    Target target;
    auto creator = std::make_shared<Creator>();
    std::weak_ptr<Creator> watch = creator;
    target.handlers.attachWeak<Creator>("onBTScanTimeout", creator,
                                        [](Creator& c, Object&, const Array&) { c.heard.push_back("timeout"); });
    EXPECT_TRUE(target.handlers.invoke("onBTScanTimeout", target, {}));
    EXPECT_EQ(creator->heard.size(), 1u);
    creator.reset();
    EXPECT_TRUE(watch.expired());  // the handler did not keep it
    EXPECT_TRUE(target.handlers.invoke("onBTScanTimeout", target, {}));
}

// A handler that detaches itself (and attaches another) while it runs completes; the new one runs next time.
TEST(InstanceHandlersTest, Invoke_HandlerDetachesItself_CompletesSafely) {
    Target target;
    std::string key;
    std::string ran;
    key = target.handlers.attach("onBTDisconnected", [&](Object& self, const Array&) {
        auto& t = static_cast<Target&>(self);
        t.handlers.detach(key);
        t.handlers.attach("onBTDisconnected", [&](Object&, const Array&) { ran += "new "; });
        ran += "old ";
    });
    target.handlers.invoke("onBTDisconnected", target, {});
    target.handlers.invoke("onBTDisconnected", target, {});
    EXPECT_EQ(ran, "old new ");
}

}  // namespace
