/*
 * Drives the terminal with a recording connector in place of the gateway and a recording listener
 * in place of the host app. A terminal entry posts a numbered event to the controller's queue,
 * run() works the queue off, the connector gives its scripted answer or failure, and the result
 * goes out to the listeners. Tests look at one or more of these stages: the queued events before
 * run(), the calls at the connector, or what the host received. Answers and hooks must therefore
 * be in place before run(), and init must come before any entry that should post.
 */
#include "Nebrik/core-sdk/src/sdk/GatewayTerminalFixture.h"

#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/listener/CoreListener.h"
#include "Nebrik/core-sdk/src/sdk/listener/RestConnectorListener.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

using namespace trovix;
using namespace trovix::test;

namespace {

// Collects the keys into a set so that a comparison ignores their order but still fails on a
// missing or extra key. An event without data gives the empty set; the event itself must not be
// null.
std::set<std::string> keysOf(const std::shared_ptr<GDRLEvent>& event) {
    std::set<std::string> keys;
    if (event->eventData()) {
        for (const auto& key : event->eventData()->keys()) keys.insert(key);
    }
    return keys;
}

// Builds a track sale that passes validation. Without encryptedTrackData the terminal would answer
// with error 7 and the connector would never be called.
std::shared_ptr<CoreSaleTrack> trackSale() {
    auto sale = std::make_shared<CoreSaleTrack>(12.5);
    sale->setEncryptedTrackData(std::string("ABCDEF"));
    sale->setKsn(std::string("FFFF"));
    return sale;
}

// Looks for text anywhere within a line, so prefixes that the logger adds do not matter.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

using Ops = std::vector<std::string>;

// Notes the numbers of the events it is registered for.
class EventSpy : public CoreEventListener {
public:
    // Registered at the controller, so it sees event numbers that the host cannot tell apart, such
    // as 29 and 3, which both end in onSaleResponse.
    void handle(const std::shared_ptr<GDRLEvent>& event) override { seen.push_back(event->requestType()); }
    std::vector<int> seen;
};

}  // namespace

// Before any init the entries have no controller and post nothing.
TEST_F(GatewayTerminalTest, Entries_BeforeInit_PostNothing) {
    terminal->processSale(trackSale());
    terminal->processRefund(std::make_shared<CoreRefund>());
    terminal->retrieveSettings();
    terminal->cancelTransaction();
    run();
    // The controller exists only after init, so there is no queue to post to, and run() has
    // nothing to deliver.
    EXPECT_EQ(terminal->controller(), nullptr);
    EXPECT_TRUE(connector->calls.empty());
    EXPECT_TRUE(host->received.empty());
}

// Every request entry posts its number with its keys.
TEST_F(GatewayTerminalTest, Entries_EachRequest_PostsNumberAndKeys) {
    terminal->init(host);
    // One row per entry: the call to make, then the event number and the exact key set it must
    // leave at the back of the queue.
    struct Case {
        const char* entry;
        std::function<void()> call;
        int number;
        std::set<std::string> keys;
    };
    // Numbers are not unique to an entry. Both refunds post 5 and differ by the key
    // "unreferenced"; the four secure card entries post 2 and carry an "operation" key. The order
    // of rows matters too, because the check of secureCardOperation after the loop depends on
    // which secure card row came last.
    const std::vector<Case> cases = {
        {"processSale", [&] { terminal->processSale(trackSale()); }, 1, {"sale", "coreTerminal"}},
        {"processRefund", [&] { terminal->processRefund(std::make_shared<CoreRefund>(5.0, "order-1")); }, 5,
         {"refund", "coreTerminal"}},
        {"processUnreferencedRefund",
         [&] { terminal->processUnreferencedRefund(std::make_shared<CoreUnreferencedRefund>(5.0, "order-1")); }, 5,
         {"refund", "coreTerminal", "unreferenced"}},
        {"processReversal", [&] { terminal->processReversal(std::make_shared<CoreReversal>()); }, 30,
         {"reversal", "coreTerminal"}},
        {"getTransactions:usingFilter:",
         [&] { terminal->getTransactions(3, std::make_shared<CoreTransactionFilter>()); }, 13,
         {"filter", "page", "coreTerminal"}},
        {"getTransactions", [&] { terminal->getTransactions(); }, 13, {"filter", "page", "coreTerminal"}},
        {"requestSecuredUrl", [&] { terminal->requestSecuredUrl(std::string("app://back")); }, 11,
         {"coreTerminal", "schema"}},
        {"updateTransaction", [&] { terminal->updateTransaction(std::make_shared<CoreUpdate>()); }, 17,
         {"coreUpdate", "coreTerminal"}},
        {"updateSettings", [&] { terminal->updateSettings(std::make_shared<CoreTerminalUpdate>()); }, 18,
         {"updateTerminal", "coreTerminal"}},
        {"retrieveSecureCard", [&] { terminal->retrieveSecureCard(std::string("merchant-7")); }, 2,
         {"merchantReference", "coreTerminal", "operation"}},
        {"registerSecureCard", [&] { terminal->registerSecureCard(std::make_shared<CoreSecureCard>()); }, 2,
         {"coreSecureCard", "coreTerminal", "operation"}},
        {"editSecureCard", [&] { terminal->editSecureCard(std::make_shared<CoreSecureCard>()); }, 2,
         {"coreSecureCard", "coreTerminal", "operation"}},
        {"deleteSecureCard", [&] { terminal->deleteSecureCard(std::make_shared<CoreSecureCard>()); }, 2,
         {"coreSecureCard", "coreTerminal", "operation"}},
        {"retrieveSettings", [&] { terminal->retrieveSettings(); }, 15, {"coreTerminal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The queue is not run inside the loop, so events pile up. Comparing with the size before
        // the call shows that each entry posts exactly one event, whatever the earlier rows left
        // behind.
        const auto before = queued().size();
        c.call();
        auto queue = queued();
        // Has to be an ASSERT: if nothing was posted, queue.back() would be the previous row's
        // event, or undefined on an empty queue.
        ASSERT_EQ(queue.size(), before + 1);
        EXPECT_EQ(queue.back()->requestType(), c.number);
        EXPECT_EQ(keysOf(queue.back()), c.keys);
        if (c.keys.count("coreTerminal")) {
            // The event carries this very terminal, not another instance. valueOr(nullptr) turns a
            // missing or wrongly typed entry into a plain mismatch.
            EXPECT_EQ(queue.back()->eventData()->object<GDRLTerminal>("coreTerminal").valueOr(nullptr), terminal);
        }
    }
    terminal->cancelTransaction();
    // A cancel goes to the front, ahead of all the requests still waiting from the loop, and it
    // carries no data. This is what lets it overtake queued work.
    EXPECT_EQ(queued().front()->requestType(), 23);
    EXPECT_EQ(queued().front()->eventData(), nullptr);
    // deleteSecureCard was the last secure card row, and retrieveSettings after it leaves the
    // operation as it was.
    EXPECT_EQ(terminal->secureCardOperation(), "remove");
}

// A second init leaves only the new listener; the first controller is retired and its runner ends.
TEST_F(GatewayTerminalTest, Init_Second_OnlyNewListenerAndOldControllerRetired) {
    terminal->init(host);
    // Taken before the second init, because terminal->controller() gives the new controller from
    // then on.
    auto first = terminal->controller();
    auto second = std::make_shared<RecordingAPIListener>();
    terminal->init(second);
    EXPECT_TRUE(first->retired());
    EXPECT_EQ(terminal->listenerList().size(), 1u);
    EXPECT_EQ(terminal->listenerApi()->listenerList().front(), second);
    // A plain CoreSale is enough here, as it ends in an error without any scripted gateway answer.
    // That error must reach the second listener and not the host.
    terminal->processSale(std::make_shared<CoreSale>(1.0));
    run();
    // Retired is already true right after the second init, but finished is checked only after
    // run(), which gives the old runner its chance to end.
    EXPECT_TRUE(first->finished());
    EXPECT_TRUE(host->received.empty());
    EXPECT_EQ(second->operations(), (Ops{"onError"}));
}

// init registers the fan-out first for the numbers it shares with the terminal listener.
TEST_F(GatewayTerminalTest, Init_Routing_FanOutBeforeTerminalListener) {
    terminal->init(host);
    auto controller = terminal->controller();
    for (int shared : {3, 10, 19, 20, 31}) {
        SCOPED_TRACE(shared);
        auto listeners = controller->listeners(shared);
        ASSERT_EQ(listeners.size(), 2u);
        // The order decides who hears an event first. With the fan-out in front, it handles each
        // of these five numbers before the terminal's own listener does. The cast only brings both
        // sides to the same pointer type.
        EXPECT_EQ(listeners.front(), std::static_pointer_cast<CoreEventListener>(terminal->listenerApi()));
    }
    // Number 1 is the sale request, which goes to the connector alone.
    EXPECT_EQ(controller->listeners(1).size(), 1u);
    EXPECT_EQ(controller->listeners(1).front(), std::static_pointer_cast<CoreEventListener>(terminal->connector()));
    EXPECT_TRUE(controller->listeners(9).empty());
}

// removeListener keeps a sole listener and removes one of two.
TEST_F(GatewayTerminalTest, RemoveListener_SoleKeptOneOfTwoRemoved) {
    terminal->init(host);
    // Removing the only listener changes nothing, so the terminal still has someone to report to.
    terminal->removeListener(host);
    EXPECT_EQ(terminal->listenerList().size(), 1u);
    auto other = std::make_shared<RecordingAPIListener>();
    terminal->addListener(other);
    terminal->removeListener(host);
    EXPECT_EQ(terminal->listenerList(), (std::vector<std::shared_ptr<CoreAPIListener>>{other}));
    // The terminal and its fan-out each keep a list, and both must shrink together.
    EXPECT_EQ(terminal->listenerApi()->listenerList().size(), 1u);
}

// A listener added from the runner's queue is added on the main queue, after the running event.
TEST_F(GatewayTerminalTest, AddListener_OffMainQueue_AppliedOnMainQueue) {
    terminal->init(host);
    auto other = std::make_shared<RecordingAPIListener>();
    // Starts at 0 so that the expected 1 also proves that the hook ran.
    std::size_t sizeDuringCall = 0;
    // The hook runs inside the connector call, on the runner's queue. Adding from there only
    // schedules the change: the size read straight afterwards is still 1, and it becomes 2 once
    // run() has worked off the main queue.
    connector->duringCall = [&](const RecordingRestConnector::Call&) {
        terminal->addListener(other);
        sizeDuringCall = terminal->listenerList().size();
    };
    terminal->processReversal(std::make_shared<CoreReversal>());
    run();
    EXPECT_EQ(sizeDuringCall, 1u);
    EXPECT_EQ(terminal->listenerList().size(), 2u);
    EXPECT_EQ(terminal->listenerApi()->listenerList().size(), 2u);
}

// Delivery is on the main queue, in order, over a snapshot: a listener removing itself is safe.
TEST_F(GatewayTerminalTest, Delivery_ListenerRemovesItself_SnapshotDelivered) {
    terminal->init(host);
    auto other = std::make_shared<RecordingAPIListener>();
    // The second listener is needed for the removal to work at all, because a sole listener is
    // kept.
    terminal->addListener(other);
    // The host drops out while message 19 is being delivered. The other listener must still get
    // 19, since the delivery goes over a snapshot, and then 20, which the host no longer receives.
    host->onReceive = [&](const RecordingAPIListener::Received&) { terminal->removeListener(host); };
    // The third argument is the number the listeners see, so the checks below expect 19 and 20.
    terminal->sendMessageToQueue(7, "message", 19);
    terminal->sendMessageToQueue(7, "message", 20);
    run();
    EXPECT_EQ(host->received.size(), 1u);
    ASSERT_EQ(other->received.size(), 2u);
    EXPECT_EQ(other->received[0].number, 19);
    EXPECT_EQ(other->received[1].number, 20);
    EXPECT_TRUE(host->allOnMain);
    EXPECT_TRUE(other->allOnMain);
}

// A plain CoreSale has no reader: error 45 and the debug line, no sale event.
TEST_F(GatewayTerminalTest, ProcessSale_PlainSale_DeviceNotConnected) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    CoreLogger::singleton().sdkMode(1);
    terminal->init(host);
    terminal->processSale(std::make_shared<CoreSale>(3.0));
    run();
    // Done before the first ASSERT, which leaves the test at once on failure and would otherwise
    // keep the capture registered for later tests.
    platform::Log::removeDestination(capture);
    ASSERT_EQ(host->operations(), (Ops{"onError"}));
    EXPECT_EQ(host->received[0].number, 45);
    EXPECT_EQ(host->received[0].text, "");
    EXPECT_TRUE(contains(capture->lines(), "processSale: Device is not connected"));
    EXPECT_TRUE(connector->calls.empty());
}

// Validation and absent arguments: each gets an error event and no gateway call.
TEST_F(GatewayTerminalTest, Requests_InvalidOrAbsent_ErrorEventNoGatewayCall) {
    terminal->init(host);
    // The amount is set but no track data, so validation stops this sale and names the missing
    // field. The other four calls pass an absent argument instead.
    auto noTrack = std::make_shared<CoreSaleTrack>(4.0);
    terminal->processSale(noTrack);
    terminal->processSale(nullptr);
    terminal->processRefund(nullptr);
    terminal->getTransactions(1, nullptr);
    terminal->requestSecuredUrl(std::nullopt);
    run();
    EXPECT_TRUE(connector->calls.empty());
    // Five calls give five errors, in the order of the calls. The texts below rely on that order
    // to match each error to its entry.
    ASSERT_EQ(host->operations(), (Ops{"onError", "onError", "onError", "onError", "onError"}));
    EXPECT_EQ(host->received[0].number, 7);
    EXPECT_EQ(host->received[0].text, "Missing field: encryptedTrackData");
    EXPECT_EQ(host->received[1].text, "Missing field: sale");
    EXPECT_EQ(host->received[2].text, "Missing field: refund");
    EXPECT_EQ(host->received[3].text, "Missing field: filter");
    EXPECT_EQ(host->received[4].text, "Missing field: schema");
}

// A keyed sale gives 29, a chip sale 3; both reach onSaleResponse with the gateway's response.
TEST_F(GatewayTerminalTest, ProcessSale_KeyedAndEmv_ReachOnSaleResponse) {
    terminal->init(host);
    auto keyedResponse = std::make_shared<CoreSaleResponse>();
    auto emvResponse = std::make_shared<CoreSaleResponse>();
    // Answers for the same operation are handed out in order, so the keyed sale queued first gets
    // keyedResponse and the chip sale gets emvResponse.
    connector->answer("sendSale", platform::Value(keyedResponse));
    connector->answer("sendSale", platform::Value(emvResponse));
    auto keyed = std::make_shared<CoreSaleKeyed>(10.0);
    keyed->setCardNumber(std::string("4111111111111111"));
    keyed->setExpiryDate(std::string("1230"));
    terminal->processSale(keyed);
    auto emv = std::make_shared<CoreSaleEmv>(11.0);
    terminal->processSale(emv);
    auto spy = std::make_shared<EventSpy>();
    // Adding the spy after the sales are queued is early enough, because nothing is handled until
    // run().
    terminal->controller()->addListener(29, spy);
    terminal->controller()->addListener(3, spy);
    run();
    // Only the spy can show that the two sales took different result numbers, as the host gets
    // onSaleResponse for both.
    EXPECT_EQ(spy->seen, (std::vector<int>{29, 3}));
    EXPECT_EQ(connector->operations(), (Ops{"sendSale", "sendSale"}));
    ASSERT_EQ(host->operations(), (Ops{"onSaleResponse", "onSaleResponse"}));
    EXPECT_EQ(host->received[0].object, keyedResponse);
    EXPECT_EQ(host->received[1].object, emvResponse);
}

// Offline: a manual switch needs settings; a track sale gives 37 with its time and no call, a chip sale 56.
TEST_F(GatewayTerminalTest, Offline_TrackAndEmvSales_OfflineRequestAndRefusal) {
    terminal->init(host);
    // Without settings the switch is refused: it returns false and the mode stays off. After
    // setSettings the same call succeeds.
    EXPECT_FALSE(terminal->setOfflineMode(true));
    EXPECT_FALSE(terminal->getOfflineMode());
    terminal->setSettings(std::make_shared<CoreSettings>());
    EXPECT_TRUE(terminal->setOfflineMode(true));
    EXPECT_TRUE(terminal->getOfflineMode());
    // Kept in a variable because the terminal writes the date and time into this same object,
    // which the host then receives.
    auto track = trackSale();
    terminal->processSale(track);
    terminal->processSale(std::make_shared<CoreSaleEmv>(2.0));
    run();
    EXPECT_TRUE(connector->calls.empty());
    ASSERT_EQ(host->operations(), (Ops{"onOfflineSaleRequest", "onError"}));
    EXPECT_EQ(host->received[0].object, track);
    ASSERT_TRUE(track->dateTime());
    // Checks the length of the text only, 19 characters, not the time it holds.
    EXPECT_EQ(track->dateTime()->size(), 19u);
    EXPECT_EQ(host->received[1].number, 56);
    EXPECT_EQ(host->received[1].text, "Terminal offline. Input method not supported.");
}

// getTransactions: the token decides the reporting flag; the plain form asks page 1 with the default filter.
TEST_F(GatewayTerminalTest, GetTransactions_TokenFlagAndDefaultFilter) {
    terminal->init(host);
    terminal->setToken(std::string(""));
    terminal->getTransactions();
    // Read before run(): the flag is already decided when getTransactions returns, not when the
    // request is sent.
    EXPECT_EQ(terminal->requiresTokenForReporting(), false);
    run();
    terminal->setToken(std::string("session-token-xyz"));
    terminal->getTransactions(4, std::make_shared<CoreTransactionFilter>());
    EXPECT_EQ(terminal->requiresTokenForReporting(), true);
    run();
    ASSERT_EQ(connector->operations(), (Ops{"requestTransactionList", "requestTransactionList"}));
    EXPECT_EQ(connector->calls[0].page, 1);
    // The plain form builds its own filter. The connector's record is the place to see its
    // defaults: empty dates, ten results per page and state 2.
    auto filter = std::static_pointer_cast<CoreTransactionFilter>(connector->calls[0].request);
    EXPECT_EQ(filter->startDate(), "");
    EXPECT_EQ(filter->endDate(), "");
    EXPECT_EQ(filter->resultsPerPage(), 10);
    EXPECT_EQ(filter->state(), 2);
    EXPECT_EQ(connector->calls[1].page, 4);
    EXPECT_TRUE(host->received.empty());  // no list and no error: nothing to deliver
}

// An empty URL posts only error 12, keeps the credentials, asks for no settings, and still reloads the BIN table.
TEST_F(GatewayTerminalTest, InitWithCustomUrl_EmptyUrl_OnlyErrorTwelve) {
    terminal->init(host);
    // Known old values, so that the checks below can tell kept credentials from the rejected "T-2"
    // and "new-secret".
    terminal->setTerminalId(std::string("T-1"));
    terminal->setSecret(std::string("old-secret"));
    terminal->initWithCustomUrlConfiguration(std::string("T-2"), std::string("new-secret"), std::string(""));
    // Checked before run(), which shows that the refusal happens inside the call. The error event
    // is the only part that waits for the queue.
    EXPECT_EQ(terminal->terminalId(), "T-1");
    EXPECT_EQ(terminal->secret(), "old-secret");
    EXPECT_EQ(CoreUtil::singleton().customBinRanges(),
              (std::optional<CoreUtil::TextList>{{"4|DEBIT", "45|OTHER", "5000"}}));
    run();
    EXPECT_TRUE(connector->calls.empty());
    ASSERT_EQ(host->operations(), (Ops{"onError"}));
    EXPECT_EQ(host->received[0].number, 12);
}

// A URL: console line, token read, then 15 -> 16 -> 21 with the settings already stored when the host hears of them.
TEST_F(GatewayTerminalTest, InitWithCustomUrl_Url_SettingsReachHostAlreadyStored) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    terminal->init(host);
    auto settings = std::make_shared<CoreSettings>();
    settings->setCurrency(978);
    connector->answer("requestSettings", platform::Value(settings));
    // Filled at the moment of delivery. Comparing getSettings() only after run() would not show
    // whether the settings were stored before or after the host heard of them.
    std::shared_ptr<CoreSettings> storedWhenHeard;
    host->onReceive = [&](const RecordingAPIListener::Received&) { storedWhenHeard = terminal->getSettings(); };
    terminal->initWithCustomUrlConfiguration(std::string("T-9"), std::string("s3cr3t-9"),
                                             std::string("https://gw.test"));
    run();
    platform::Log::removeDestination(capture);
    EXPECT_TRUE(contains(capture->lines(), "NEBRIK URL : https://gw.test"));
    // The token is not among the arguments; the call reads it from the resource file.
    EXPECT_EQ(terminal->isvToken(), "isv-token-1234");
    EXPECT_EQ(terminal->url(), "https://gw.test");
    EXPECT_EQ(connector->operations(), (Ops{"requestSettings"}));
    EXPECT_EQ(connector->calls[0].terminal, terminal);
    ASSERT_EQ(host->operations(), (Ops{"onSettingsRetrieved"}));
    EXPECT_EQ(host->received[0].object, settings);
    EXPECT_EQ(storedWhenHeard, settings);
    // The terminal takes over the currency of the settings it receives: 978 was set on the
    // settings object only.
    EXPECT_EQ(terminal->getCurrency(), 978);
}

// With settings given: a missing argument is refused unchanged; no URL in the file gives 20; otherwise 21.
TEST_F(GatewayTerminalTest, InitWithSettings_Cases_ErrorsOrSettingsAnnounced) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    terminal->init(host);
    auto settings = std::make_shared<CoreSettings>();
    // The secret is missing, so the call returns false before it stores anything. The two checks
    // after it confirm that neither the settings nor the id was taken.
    EXPECT_FALSE(terminal->initWithConfigurationWithSettings(std::string("T-1"), std::nullopt, settings));
    EXPECT_EQ(terminal->getSettings(), nullptr);
    EXPECT_EQ(terminal->terminalId(), std::nullopt);
    // The terminal is still in mode 0, which needs a live URL. This bundle has none, so the call
    // fails with 20 although all its arguments are present.
    useConfiguration("TestOnly");
    EXPECT_FALSE(terminal->initWithConfigurationWithSettings(std::string("T-1"), std::string("s"), settings));
    useConfiguration("AllEntries");
    EXPECT_TRUE(terminal->initWithConfigurationWithSettings(std::string("T-1"), std::string("s"), settings));
    EXPECT_EQ(terminal->url(), "https://live.gateway.test");
    EXPECT_EQ(terminal->terminalType(), "CHP");
    EXPECT_EQ(terminal->getSettings(), settings);
    run();
    platform::Log::removeDestination(capture);
    EXPECT_TRUE(contains(capture->lines(), "SDK version : 1_4_6"));
    // The three calls ran before run(), so their events arrive together and in call order: 11 for
    // the missing secret, 20 for the missing URL, then the settings.
    ASSERT_EQ(host->operations(), (Ops{"onError", "onError", "onSettingsRetrieved"}));
    EXPECT_EQ(host->received[0].number, 11);
    EXPECT_EQ(host->received[1].number, 20);
    // Settings given by the caller are announced as they are, without asking the gateway.
    EXPECT_TRUE(connector->calls.empty());
}

// The file-based entries pick the URL by mode and name, and set the terminal type.
TEST_F(GatewayTerminalTest, InitWithConfiguration_Variants_UrlByModeAndName) {
    terminal->init(host);
    // No run() is needed in this test, because the URL is chosen while the call runs.
    terminal->initWithConfigurationAndUrl(std::string("T"), std::string("s"), std::string("eastRegion"));
    EXPECT_EQ(terminal->url(), "https://east.gateway.test");
    // The custom name applied to the previous call only: without one, mode 0 gives the live URL
    // again. The flag true sets the type to INTERNET.
    terminal->initWithConfigurationWithTerminalType(std::string("T"), std::string("s"), true);
    EXPECT_EQ(terminal->url(), "https://live.gateway.test");
    EXPECT_EQ(terminal->terminalType(), "INTERNET");
    // Debug moves the terminal to the test slot, so the same bundle now gives another URL.
    terminal->setDebug(true);
    terminal->initWithConfiguration(std::string("T"), std::string("s"));
    EXPECT_EQ(terminal->url(), "https://test.gateway.test");
}

// A cancel during a running sale: sent once, its result delivered, then 71; a refund queued behind it is never sent.
TEST_F(GatewayTerminalTest, Cancel_DuringRunningSale_ResultKeptRefundDropped) {
    terminal->init(host);
    auto response = std::make_shared<CoreSaleResponse>();
    connector->answer("sendSale", platform::Value(response));
    // Cancels from inside the sale's own gateway call, when the sale can no longer be withdrawn.
    // The check on the operation keeps any other call from cancelling again.
    connector->duringCall = [&](const RecordingRestConnector::Call& call) {
        if (call.operation == "sendSale") terminal->cancelTransaction();
    };
    terminal->processSale(std::make_shared<CoreSaleEmv>(8.0));
    // Already waiting when the cancel arrives. The cancel goes in front of it, so the refund is
    // dropped before its turn comes.
    terminal->processRefund(std::make_shared<CoreRefund>(8.0, "order-8"));
    run();
    EXPECT_EQ(connector->operations(), (Ops{"sendSale"}));
    // The sale's result comes first and is the scripted response itself; message 71 follows.
    // Losing the result would leave the host unsure whether the sale went through.
    ASSERT_EQ(host->operations(), (Ops{"onSaleResponse", "onMessage"}));
    EXPECT_EQ(host->received[0].object, response);
    EXPECT_EQ(host->received[1].number, 71);
    // The refund is gone from the queue, not left to run later.
    EXPECT_TRUE(queued().empty());
}

// A cancel into an idle queue gives message 71 alone.
TEST_F(GatewayTerminalTest, Cancel_IdleQueue_MessageAlone) {
    terminal->init(host);
    terminal->cancelTransaction();
    run();
    ASSERT_EQ(host->operations(), (Ops{"onMessage"}));
    EXPECT_EQ(host->received[0].number, 71);
}

// No debug line, console line or log file line holds the secret, the session token or the integration token.
TEST_F(GatewayTerminalTest, DebugLog_FullFlow_NoSecretTokenOrIsvToken) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    // Turned on before init so that debug lines are written throughout the flow; without them the
    // search for secrets would have little to look through.
    terminal->setDebug(true);
    terminal->init(host);
    connector->answer("requestSettings", platform::Value(std::make_shared<CoreSettings>()));
    connector->fail("login", 6, std::string("Server unreachable"));
    // A host whose URL carries a token in its query: the console line masks it.
    terminal->initWithCustomUrlConfiguration(std::string("T-5"), std::string("Sup3rSecretValue"),
                                             std::string("https://gw.test/?token=SessTok987654"));
    // The same value as in the URL's query, so one search covers the token both as a stored field
    // and as part of a logged URL.
    terminal->setToken(std::string("SessTok987654"));
    terminal->getTransactions();
    terminal->requestSecuredUrl(std::string("app://back"));
    terminal->processSale(trackSale());
    terminal->updateSettings(std::make_shared<CoreTerminalUpdate>());
    run();
    platform::Log::removeDestination(capture);
    // The next checks guard against an empty success: the integration token was really read, and
    // both the captured lines and the file really hold output. Otherwise finding no secret would
    // prove nothing.
    ASSERT_EQ(terminal->isvToken(), "isv-token-1234");
    ASSERT_TRUE(contains(capture->lines(), "GDRLTerminal: processSale"));
    // If the file is missing the stream stays empty, and the ASSERT on its contents below fails.
    std::ifstream in(root / "Documents" / "log_file.txt", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    ASSERT_NE(file.str().find("RestConnectorListener: handle"), std::string::npos);
    // Each value is searched for in both outputs, the captured lines and the log file, as a secret
    // could slip into just one of them.
    for (const char* secret : {"Sup3rSecretValue", "SessTok987654", "isv-token-1234"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(contains(capture->lines(), secret));
        EXPECT_EQ(file.str().find(secret), std::string::npos);
    }
}
