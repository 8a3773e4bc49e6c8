// The update bus: the stored progress, the delivered form of the nine
// update callbacks, which listener hears which callback, and the subscriber
// rules it shares with the reader event bus.
#include <gtest/gtest.h>

#include <functional>

#include "Trovix/Core/Events/DEROVDeviceOTAEventDispatch.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using trovix::DEROVDeviceOTAEventDispatch;
using trovix::TVXDEROVDeviceOTAControllerDelegate;
using Op = trovix::ZAZezovaOTAControllerDelegate::Operation;

// Holds the bus, the log of tags and the latest arguments. Recording listeners write to both, so a
// test fires a callback on the bus and then reads what was heard.
class ReaderUpdateBusTest : public ::testing::Test {
protected:
    // A listener whose handler for `op` records "<tag>" and the arguments.
    std::shared_ptr<TVXDEROVDeviceOTAControllerDelegate> recording(Op op, const std::string& tag) {
        auto l = std::make_shared<TVXDEROVDeviceOTAControllerDelegate>();
        // The listener stores this handler and calls it with itself and the argument array. It
        // captures the fixture, so listeners must not be fired after the test object is gone.
        l->attachHandler(op, [this, tag](TVXDEROVDeviceOTAControllerDelegate&, const Array& args) {
            heard.push_back(tag);
            // Overwritten at each delivery, so a test has to read it before it fires the next
            // callback.
            lastArgs = args;
        });
        return l;
    }
    std::shared_ptr<DEROVDeviceOTAEventDispatch> bus = std::make_shared<DEROVDeviceOTAEventDispatch>();
    std::vector<std::string> heard;
    Array lastArgs;
};

// 42.5 is stored before the first handler runs and equals the delivered number; a later result callback
// leaves it, and a progress with no listener is still stored.
TEST_F(ReaderUpdateBusTest, Progress_StoredBeforeDelivery_KeptAcrossCallbacks) {
    // Pairs the bus's stored progress with the delivered number, both taken inside the handler.
    std::vector<std::pair<float, double>> seen;
    auto l = std::make_shared<TVXDEROVDeviceOTAControllerDelegate>();
    l->attachHandler(Op::onReturnOTAProgress_, [&](TVXDEROVDeviceOTAControllerDelegate&, const Array& args) {
        // Reading the bus from within the handler is what proves the order: a value stored after
        // delivery would not yet be visible here. The -1 marks an argument that is not a double
        // and would fail the comparison below.
        seen.emplace_back(bus->firmwareUpdateProgress(), args.at(0).ifDouble() ? *args.at(0).ifDouble() : -1);
    });
    bus->addSubscriber(l);
    bus->onReturnOTAProgress(42.5f);
    // One entry is required before seen[0] is read.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 42.5f);
    // The float arrives as a double. 42.5 has an exact binary form in both types, so plain
    // equality works without a tolerance.
    EXPECT_EQ(seen[0].second, 42.5);

    bus->onReturnTargetVersionResult(trovix::ZAZezovaOTAResult_Success, Dictionary{});
    EXPECT_EQ(bus->firmwareUpdateProgress(), 42.5f);

    // Removes the listener, so the next value can reach the bus's store but no handler.
    bus->setSubscribers({});
    bus->onReturnOTAProgress(7.25f);
    EXPECT_EQ(bus->firmwareUpdateProgress(), 7.25f);
}

// Result 0 with no message arrives as the unsigned number 0 and null; missing data and lists as null.
TEST_F(ReaderUpdateBusTest, ResultCallbacks_NilArguments_UnsignedNumberAndNull) {
    bus->addSubscriber(recording(Op::onReturnRemoteFirmwareUpdateResult_responseMessage_, "fw"));
    // The absent message must still fill the second place, which the size check below confirms.
    bus->onReturnRemoteFirmwareUpdateResult(trovix::ZAZezovaOTAResult_Success, std::nullopt);
    ASSERT_EQ(lastArgs.size(), 2u);
    // Checks the pointer first, because the next line dereferences it. A non-null result also
    // shows that the number is held as unsigned.
    ASSERT_NE(lastArgs[0].ifUnsigned(), nullptr);
    EXPECT_EQ(*lastArgs[0].ifUnsigned(), 0u);
    EXPECT_TRUE(lastArgs[1].isNull());

    // The first listener stays subscribed, but it has no handler for the list callback and so
    // cannot overwrite lastArgs.
    bus->addSubscriber(recording(Op::onReturnTargetVersionListResult_list_responseMessage_, "list"));
    // The cast passes a number directly; 12 must come out as 12, while the absent list becomes
    // null between two filled places.
    bus->onReturnTargetVersionListResult(static_cast<trovix::ZAZezovaOTAResult>(12), std::nullopt, "no list");
    ASSERT_EQ(lastArgs.size(), 3u);
    EXPECT_EQ(*lastArgs[0].ifUnsigned(), 12u);
    EXPECT_TRUE(lastArgs[1].isNull());
    EXPECT_EQ(*lastArgs[2].ifText(), "no list");
}

// Added twice: heard once. Removed by an earlier handler: still hears this delivery. Added meanwhile: not.
TEST_F(ReaderUpdateBusTest, Subscribers_TwiceRemovedAddedDuringDelivery_SnapshotRules) {
    auto twice = recording(Op::onReturnSetTargetVersionResult_responseMessage_, "twice");
    auto removed = recording(Op::onReturnSetTargetVersionResult_responseMessage_, "removed");
    auto added = recording(Op::onReturnSetTargetVersionResult_responseMessage_, "added");
    // Replaces the recording handler of the same operation, so this listener still logs one tag
    // for each delivery. The handler changes the live list while the bus is delivering.
    twice->attachHandler(Op::onReturnSetTargetVersionResult_responseMessage_,
                         [&](TVXDEROVDeviceOTAControllerDelegate&, const Array&) {
                             heard.push_back("twice");
                             bus->removeSubscriber(removed);
                             bus->addSubscriber(added);
                         });
    // Offers the same listener twice in one list and once more on its own, so repeats are tested
    // both within a call and across calls.
    bus->addSubscribers({twice, twice, removed});
    bus->addSubscriber(twice);
    EXPECT_EQ(bus->getSubscribers().size(), 2u);
    // The snapshot is twice, removed. While the first handler runs, the live list turns into
    // twice, added, but delivery goes on with the snapshot.
    bus->onReturnSetTargetVersionResult(trovix::ZAZezovaOTAResult_Success, "ok");
    EXPECT_EQ(heard, (std::vector<std::string>{"twice", "removed"}));
    // The changes made during the delivery do take hold: a further callback would go to twice and
    // added.
    EXPECT_EQ(bus->getSubscribers(), (DEROVDeviceOTAEventDispatch::Listeners{twice, added}));
}

// Each of the nine callbacks reaches exactly the listener with its handler, with its arguments.
TEST_F(ReaderUpdateBusTest, EachCallback_NineListeners_OnlyItsHandlerRuns) {
    using B = DEROVDeviceOTAEventDispatch;
    // Its number is 5, as the check at the end expects. Being non-zero, it cannot be mistaken for
    // a default value.
    const auto r = trovix::ZAZezovaOTAResult_Failed;
    // Couples an operation with a call that fires it and the number of arguments that must arrive.
    struct Case {
        Op op;
        // Takes the bus as a parameter, so the rows are bound to no particular bus.
        std::function<void(B&)> fire;
        std::size_t argumentCount;
    };
    const std::vector<Case> cases = {
        {Op::onReturnRemoteKeyInjectionResult_responseMessage_,
         [&](B& b) { b.onReturnRemoteKeyInjectionResult(r, "m"); }, 2},
        {Op::onReturnRemoteFirmwareUpdateResult_responseMessage_,
         [&](B& b) { b.onReturnRemoteFirmwareUpdateResult(r, "m"); }, 2},
        {Op::onReturnRemoteConfigUpdateResult_responseMessage_,
         [&](B& b) { b.onReturnRemoteConfigUpdateResult(r, "m"); }, 2},
        {Op::onReturnLocalFirmwareUpdateResult_responseMessage_,
         [&](B& b) { b.onReturnLocalFirmwareUpdateResult(r, "m"); }, 2},
        {Op::onReturnLocalConfigUpdateResult_responseMessage_, [&](B& b) { b.onReturnLocalConfigUpdateResult(r, "m"); },
         2},
        {Op::onReturnTargetVersionResult_data_,
         [&](B& b) {
             b.onReturnTargetVersionResult(r, Dictionary{{"errorMessage", "m"}});
         },
         2},
        {Op::onReturnSetTargetVersionResult_responseMessage_, [&](B& b) { b.onReturnSetTargetVersionResult(r, "m"); },
         2},
        {Op::onReturnTargetVersionListResult_list_responseMessage_,
         [&](B& b) { b.onReturnTargetVersionListResult(r, Array{Value("1.0")}, "m"); }, 3},
        {Op::onReturnOTAProgress_, [&](B& b) { b.onReturnOTAProgress(3.0f); }, 1},
    };
    // Gives each operation a listener of its own, tagged with the operation's selector name, so a
    // tag in the log tells which handler ran.
    for (std::size_t i = 0; i < cases.size(); ++i)
        bus->addSubscriber(
            recording(cases[i].op, std::string(trovix::ZAZezovaOTAControllerDelegate::selectorName(cases[i].op))));
    for (const auto& c : cases) {
        const std::string name(trovix::ZAZezovaOTAControllerDelegate::selectorName(c.op));
        SCOPED_TRACE(name);
        // Holds for every row because all nine listeners are already subscribed.
        EXPECT_TRUE(bus->answers(c.op));
        // The log grows across rows, so it is emptied before each callback to keep the exact
        // comparison below valid.
        heard.clear();
        c.fire(*bus);
        // Comparing the whole log shows two things at once: the matching handler ran once, and the
        // other eight stayed silent.
        EXPECT_EQ(heard, std::vector<std::string>{name});
        ASSERT_EQ(lastArgs.size(), c.argumentCount);
        // Progress carries a floating-point number as its only argument, not a result number, so
        // the unsigned check is skipped for it.
        if (c.op != Op::onReturnOTAProgress_) {
            EXPECT_EQ(*lastArgs[0].ifUnsigned(), 5u);
        }
    }
}

}  // namespace
