/*
 * Drives the terminal one event at a time and checks both ends: which operations the gateway
 * connector was asked for, and what the host was told. A test first scripts answers or failures on
 * the connector, then puts events on the terminal's queue, through an entry such as
 * processReversal or by raw event number. Calling run() works the queue off, so the recorded calls
 * of connector and host are read after it. Results are mostly compared by pointer, which proves
 * that the scripted object itself came through.
 */
#include "Nebrik/core-sdk/src/sdk/GatewayTerminalFixture.h"

#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"

using namespace trovix;
using namespace trovix::test;

namespace {

using Ops = std::vector<std::string>;

// Binds the host in SetUp, so a test can queue events straight away. Settings are left unset,
// which the terminal update tests rely on when they read getSettings afterwards.
class EventListenersTest : public GatewayTerminalTest {
protected:
    void SetUp() override {
        GatewayTerminalTest::SetUp();
        terminal->init(host);
    }
    // Posts the event with the terminal under "coreTerminal".
    void post(int number, platform::Dictionary data) {
        // The dictionary is taken by value, so adding the terminal and moving the record into the
        // queue leaves the caller's copy alone.
        data.set("coreTerminal", platform::Value(terminal));
        terminal->sendToQueue(number, std::make_shared<platform::Dictionary>(std::move(data)));
    }
};

}  // namespace

// "unreferenced" present with any value takes the unreferenced refund; without it the referenced one.
TEST_F(EventListenersTest, Refund_UnreferencedKey_ChoosesOperation) {
    // One answer is scripted, for the unreferenced refund. The referenced one runs without a
    // script and still yields an onRefundResponse, so just the first received object is compared.
    auto response = std::make_shared<CoreRefundResponse>();
    connector->answer("requestUnreferencedRefund", platform::Value(response));
    // The value is false on purpose: a check of the value instead of the key's presence would
    // choose the referenced refund here.
    post(5, {{"refund", platform::Value(std::make_shared<CoreUnreferencedRefund>())},
             {"unreferenced", platform::Value(false)}});
    post(5, {{"refund", platform::Value(std::make_shared<CoreRefund>())}});
    run();
    EXPECT_EQ(connector->operations(), (Ops{"requestUnreferencedRefund", "requestReferencedRefund"}));
    ASSERT_EQ(host->operations(), (Ops{"onRefundResponse", "onRefundResponse"}));
    EXPECT_EQ(host->received[0].object, response);
}

// A secure-card request with only "merchantReference" gets a card holding just that reference.
TEST_F(EventListenersTest, SecureCard_OnlyMerchantReference_CardHoldingIt) {
    auto response = std::make_shared<CoreSecureCardResponse>();
    connector->answer("requestSecureCard", platform::Value(response));
    terminal->retrieveSecureCard(std::string("merchant-42"));
    run();
    ASSERT_EQ(connector->calls.size(), 1u);
    // The connector records requests under a general type, and static_pointer_cast does no check
    // at run time. The size assertion before it guards the access to calls[0].
    auto card = std::static_pointer_cast<CoreSecureCard>(connector->calls[0].request);
    EXPECT_EQ(card->merchantReference(), "merchant-42");
    // An absent card reference has to stay nullopt; an empty string would fail this comparison.
    EXPECT_EQ(card->cardReference(), std::nullopt);
    EXPECT_EQ(connector->calls[0].text, "get");
    ASSERT_EQ(host->operations(), (Ops{"onSecureCardResponse"}));
    EXPECT_EQ(host->received[0].object, response);
}

// A failed login posts the gateway's error record and no URL; a later one that works delivers the URL.
TEST_F(EventListenersTest, Login_FailedThenWorks_ErrorRecordThenUrl) {
    // Scripts for one operation are used up in order: the first login takes the failure, the
    // second takes the URL.
    connector->fail("login", 6, std::string("Server unreachable"));
    connector->answer("login", platform::Value("https://login.gateway.test/page"));
    terminal->requestSecuredUrl(std::string("app://back"));
    terminal->requestSecuredUrl(std::string("app://back"));
    run();
    EXPECT_EQ(connector->calls[0].text, "app://back");
    ASSERT_EQ(host->operations(), (Ops{"onError", "onLoginUrlRetrieved"}));
    // Number and text given to fail() arrive unchanged in the host's error record.
    EXPECT_EQ(host->received[0].number, 6);
    EXPECT_EQ(host->received[0].text, "Server unreachable");
    EXPECT_EQ(host->received[1].text, "https://login.gateway.test/page");
}

// A terminal update the gateway takes: 19, the settings fetched and stored, 19 again.
TEST_F(EventListenersTest, TerminalUpdate_Accepted_MessageTwiceSettingsRefreshed) {
    auto settings = std::make_shared<CoreSettings>();
    connector->answer("updateTerminal", platform::Value(true));
    connector->answer("requestSettings", platform::Value(settings));
    terminal->updateSettings(std::make_shared<CoreTerminalUpdate>());
    run();
    EXPECT_EQ(connector->operations(), (Ops{"updateTerminal", "requestSettings"}));
    ASSERT_EQ(host->operations(), (Ops{"onMessage", "onMessage"}));
    EXPECT_EQ(host->received[0].number, 19);
    // Both messages carry 19, so the number can't tell the two steps apart. The count of two
    // onMessage entries shows that the refresh finished as well.
    EXPECT_EQ(host->received[1].number, 19);
    EXPECT_EQ(terminal->getSettings(), settings);
}

// A refresh that fails after the update posts nothing more; a refusal without error gives 0 and "".
TEST_F(EventListenersTest, TerminalUpdate_RefreshFailsOrRefused_OneMessageOrBareError) {
    // Scripts are matched by operation name. The first update takes true and then the failing
    // requestSettings, giving one message. The second takes false, stops before any refresh, and
    // gives the bare error.
    connector->answer("updateTerminal", platform::Value(true));
    connector->fail("requestSettings", 5, std::string("Timed out"));
    connector->answer("updateTerminal", platform::Value(false));
    terminal->updateSettings(std::make_shared<CoreTerminalUpdate>());
    terminal->updateSettings(std::make_shared<CoreTerminalUpdate>());
    run();
    ASSERT_EQ(host->operations(), (Ops{"onMessage", "onError"}));
    EXPECT_EQ(host->received[0].number, 19);
    EXPECT_EQ(host->received[1].number, 0);
    EXPECT_EQ(host->received[1].text, "");
    // The failed refresh stored nothing, and no settings were set before, so the pointer is still
    // null.
    EXPECT_EQ(terminal->getSettings(), nullptr);
}

// Event 10 without a record gives 0 and ""; "message", "error" and "page" of a wrong kind read as 0.
TEST_F(EventListenersTest, WrongKinds_ReadAsZero) {
    terminal->sendToQueue(10, nullptr);
    // Both kinds are swapped here: a text where a number is expected and a number where a text is
    // expected. The result is 0 and an empty text, not a conversion such as "12".
    terminal->sendToQueue(10, std::make_shared<platform::Dictionary>(platform::Dictionary{
                                  {"error", platform::Value("forty")}, {"message", platform::Value(12)}}));
    terminal->sendToQueue(7, std::make_shared<platform::Dictionary>(
                                 platform::Dictionary{{"message", platform::Value("seventy-one")}}));
    // A page of the wrong kind does not stop the request. It still reaches the connector, with
    // page 0, and adds no entry to the host's list.
    post(13, {{"filter", platform::Value(std::make_shared<CoreTransactionFilter>())},
              {"page", platform::Value("two")}});
    run();
    ASSERT_EQ(host->operations(), (Ops{"onError", "onError", "onMessage"}));
    for (const auto& received : host->received) EXPECT_EQ(received.number, 0);
    EXPECT_EQ(host->received[0].text, "");
    EXPECT_EQ(host->received[1].text, "");
    ASSERT_EQ(connector->calls.size(), 1u);
    EXPECT_EQ(connector->calls[0].page, 0);
}

// Reversal and transaction update: the update gets the whole event record; results reach the host.
TEST_F(EventListenersTest, ReversalAndUpdate_Results_Delivered) {
    // Two separate response objects, so a result delivered to the wrong callback would show up in
    // the pointer comparisons.
    auto reversal = std::make_shared<CoreResponse>();
    auto update = std::make_shared<CoreResponse>();
    connector->answer("requestReversal", platform::Value(reversal));
    connector->answer("updateTransaction", platform::Value(update));
    terminal->processReversal(std::make_shared<CoreReversal>());
    post(17, {{"coreUpdate", platform::Value(std::make_shared<CoreUpdate>())},
              {"scriptResult", platform::Value("9F5B")}});
    run();
    ASSERT_EQ(host->operations(), (Ops{"onReversalRetrieved", "onRequestUpdateResponse"}));
    EXPECT_EQ(host->received[0].object, reversal);
    EXPECT_EQ(host->received[1].object, update);
    // The reversal was queued first, so calls[1] is the update. Its data must be non-null before
    // textOr is called on it.
    ASSERT_TRUE(connector->calls[1].data);
    EXPECT_EQ(connector->calls[1].data->textOr("scriptResult"), "9F5B");
}

// The fan-out's device and signature events: a new, empty signature; the device number; the sale passed on.
TEST_F(EventListenersTest, FanOut_DeviceAndSignatureEvents_Delivered) {
    auto sale = std::make_shared<CoreSale>(1.0);
    // Event 8 carries the sale, yet the host must receive a different, non-null object: the
    // signature to be filled in.
    terminal->sendObjectToQueue(8, "sale", platform::Value(sale));
    terminal->sendToQueue(19, std::make_shared<platform::Dictionary>(
                                  platform::Dictionary{{"device", platform::Value(3)}}));
    terminal->sendToQueue(20, std::make_shared<platform::Dictionary>(
                                  platform::Dictionary{{"device", platform::Value(3)}}));
    terminal->sendObjectToQueue(35, "coreSale", platform::Value(sale));
    // Event 28 needs no record; a null one still reaches the host.
    terminal->sendToQueue(28, nullptr);
    run();
    ASSERT_EQ(host->operations(), (Ops{"onSignatureRequired", "onDeviceConnected", "onDeviceDisconnected",
                                       "onRequestSetAmount", "onDeviceConnectionError"}));
    EXPECT_NE(host->received[0].object, sale);
    EXPECT_NE(host->received[0].object, nullptr);
    EXPECT_EQ(host->received[1].number, 3);
    EXPECT_EQ(host->received[3].object, sale);
}

// Without an installed connector a request fails with error 0 and a clear text.
TEST_F(EventListenersTest, NoConnector_Request_ErrorZero) {
    // Installing null removes the connector before the request is queued, so the failure surfaces
    // while run() works off the event.
    RestConnector::install(nullptr);
    terminal->processReversal(std::make_shared<CoreReversal>());
    run();
    ASSERT_EQ(host->operations(), (Ops{"onError"}));
    EXPECT_EQ(host->received[0].number, 0);
    // The number 0 is also what a plain refusal gives, there with an empty text, so the text is
    // what identifies this case.
    EXPECT_EQ(host->received[0].text, "Gateway connector not installed");
}
