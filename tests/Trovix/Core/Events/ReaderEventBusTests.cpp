// The reader event bus: subscriber management, delivery over a snapshot of
// the subscribers, the delivered form of arguments, which listener answers
// which callback, and what the facade never forwards.
#include <gtest/gtest.h>

#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVDeviceControllerDelegate.h"
#include "Trovix/Core/Events/TVXDEROVDeviceErrorDelegate.h"
#include "Trovix/Core/Events/TVXDEROVReaderConnectionEventDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionCompletionEventDelegate.h"
#include "Trovix/Core/Events/TVXDEROVTransactionNotificationEventDelegate.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using trovix::DEROVDeviceEventDispatch;
using trovix::TVXDEROVEventListener;
using Op = trovix::ZAZezovaControllerDelegate::Operation;

// Holds one bus and a log that the recording listeners share, so the order of tags in the log is
// the order of delivery.
class ReaderEventBusTest : public ::testing::Test {
protected:
    // A listener of class L whose handler for `op` records "<tag> <n args>".
    template <class L>
    std::shared_ptr<L> recording(Op op, const std::string& tag) {
        auto l = std::make_shared<L>();
        // The handler captures the fixture, not the listener, so a listener never keeps itself
        // alive through its own handler.
        l->attachHandler(op, [this, tag](TVXDEROVEventListener&, const Array& args) {
            heard.push_back(tag);
            // Only the arguments of the latest delivery are kept; the tags accumulate.
            lastArgs = args;
        });
        return l;
    }
    std::shared_ptr<DEROVDeviceEventDispatch> bus = std::make_shared<DEROVDeviceEventDispatch>();
    std::vector<std::string> heard;
    Array lastArgs;
};

// A handler removing its own listener and the next one: both hear this callback, neither the next.
TEST_F(ReaderEventBusTest, Fire_HandlerRemovesListeners_SnapshotStillDelivered) {
    auto a = recording<trovix::TVXDEROVReaderConnectionEventDelegate>(Op::onBTDisconnected, "a");
    auto b = recording<trovix::TVXDEROVReaderConnectionEventDelegate>(Op::onBTDisconnected, "b");
    // Weak pointers, because the handler below is stored inside listener a. A shared pointer to a
    // in there would be a cycle, and the expiry check would fail.
    std::weak_ptr<TVXDEROVEventListener> watchA = a;
    std::weak_ptr<TVXDEROVEventListener> weakB = b;
    // Attaching again for the same operation replaces the handler set by recording, which is why
    // "a" is heard once and not twice.
    a->attachHandler(Op::onBTDisconnected, [this, watchA, weakB](TVXDEROVEventListener&, const Array&) {
        heard.push_back("a");
        // Both listeners leave the live list while the delivery is still running. The locks
        // succeed because the listeners are still held at this point.
        bus->removeSubscribers({watchA.lock(), weakB.lock()});
    });
    bus->addSubscribers({a, b});
    a.reset();  // only the bus holds them now
    b.reset();
    bus->onBTDisconnected();
    // Handler a ran first and had already removed b, yet b was heard, so the delivery does not
    // read the live list.
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(watchA.expired());  // released once the delivery was over
    bus->onBTDisconnected();
    // The second callback found no subscribers, so the log still holds the two entries of the
    // first.
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(bus->getSubscribers().empty());
}

// A listener subscribed by a handler hears only the callbacks after the one under delivery.
TEST_F(ReaderEventBusTest, Fire_HandlerAddsListener_HearsFromNextCallback) {
    // Given its handler now but not subscribed, so it can be heard only after the other listener's
    // handler adds it.
    auto late = recording<trovix::TVXDEROVReaderConnectionEventDelegate>(Op::onBTScanStopped, "late");
    auto first = std::make_shared<trovix::TVXDEROVReaderConnectionEventDelegate>();
    first->attachHandler(Op::onBTScanStopped, [&](TVXDEROVEventListener&, const Array&) {
        heard.push_back("first");
        bus->addSubscriber(late);
    });
    bus->addSubscriber(first);
    bus->onBTScanStopped();
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    // The snapshot now holds first and late. The handler adds late once more during this round,
    // which gives no extra delivery.
    bus->onBTScanStopped();
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "first", "late"}));
}

// Subscribing twice delivers once; removing a mixed list removes the subscribed ones and keeps the order.
TEST_F(ReaderEventBusTest, Subscribers_DuplicatesAndMixedRemoval_OrderKept) {
    auto a = recording<trovix::TVXDEROVDeviceErrorDelegate>(Op::onBatteryLow_, "a");
    auto b = recording<trovix::TVXDEROVDeviceErrorDelegate>(Op::onBatteryLow_, "b");
    auto c = recording<trovix::TVXDEROVDeviceErrorDelegate>(Op::onBatteryLow_, "c");
    auto never = std::make_shared<trovix::TVXDEROVDeviceErrorDelegate>();
    bus->addSubscriber(a);
    // After a, this list brings b, a known a, c and a null pointer. The repeat and the null are
    // dropped, and a keeps its earlier place: a, b, c.
    bus->addSubscribers({b, a, c, nullptr});
    bus->onBatteryLow(trovix::ZAZezovaBatteryStatus{});
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c"}));
    // A listener that was never subscribed does not stop the removal of b beside it.
    bus->removeSubscribers({never, b});
    bus->removeSubscriber(never);
    EXPECT_EQ(bus->getSubscribers(), (DEROVDeviceEventDispatch::Listeners{a, c}));
    // When a list is set with a repeat, the first occurrence decides the place: c, a, c becomes c,
    // a.
    bus->setSubscribers({c, a, c});
    EXPECT_EQ(bus->subscribers(), (DEROVDeviceEventDispatch::Listeners{c, a}));
}

// Delivered forms: enumerations as unsigned numbers (0 stays a number), flags as bools, ints as signed, nil in place.
TEST_F(ReaderEventBusTest, Fire_ArgumentKinds_DeliveredForm) {
    auto any = std::make_shared<trovix::TVXDEROVDeviceControllerDelegate>();
    std::vector<Array> got;
    // One listener with six handlers, each storing a copy of its arguments. The index in got
    // therefore follows the order of the calls below, from the battery callback at 0 to the
    // account selection at 5.
    for (Op op : {Op::onBatteryLow_, Op::onReturnPowerOnIccResult_ksn_atr_atrLength_, Op::onRequestPrintData_isReprint_,
                  Op::onReturnControlLEDResult_errorMessage_, Op::onBTConnected_,
                  Op::onReturnAccountSelectionResult_selectedAccountType_})
        any->attachHandler(op, [&](TVXDEROVEventListener&, const Array& args) { got.push_back(args); });
    bus->addSubscriber(any);
    bus->onBatteryLow(static_cast<trovix::ZAZezovaBatteryStatus>(0));
    bus->onReturnPowerOnIccResult(true, "", "3B6E00", 3);
    bus->onRequestPrintData(2, true);
    bus->onReturnControlLEDResult(false, std::nullopt);
    // A missing device still takes its place: the array has one null element and is not empty.
    bus->onBTConnected(nullptr);
    // Puts both number forms in one call. The enumeration 1 must arrive unsigned, while the plain
    // int -1 must keep its sign.
    bus->onReturnAccountSelectionResult(static_cast<trovix::ZAZezovaAccountSelectionResult>(1), -1);
    // Fatal, since the indexes below would run past the end if a callback had not arrived.
    ASSERT_EQ(got.size(), 6u);
    ASSERT_EQ(got[0].size(), 1u);
    // The kind is checked apart from the value, because a handler that reads an enumeration asks
    // for an unsigned number.
    EXPECT_EQ(got[0][0].type(), platform::ValueType::Unsigned);
    EXPECT_EQ(got[0][0].toUnsigned(), 0u);
    EXPECT_EQ(got[1], (Array{Value(true), Value(""), Value("3B6E00"), Value(3)}));
    EXPECT_EQ(got[1][3].type(), platform::ValueType::Signed);
    EXPECT_EQ(got[2], (Array{Value(2), Value(true)}));
    EXPECT_EQ(got[2][1].type(), platform::ValueType::Bool);
    EXPECT_EQ(got[3], (Array{Value(false), Value()}));
    EXPECT_EQ(got[4], (Array{Value()}));
    EXPECT_EQ(got[5], (Array{Value(1u), Value(-1)}));
}

// Each class answers its own row; another callback only where a handler is attached to the instance.
TEST_F(ReaderEventBusTest, Answers_ClassRowsAndAttachedHandlers_OnlyThoseDelivered) {
    auto error = std::make_shared<trovix::TVXDEROVDeviceErrorDelegate>();
    // Same class as error above, but with a handler for a callback outside the class's row.
    // Comparing the two separates what the class answers from what the instance answers.
    auto errorWithTimeout = recording<trovix::TVXDEROVDeviceErrorDelegate>(Op::onBTScanTimeout, "timeout");
    auto connection = std::make_shared<trovix::TVXDEROVReaderConnectionEventDelegate>();
    auto completion = std::make_shared<trovix::TVXDEROVTransactionCompletionEventDelegate>();
    auto notification = std::make_shared<trovix::TVXDEROVTransactionNotificationEventDelegate>();
    auto controller = std::make_shared<trovix::TVXDEROVDeviceControllerDelegate>();
    EXPECT_FALSE(error->answers(Op::onBTScanTimeout));
    EXPECT_TRUE(errorWithTimeout->answers(Op::onBTScanTimeout));
    // The attached handler changes answers for this instance only; classAnswers keeps reporting
    // the class's own row.
    EXPECT_FALSE(errorWithTimeout->classAnswers(Op::onBTScanTimeout));
    EXPECT_TRUE(connection->answers(Op::onBTScanTimeout));
    // Rows may overlap: the completion and notification classes both answer the online process
    // request.
    EXPECT_TRUE(completion->answers(Op::onRequestOnlineProcess_));
    EXPECT_TRUE(notification->answers(Op::onRequestOnlineProcess_));
    EXPECT_FALSE(notification->answers(Op::onReturnTransactionResult_));
    for (const TVXDEROVEventListener* l :
         std::vector<const TVXDEROVEventListener*>{error.get(), connection.get(), completion.get(), notification.get()})
        EXPECT_FALSE(l->answers(Op::onReturnCAPKList_));
    // Of the five classes tried here, only the controller answers the CAPK list without an
    // attached handler.
    EXPECT_TRUE(controller->answers(Op::onReturnCAPKList_));
    EXPECT_FALSE(controller->answers(Op::onReturnRemoveCAPKResult_));
    // Both are error delegates, but only one has a timeout handler, so a single "timeout" shows
    // that the other was passed over.
    bus->addSubscribers({error, errorWithTimeout});
    bus->onBTScanTimeout();
    EXPECT_EQ(heard, (std::vector<std::string>{"timeout"}));
}

// The bus as the facade's delegate: a forwarded callback arrives; the remove-CAPK result reaches no listener.
class ReaderEventBusFacadeTest : public facadetest::FacadeFixture {};
TEST_F(ReaderEventBusFacadeTest, FacadeCallbacks_RemoveCAPKResult_ReachesNoListener) {
    auto bus = std::make_shared<DEROVDeviceEventDispatch>();
    facade->setDelegate(bus);
    // Lets scheduled work finish, so that the delegate is in place before the first dispatch.
    scheduler->runUntilIdle();
    auto any = std::make_shared<trovix::TVXDEROVDeviceControllerDelegate>();
    std::vector<std::string> heard;
    // Handlers are attached for both operations, so silence on the first cannot be put down to a
    // missing handler. Each closure copies op because the loop variable ends with its pass.
    for (Op op : {Op::onReturnRemoveCAPKResult_, Op::onReturnCAPKList_})
        any->attachHandler(op, [&heard, op](TVXDEROVEventListener&, const Array&) {
            heard.emplace_back(trovix::ZAZezovaControllerDelegate::selectorName(op));
        });
    bus->addSubscriber(any);
    // The bus itself declines this operation even though its subscriber has a handler for it.
    EXPECT_FALSE(bus->answers(Op::onReturnRemoveCAPKResult_));
    dispatch({{trovix::kEmvDevice3_Wrapper_BoolStatus1, true}}, "PS_onReturnRemoveCAPKResult:");
    // The counterpart that must get through. It shows that the path from dispatch over facade and
    // bus to the listener works, so the missing first entry means something.
    dispatch({{trovix::kEmvDevice3_Wrapper_ArrayData1, Array{}}}, "PS_onReturnCAPKList:");
    EXPECT_EQ(heard, (std::vector<std::string>{"onReturnCAPKList:"}));
}

}  // namespace
