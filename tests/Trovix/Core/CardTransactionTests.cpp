#include "CoreTestDoubles.h"

#include "Trovix/Core/Transaction/TVXCardTransaction.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"
#include "Trovix/Core/Transaction/TVXSwipeTransaction.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"

#include <gtest/gtest.h>

using namespace trovix;
using namespace trovix_test;
using platform::Dictionary;

namespace {

class CountingWorkflow : public TVXTransactionWorkflow {
public:
    int cancels = 0;
    void cancelTransaction() override { ++cancels; }
};

class CardTransaction : public ::testing::Test {
protected:
    void SetUp() override {
        source = std::make_shared<FakeReaderSource>();
        TVXConnectedReaderSource::setSharedInstance(source);
        store = RecordingPersistenceService::install();
    }
    // The source the process had (the card-reader controller, once made) is put back.
    void TearDown() override {
        TVXConnectedReaderSource::setSharedInstance(previousSource);
        TVXPersistenceService::setSharedInstance(nullptr);
    }
    const std::shared_ptr<TVXConnectedReaderSource> previousSource = TVXConnectedReaderSource::sharedInstance();
    std::shared_ptr<FakeReaderSource> source;
    std::shared_ptr<RecordingPersistenceService> store;
};

}  // namespace

// A card number or masked number fills the brand from the BIN only while none is known.
TEST_F(CardTransaction, SetCardNumber_NoBrandOrBrand_FillsOnlyWhenMissing) {
    TVXCardTransaction t(TVXTransactionType::SALE);
    t.setCardNumber("4111111111111111");
    EXPECT_EQ(t.cardType(), "VISA");
    t.setMaskedPAN("5105XXXXXXXX5100");
    EXPECT_EQ(t.cardType(), "VISA");

    TVXCardTransaction m(TVXTransactionType::SALE);
    m.setMaskedPAN("371449XXXXX8431");
    EXPECT_EQ(m.cardType(), "AMEX");
}

// The reader connected at creation is kept; cancelling reaches the workflow whether its reader is connected or
// not (the workflow ends its run when the reader is gone).
TEST_F(CardTransaction, Cancel_ReaderConnectedOrNot_ReachesWorkflow) {
    auto reader = std::make_shared<TrovixCardReader>();
    reader->setConnectionStatus(TrovixCardReader::kConnectionStatusConnected);
    source->reader = reader;
    auto t = std::make_shared<TVXCardTransaction>(TVXTransactionType::SALE);
    source->reader = std::make_shared<TrovixCardReader>();  // a later reader does not change it
    EXPECT_EQ(t->cardReader(), reader);

    auto workflow = std::make_shared<CountingWorkflow>();
    t->setTransactionWorkflow(workflow);
    t->cancel();
    EXPECT_EQ(workflow->cancels, 1);
    EXPECT_TRUE(t->isCancelled());
    EXPECT_EQ(store->records.size(), 1u);

    reader->setConnectionStatus(0);
    t->cancel();
    EXPECT_EQ(workflow->cancels, 2);
    EXPECT_EQ(store->records.size(), 2u);

    TVXConnectedReaderSource::setSharedInstance(nullptr);
    TVXCardTransaction noReader(TVXTransactionType::SALE);
    EXPECT_EQ(noReader.cardReader(), nullptr);
    noReader.setTransactionWorkflow(workflow);
    noReader.cancel();
    EXPECT_EQ(workflow->cancels, 3);
    noReader.setTransactionWorkflow(nullptr);
    t->setTransactionWorkflow(nullptr);
}

// A reader's card-data record fills the fields of its keys; "cardholderName" goes to
// cardHolderName, "currency" and unknown keys are dropped, the record itself is kept.
TEST_F(CardTransaction, SetEncryptedSwipe_ReaderRecord_TakesKnownKeysOnly) {
    TVXSwipeTransaction t(TVXTransactionType::SALE);
    t.setCurrency("USD");
    const Dictionary record{{"ksn", "FFFF9876543210E00001"},
                            {"maskedPAN", "4761XXXXXXXX0010"},
                            {"encTrack1", "A1B2"},
                            {"encTrack2", "C3D4"},
                            {"track1Length", "76"},
                            {"formatID", "46"},
                            {"cardholderName", "DOE/JANE"},
                            {"currency", "EUR"},
                            {"expiryDate", "2512"},
                            {"randomNumber", "1234"},
                            {"encryptedSwipe", Dictionary{{"ksn", "inner"}}}};
    t.setEncryptedSwipe(record);
    EXPECT_EQ(t.encryptedSwipe(), record);
    EXPECT_EQ(t.ksn(), "FFFF9876543210E00001");
    EXPECT_EQ(t.maskedPAN(), "4761XXXXXXXX0010");
    EXPECT_EQ(t.cardType(), "VISA");
    EXPECT_EQ(t.encTrack1(), "A1B2");
    EXPECT_EQ(t.encTrack2(), "C3D4");
    EXPECT_EQ(t.track1Length(), "76");
    EXPECT_EQ(t.formatID(), "46");
    EXPECT_EQ(t.cardHolderName(), "DOE/JANE");
    EXPECT_EQ(t.currency(), "USD");
    EXPECT_TRUE(t.valueForKey("expiryDate").isNull());
    EXPECT_TRUE(t.valueForKey("cardholderName").isNull());
}

// A reader's record never changes the store key or the class name, so a stored
// transaction cannot be overwritten through a record; its card data still goes in.
TEST_F(CardTransaction, SetEncryptedSwipe_RecordWithStoreKey_KeepsInternalID) {
    TVXEmvTransaction t(TVXTransactionType::SALE);
    const auto id = t.internalID();
    ASSERT_TRUE(id.has_value());
    t.setEncryptedSwipe(Dictionary{{"internalID", "202401010000000000"},
                                   {"instanceClassName", "TVXTransaction"},
                                   {"ksn", "FFFF9876543210E00002"}});
    EXPECT_EQ(t.internalID(), id);
    EXPECT_EQ(t.instanceClassName(), "TVXEmvTransaction");
    EXPECT_EQ(t.ksn(), "FFFF9876543210E00002");

    t.persist();
    ASSERT_EQ(store->records.size(), 1u);
    EXPECT_EQ(store->records[0].internalID, id);
    EXPECT_EQ(store->records[0].className, "TVXEmvTransaction");
}

// A gateway answer is taken over by property name: the listed fields take effect, "currency"
// is skipped, and the brand comes from the masked number when the answer has none.
TEST_F(CardTransaction, ApplyGatewayResponse_ResponseFields_CopiedByName) {
    TVXCardTransaction t(TVXTransactionType::SALE);
    t.setCurrency("USD");
    auto r = std::make_shared<ApprovingOnCodeResponse>("A");
    r->setApprovalCode("OK123");
    r->setTransactionTime(platform::Date(1700000000.0));
    r->setCardHolderName("JANE DOE");
    r->setMaskedPAN("4111XXXXXXXX1111");
    r->setCardExpiryMonth("12");
    r->setCardExpiryYear("27");
    r->setCurrency("978");
    r->setUniqueRef("U1");
    r->setAuthorizedAmount("5.00");
    t.applyGatewayResponse(r);
    EXPECT_EQ(t.approvalCode(), "OK123");
    EXPECT_EQ(t.transactionTime(), platform::Date(1700000000.0));
    EXPECT_EQ(t.cardHolderName(), "JANE DOE");
    EXPECT_EQ(t.maskedPAN(), "4111XXXXXXXX1111");
    EXPECT_EQ(t.cardType(), "VISA");
    EXPECT_EQ(t.cardExpiryMonth(), "12");
    EXPECT_EQ(t.cardExpiryYear(), "27");
    EXPECT_EQ(t.currency(), "USD");
    EXPECT_EQ(t.externalID(), "U1");
    EXPECT_EQ(t.currentStatus(), TVXTransactionStatus::APPROVED);
    EXPECT_EQ(store->records.size(), 1u);

    // The response's own brand wins over the one a card number's BIN would give.
    TVXCardTransaction u(TVXTransactionType::SALE);
    auto withBrand = std::make_shared<ApprovingOnCodeResponse>("A");
    withBrand->setCardNumber("4111XXXXXXXX1111");
    withBrand->setCardType("DEBIT VISA");
    u.applyGatewayResponse(withBrand);
    EXPECT_EQ(u.cardType(), "DEBIT VISA");
    EXPECT_EQ(u.cardNumber(), "4111XXXXXXXX1111");
}

// A reference transaction is an EMV transaction apart from its class name.
TEST_F(CardTransaction, ReferenceTransaction_Class_IsEmvOtherwise) {
    TVXReferenceTransaction r(TVXTransactionType::VOID);
    EXPECT_EQ(r.instanceClassName(), "TVXReferenceTransaction");
    EXPECT_TRUE(r.classDescription().isKindOf(TVXEmvTransaction::describedClass()));
    auto response = std::make_shared<TVXTerminalResponse>();
    r.applyTerminalResponse(response);
    EXPECT_EQ(r.terminalResponse(), response);
    r.setValueForKey(platform::Array{"VISA CREDIT", "VISA DEBIT"}, "applications");
    EXPECT_EQ(r.applications(), (std::vector<std::string>{"VISA CREDIT", "VISA DEBIT"}));
    EXPECT_EQ(TVXEmvTransaction(TVXTransactionType::SALE).instanceClassName(), "TVXEmvTransaction");
}

// Every level's properties are reachable by name from the deepest class, with their kinds.
TEST_F(CardTransaction, DescribedClass_EmvTransaction_CoversAllLevels) {
    const auto& emv = TVXEmvTransaction::describedClass();
    for (const char* name : {"internalID", "totalAmount", "cardReader", "CVV2", "encryptedSwipe", "ksn",
                             "cardDataMacAlgorithmIdAndMacDOL", "terminalResponse", "applications"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(emv.lookUpProperty(name), nullptr);
    }
    EXPECT_EQ(emv.lookUpProperty("totalAmount")->declaredClassName(), "TVXAmount");
    EXPECT_EQ(emv.lookUpProperty("gatewayResponse")->declaredClassName(), "TVXGatewayResponse");
    EXPECT_EQ(emv.lookUpProperty("cardReader")->declaredClassName(), "TrovixCardReader");
    EXPECT_EQ(emv.lookUpProperty("currentStatus")->type.kind, platform::PropertyKind::Unsigned);
    EXPECT_EQ(emv.allProperties().size(), 32u + 13u + 28u + 5u);
}
