// The gateway transaction's run: the outcome table and proceed on the
// workflow's answers, and one whole chip sale through the simulated reader
// (the whole driver stack in virtual time) and the gateway edition's
// endpoint behind the scripted connector.
#include "Trovix/Core/Reader/CardReaderTestSupport.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"
#include "Trovix/Gandrel/GandrelFixture.h"

#include <stdexcept>

namespace gandreltest {
namespace {

using emvtest::tlv;
using emvtest::operator+;
using emvtest::hexOf;

using trovix::TVXCardholderVerificationMethod;
using trovix::TVXDEROVTransactionWorkflow;
using trovix::TVXMeaningfulMessage;
using trovix::TVXTransactionStatus;

// One call of the handler passed to execute. The tests keep every call rather than the last, so a
// completion that came twice shows in the count.
struct Completion {
    TVXTransactionStatus status;
    std::shared_ptr<TVXMeaningfulError> error;
};

// Drives the reader run with no reader answering: execute opens the run, and the test then calls
// the workflow's result handler itself with the answer it wants to see mapped.
class GandrelRunTest : public GandrelReaderRunFixture {
protected:
    // Starts a reader run; the test plays the workflow's answer.
    std::shared_ptr<TVXDEROVTransactionWorkflow> start(const std::shared_ptr<TVXGandrelTransaction>& t) {
        // Passing the second handler, for messages, is what selects the run with a reader. The
        // call with the completion alone, used further down, runs without one and leaves no
        // workflow to answer.
        t->execute([this](TVXTransactionStatus s, std::shared_ptr<TVXMeaningfulError> e) { done.push_back({s, e}); },
                   [](std::shared_ptr<TVXMeaningfulMessage>) {});
        // The cast of an empty pointer is empty, so a transaction whose run was refused gives
        // nullptr here instead of failing. The busy test relies on that.
        return std::dynamic_pointer_cast<TVXDEROVTransactionWorkflow>(t->transactionWorkflow());
    }
    // Shared by all runs a test starts, in the order they complete. A test that loops over cases
    // has to clear it before each one, or the counts add up.
    std::vector<Completion> done;
};

// Every row of the outcome table, from the workflow's answer to the app's completion.
TEST_F(GandrelRunTest, Outcome_WorkflowAnswers_StatusAsTabled) {
    // The only record that is an error with a code of its own. It is held as a plain message in
    // the table, so the row also shows that the code 11022 survives that.
    auto failure = std::make_shared<TVXMeaningfulError>(platform::Value("Transaction Error"), 11022,
                                                        std::string("Transaction Reversed"), std::string("reversed"));
    auto decline = std::make_shared<TVXMeaningfulMessage>(platform::Value("DECLINED"), std::string("Declined"),
                                                          std::string("The card was declined"));
    using M = TVXCardholderVerificationMethod;
    // One row: what the workflow answers, what the app has set up, and the status expected. An
    // empty status means that the completion must wait for proceed.
    struct Case {
        const char* name;
        bool success;
        std::shared_ptr<TVXMeaningfulMessage> record;
        bool askSignature;
        M method;
        std::optional<TVXTransactionStatus> status;  // none: the signature is asked for
    };
    // The rows show the precedence. A record means FAILED even with YES; without one, NO means
    // DECLINED whatever the method. Only YES with a handler set and the method SIGNATURE or
    // UNKNOWN asks for a signature; PIN and NONE approve at once.
    const std::vector<Case> cases = {
        {"error record with YES", true, failure, true, M::PIN, TVXTransactionStatus::FAILED},
        {"decline message with YES", true, decline, false, M::UNKNOWN, TVXTransactionStatus::FAILED},
        {"no record, NO", false, nullptr, true, M::SIGNATURE, TVXTransactionStatus::DECLINED},
        {"YES, no signature handler", true, nullptr, false, M::SIGNATURE, TVXTransactionStatus::APPROVED},
        {"YES, SIGNATURE", true, nullptr, true, M::SIGNATURE, std::nullopt},
        {"YES, UNKNOWN", true, nullptr, true, M::UNKNOWN, std::nullopt},
        {"YES, PIN", true, nullptr, true, M::PIN, TVXTransactionStatus::APPROVED},
        {"YES, NONE", true, nullptr, true, M::NONE, TVXTransactionStatus::APPROVED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done.clear();
        auto t = sale();
        int asked = 0;
        // Leaving the handler unset is a case in itself: with SIGNATURE and nobody to ask, the run
        // is approved at once instead of waiting for a proceed that would not come.
        if (c.askSignature) t->setOnSignatureRequired([&asked] { ++asked; });
        auto workflow = start(t);
        ASSERT_TRUE(workflow);
        // Set before the answer, because the answer is what settles whether a signature is asked
        // for.
        t->setCardholderVerificationMethod(c.method);
        workflow->resultHandler()(c.success, c.record);
        // Virtual time: runs whatever the answer queued before the checks look at the result.
        scheduler->runFor(10ms);
        EXPECT_FALSE(t->transactionWorkflow());  // the run's cycle is broken
        // The held-back rows: the app is asked once and nothing completes until proceed, which
        // approves even though no signature was given. These rows then skip the checks for
        // immediate completions.
        if (!c.status) {
            EXPECT_EQ(asked, 1);
            EXPECT_TRUE(done.empty());
            t->proceed();  // no signature stored
            scheduler->runFor(10ms);
            ASSERT_EQ(done.size(), 1u);
            EXPECT_EQ(done[0].status, TVXTransactionStatus::APPROVED);
            EXPECT_FALSE(done[0].error);
            continue;
        }
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].status, *c.status);
        // The record reaches the app as an error with the same source, message and detail. The
        // code comes over only from a record that is itself an error: 11022 for the failure row, 0
        // for the decline message.
        if (c.record) {
            ASSERT_TRUE(done[0].error);
            EXPECT_EQ(done[0].error->source(), c.record->source());
            EXPECT_EQ(done[0].error->message(), c.record->message());
            EXPECT_EQ(done[0].error->detail(), c.record->detail());
            EXPECT_EQ(done[0].error->code(), c.record == failure ? 11022 : 0);
        } else {
            EXPECT_FALSE(done[0].error);
        }
        // A finished run's completion is not called again.
        t->proceed();
        // The local pointer keeps the workflow alive after the transaction has let go of it, so a
        // late YES can still be delivered; the count must stay at one.
        workflow->resultHandler()(true, nullptr);
        EXPECT_EQ(done.size(), 1u);
    }
    // No row went to the gateway, so the statuses above come from the workflow's answers alone.
    EXPECT_TRUE(connector->calls.empty());
}

// A second execute while the run is open is refused with the busy error; the open run keeps its workflow and ends once
// (here with no reader linked: "Card reader not connected").
TEST_F(GandrelRunTest, Execute_WhileRunOpen_RefusedBusyFirstRunEndsOnce) {
    auto t = sale();
    auto first = start(t);
    ASSERT_TRUE(first);
    // The refused call reports busy through its own completion and leaves the transaction's
    // workflow in place, so the same pointer comes back.
    EXPECT_EQ(start(t), first);
    // Another transaction is refused too: the open run blocks the reader for everyone, not just
    // for its own transaction. The refused one has no workflow.
    EXPECT_EQ(start(sale()), nullptr);
    // Enough virtual time for the first run to give up on the missing reader. Its completion
    // therefore comes last, after the two refusals.
    scheduler->runFor(5s);
    ASSERT_EQ(done.size(), 3u);
    std::vector<std::optional<std::string>> texts;
    for (const auto& d : done) {
        EXPECT_EQ(d.status, TVXTransactionStatus::FAILED);
        ASSERT_TRUE(d.error);
        // Busy and not connected share this code, so only the text tells them apart and the texts
        // are compared in order below.
        EXPECT_EQ(d.error->code(), 788483);
        texts.push_back(d.error->message());
    }
    EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{"Card reader busy", "Card reader busy",
                                                              "Card reader not connected"}));
    // The run is over: a late answer of its workflow changes nothing.
    first->resultHandler()(true, nullptr);
    EXPECT_EQ(done.size(), 3u);
}

// While the reader waits for an application, proceed needs the app's choice; the choice goes by its index.
TEST_F(GandrelRunTest, Proceed_ReaderWaitsForApplication_NeedsSelection) {
    auto t = sale();
    // The app takes over the choice with a handler that does nothing, which leaves the selection
    // open for the calls below.
    t->setOnAccountSelectionRequired([](std::vector<std::string>) {});
    auto workflow = start(t);
    // Puts the workflow at the selection step by hand, as no reader is there to bring it there.
    // This is the state in which proceed asks for a choice.
    workflow->setCurrentAction("onRequestSelectApplication:");
    t->setApplications({"CREDIT", "VISA DEBIT"});
    // A missing choice and one of blanks only are refused alike. The exception goes to the caller
    // of proceed, and the run stays open, as the valid choice afterwards shows.
    for (const std::optional<std::string>& blank : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
        t->setSelectedApplication(blank);
        try {
            t->proceed();
            // Reached only if proceed returned normally. The catch takes just
            // std::invalid_argument, so an exception of another type still fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Application not provided");
        }
    }
    t->setSelectedApplication(std::string("VISA DEBIT"));
    EXPECT_NO_THROW(t->proceed());
    // Choosing only moves the run on. It ends with the workflow's answer: NO without a record,
    // hence DECLINED as in the outcome table.
    EXPECT_TRUE(done.empty());
    workflow->resultHandler()(false, nullptr);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, TVXTransactionStatus::DECLINED);
}

// The run without reader: the endpoint's answer mapped, no signature step; an unsent type fails with 11009.
TEST_F(GandrelRunTest, ExecuteWithoutReader_Answers_Mapped) {
    // The answers are used up in the order given, so the loop below must expect approval first and
    // the decline second.
    connector->answer("sendSale", platform::Value(saleResponse("A", "GW-9")));
    connector->answer("sendSale", platform::Value(saleResponse("D", "GW-10")));
    for (auto expected : {TVXTransactionStatus::APPROVED, TVXTransactionStatus::DECLINED}) {
        done.clear();
        auto t = sale();
        int asked = 0;
        // Set although it must not be called: an approval without a reader completes directly,
        // even when the app could take a signature.
        t->setOnSignatureRequired([&asked] { ++asked; });
        t->execute([this](TVXTransactionStatus s, std::shared_ptr<TVXMeaningfulError> e) { done.push_back({s, e}); });
        scheduler->runFor(3s);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].status, expected);
        EXPECT_FALSE(done[0].error);
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(t->transactionWorkflow());
        EXPECT_EQ(t->currentStatus(), expected == TVXTransactionStatus::APPROVED ? TVXTransactionStatus::APPROVED
                                                                                 : TVXTransactionStatus::DECLINED);
    }
    done.clear();
    // No answer is scripted for this type. The refusal arrives through the completion as an error,
    // not as an exception from execute.
    auto capture = std::make_shared<TVXGandrelTransaction>(trovix::TVXTransactionType::CAPTURE);
    capture->execute([this](TVXTransactionStatus s, std::shared_ptr<TVXMeaningfulError> e) { done.push_back({s, e}); });
    scheduler->runFor(1s);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, TVXTransactionStatus::FAILED);
    ASSERT_TRUE(done[0].error);
    EXPECT_EQ(done[0].error->code(), 11009);
}

using platform::Bytes;
using simulators::SimulatedPayloadCodec;

// A whole chip sale: the simulated reader behind the card-reader controller, the gateway edition's endpoint.
class GandrelReaderRunTest : public emvtest::LinkFixture {
protected:
    // The log is captured from the start, before the terminal gets its key, so the search for
    // secrets at the end of the test covers the set-up as well.
    void SetUp() override {
        LinkFixture::SetUp();
        platform::Log::addDestination(log, platform::LogLevel::All);
        trovix::TVXUtilities::setStorePassword(std::string("store password"));
        store = std::make_shared<trovix::TVXSQLitePersistenceService>(dir.path("Documents"));
        trovix::TVXPersistenceService::setSharedInstance(store);
        connector = RecordingRestConnector::install();
        trovix::Trovix::initializeWithTerminal(std::make_shared<TVXGandrelTerminal>(
            std::string("4321"), std::string("s3cr3t-key"), std::string("https://gateway.test")));
        auto readers = trovix_test::cardReaderControllerOnTop();
        reader = readerAnsweringInit(platform::bytesFromHex("D30430353030"));
        simulators::SimulatedDeviceInformation::script(*reader,
                                                       simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
        readers->connectBluetoothReader(nullptr);
        scheduler->runFor(5s);
        // A fatal failure here skips the test body and the line below, which needs a connected
        // reader. TearDown still runs, which is why it checks the connection before it
        // disconnects.
        ASSERT_TRUE(readers->isReaderConnected());
        readers->connectedReader()->setSelectedCardInterface(trovix::TVXCardReaderInterface::SwipeOrInsertOrTap);
    }
    // Work still queued runs first, while the connector and the store are in place. The shared
    // store is then cleared before the fixture's own reference and the password, and the reader is
    // disconnected before the link fixture goes.
    void TearDown() override {
        scheduler->runFor(5s);
        trovix::RestConnector::install(nullptr);
        trovix::TVXPersistenceService::setSharedInstance(nullptr);
        store.reset();
        trovix::TVXUtilities::setStorePassword(std::nullopt);
        platform::Log::removeDestination(log);
        auto readers = trovix::TVXCardReaderController::sharedController();
        if (readers->isReaderConnected()) readers->disconnectReader();
        LinkFixture::TearDown();
        trovix_test::resetCardReaderController();
    }
    std::vector<std::string> taken(const std::string& id) const {
        return emvtest::takenPayloads(*reader, id);
    }

    // Declared before the store, so it is destroyed after it: the directory outlasts the database
    // kept in it.
    testsupport::TempDirectory dir{"gandrel-run"};
    std::shared_ptr<platform::CapturingLogDestination> log = std::make_shared<platform::CapturingLogDestination>();
    std::shared_ptr<trovix::TVXSQLitePersistenceService> store;
    std::shared_ptr<RecordingRestConnector> connector;
    std::shared_ptr<simulators::SimulatedPayloadReader> reader;
};

// The default chooser picks the branded application by its index; the gateway's answer reaches the reader; APPROVED once.
TEST_F(GandrelReaderRunTest, Execute_ChipSaleApproved_ChooserIndexOnlineResultApprovedOnce) {
    // The reader's list is plain text with a zero byte after each name, so CREDIT becomes
    // 43524544495400. The position in this list is the index sent back.
    const std::string apps = hexOf("CREDIT") + "00" + hexOf("VISA DEBIT") + "00";
    // The online request's items beside the reader's online marker.
    const Bytes online = tlv("DF3B", "01") + tlv("4F", "A0000000031010") + tlv("9F34", "1E0300") +
                         tlv("5A", "4111111111111111") + tlv("C0", "FFFF9876543210E00005");
    // Each command gets a first reply numbered one above it without the top bit, as 8200 gives
    // 0201, and then the result that moves the run on. The script must follow the order in which
    // the driver sends its commands.
    reader->onPayload("8200").answer("0201", 0x00, tlv("DE", "00")).answer("0240", 0x00, {});
    // The last of these three answers brings the application list, to which 820C replies with the
    // choice.
    reader->onPayload("8206")
        .answer("0207", 0x00, tlv("DE", "00"))
        .answer("023E", 0x00, tlv("DF0E", "07"))
        .answer("020A", 0x00, tlv("DF27", apps));
    reader->onPayload("820C").answer("020D", 0x00, tlv("DE", "00")).answer("0228", 0x00, {});
    // Delivers the card's data for the online request; the sale goes to the gateway after this and
    // before 8218.
    reader->onPayload("822A").answer("022B", 0x00, tlv("DE", "00")).answer("0248", 0x00, online);
    reader->onPayload("8218").answer("0219", 0x00, tlv("DE", "00")).answer("0226", 0x00, tlv("DF2A", "00"));
    auto response = std::make_shared<CoreSaleResponse>();
    response->setCode(std::string("A"));
    response->setUniqueRef(std::string("GW-77"));
    response->setAuthorizedAmount(std::string("10.00"));
    auto arc = std::make_shared<CoreEmvTag>();
    arc->setHex(std::string("8A"));
    arc->setValue(std::string("3030"));
    auto issuer = std::make_shared<CoreEmvTag>();
    issuer->setHex(std::string("91"));
    issuer->setValue(std::string("0102030405060708"));
    response->setEmvTagListArray(std::vector<std::shared_ptr<CoreEmvTag>>{arc, issuer});
    // One answer for one request: the sale must reach the gateway just once, as the call count
    // below confirms.
    connector->answer("sendSale", platform::Value(response));

    auto t = std::make_shared<TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
    t->setTotalAmount(std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString("10.00")));
    // Shared with the handlers: they may come after an assertion ended the test early.
    auto completions = std::make_shared<std::vector<Completion>>();
    const auto& done = *completions;
    auto signaturesAsked = std::make_shared<int>(0);
    const int& asked = *signaturesAsked;
    // Only the signature handler is set. With none for the account selection, the choice falls to
    // the default chooser.
    t->setOnSignatureRequired([signaturesAsked] { ++*signaturesAsked; });
    t->execute([completions](TVXTransactionStatus s,
                             std::shared_ptr<TVXMeaningfulError> e) { completions->push_back({s, e}); },
               [](std::shared_ptr<TVXMeaningfulMessage>) {});
    scheduler->runFor(10s);

    // All scripted exchanges took place, so the run did not stop early and the payloads read below
    // exist.
    EXPECT_TRUE(reader->scriptDone());
    EXPECT_EQ(t->applications(), (std::vector<std::string>{"CREDIT", "VISA DEBIT"}));
    ASSERT_EQ(taken("820C").size(), 1u);
    // The payload ends with the index as one byte. VISA DEBIT is second in a list counted from
    // zero, hence 01.
    EXPECT_EQ(taken("820C")[0].substr(taken("820C")[0].size() - 2), "01") << taken("820C")[0];
    // The completed payload went to the gateway; the reader got the gateway's 8A and 91.
    ASSERT_EQ(connector->calls.size(), 1u);
    auto sent = std::dynamic_pointer_cast<trovix::CoreSaleEmv>(connector->calls[0].request);
    ASSERT_TRUE(sent);
    // The payload as the transaction keeps it. It serves three times: for the signature tag, as
    // the tail of what the gateway gets, and as a secret to look for in the log.
    const std::string readerText = t->onlineTransactionEmvPayload().value_or("");
    EXPECT_NE(readerText.find("9F34031E0300"), std::string::npos) << readerText;
    // Four items are put in front of the reader's data, which follows unchanged. The last, 9F06,
    // repeats the seven bytes the reader sent in 4F.
    EXPECT_EQ(sent->tlvString().value_or(""), "DF7903332E30" "5F2000" "9F42020840" "9F0607A0000000031010" + readerText);
    // The serial comes from the reader's C0 item and is sent as a field of its own.
    EXPECT_EQ(sent->ksn(), std::optional<std::string>("FFFF9876543210E00005"));
    EXPECT_EQ(sent->deviceType(), std::optional<std::string>("ZODERER"));
    ASSERT_EQ(taken("8218").size(), 1u);
    // The gateway gives tag and value only; the length is added on the way to the reader. 8A with
    // 3030 becomes 8A023030, and the eight bytes of 91 get the length 08.
    EXPECT_NE(taken("8218")[0].find("8A023030"), std::string::npos) << taken("8218")[0];
    EXPECT_NE(taken("8218")[0].find("91080102030405060708"), std::string::npos) << taken("8218")[0];
    // 9F34 1E: a signature is asked for, the completion waits for proceed.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(done.empty());
    t->proceed();
    // The completion comes within proceed itself, without the scheduler running again.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, TVXTransactionStatus::APPROVED);
    EXPECT_FALSE(done[0].error);
    EXPECT_EQ(t->currentStatus(), TVXTransactionStatus::APPROVED);
    // The gateway's reference becomes the external ID, while the store finds the transaction by
    // its internal one.
    EXPECT_EQ(t->externalID(), std::optional<std::string>("GW-77"));
    EXPECT_FALSE(t->transactionWorkflow());
    EXPECT_TRUE(store->getTransactionWithId(*t->internalID()));
    // Neither the card number, the terminal's key nor the full card payload may appear in a log
    // line, at any level.
    for (const auto& line : log->lines())
        for (const std::string& secret : std::vector<std::string>{"4111111111111111", "s3cr3t-key", readerText})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace gandreltest
