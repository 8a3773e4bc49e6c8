#include "CoreTestDoubles.h"

#include "Platform/Text/Date.h"
#include "Platform/Text/TimeZone.h"
#include "Trovix/Core/Components/TVXFeeLineItem.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Services/MethodNotImplementedException.h"
#include "Trovix/Core/Services/SubtotalNotProvidedException.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXCardTransaction.h"
#include "Trovix/Core/Transaction/TVXTransactionUtility.h"
#include "Trovix/Core/User/TVXUser.h"
#include "Trovix/Trovix.h"

#include <gtest/gtest.h>

using namespace trovix;
using namespace trovix_test;
using M = TVXSurchargeCalculationMethod;
using S = TVXTransactionStatus;

namespace {

std::shared_ptr<TVXAmount> amount(const char* text) { return TVXAmount::amountWithString(text); }

class Transaction : public ::testing::Test {
protected:
    void TearDown() override {
        TVXPersistenceService::setSharedInstance(nullptr);
        platform::Date::setClock({});
    }
};

}  // namespace

// The worked example: tax on the subtotal, tip on subtotal + tax, fee on the running total.
TEST_F(Transaction, CalculateAmounts_TaxTipFee_Totals1274) {
    TVXTransaction t(TVXTransactionType::SALE);
    auto subtotal = amount("10.00");
    t.setSubtotal(subtotal);
    t.addTaxItem(std::make_shared<TVXTaxLineItem>("Tax", amount("8.25"), M::PercentOfTotal));
    t.addTipItem(std::make_shared<TVXTipLineItem>("Tip", amount("15"), M::PercentOfTotal));
    t.addFeeItem(std::make_shared<TVXFeeLineItem>("Fee", amount("0.30"), M::Fixed));

    auto total = t.calculateAmounts();
    EXPECT_EQ(total, t.totalAmount());
    EXPECT_EQ(t.tax()->stringValue(), "0.82");
    EXPECT_EQ(t.tip()->stringValue(), "1.62");
    EXPECT_EQ(t.fee()->stringValue(), "0.3");
    EXPECT_EQ(total->stringValue(), "12.74");
    EXPECT_EQ(t.subtotal(), subtotal);
    EXPECT_EQ(subtotal->stringValue(), "10");

    // Computing again gives the same, and items were recalculated, not summed twice.
    EXPECT_EQ(t.calculateAmounts()->stringValue(), "12.74");
}

// Which base each list sees: every tax item the subtotal, tips subtotal + tax, "% of Subtotal" the subtotal.
TEST_F(Transaction, CalculateAmounts_Bases_PerListAndMethod) {
    TVXTransaction t(TVXTransactionType::SALE);
    t.setSubtotal(amount("100"));
    t.addTaxItem(std::make_shared<TVXTaxLineItem>("A", amount("10"), M::PercentOfTotal));
    t.addTaxItem(std::make_shared<TVXTaxLineItem>("B", amount("10"), M::PercentOfTotal));
    t.addTipItem(std::make_shared<TVXTipLineItem>("OnTotal", amount("10"), M::PercentOfTotal));
    t.addTipItem(std::make_shared<TVXTipLineItem>("OnSubtotal", amount("10"), M::PercentOfSubtotal));
    t.addFeeItem(std::make_shared<TVXFeeLineItem>("Fee", amount("1"), M::PercentOfTotal));
    t.calculateAmounts();
    EXPECT_EQ(t.getTaxItem("A")->amount()->stringValue(), "10");
    EXPECT_EQ(t.getTaxItem("B")->amount()->stringValue(), "10");        // not 11: both on the subtotal
    EXPECT_EQ(t.getTipItem("OnTotal")->amount()->stringValue(), "12");  // 120 x 10 %
    EXPECT_EQ(t.getTipItem("OnSubtotal")->amount()->stringValue(), "10");
    EXPECT_EQ(t.getFeeItem("Fee")->amount()->stringValue(), "1.42");    // 142 x 1 %
    EXPECT_EQ(t.totalAmount()->stringValue(), "143.42");
}

// Without line items tax, tip and fee are 0 and the total is a new amount equal to the subtotal.
TEST_F(Transaction, CalculateAmounts_NoItems_TotalIsSubtotal) {
    TVXTransaction t(TVXTransactionType::SALE);
    auto subtotal = amount("10.005");
    t.setSubtotal(subtotal);
    auto total = t.calculateAmounts();
    EXPECT_NE(total, subtotal);
    EXPECT_EQ(total->stringValue(), "10");
    EXPECT_EQ(t.tax()->stringValue(), "0");
    EXPECT_EQ(t.tip()->stringValue(), "0");
    EXPECT_EQ(t.fee()->stringValue(), "0");
}

// No subtotal raises SubtotalNotProvidedException and leaves the total as it was.
TEST_F(Transaction, CalculateAmounts_NoSubtotal_RaisesAndKeepsTotal) {
    TVXTransaction t(TVXTransactionType::SALE);
    auto earlier = amount("5");
    t.setTotalAmount(earlier);
    try {
        t.calculateAmounts();
        ADD_FAILURE() << "no exception";
    } catch (const SubtotalNotProvidedException& e) {
        EXPECT_EQ(e.name(), "SubtotalNotProvidedException");
        EXPECT_EQ(e.reason(), "Subtotal not provided");
    }
    EXPECT_EQ(t.totalAmount(), earlier);

    // A "% of Subtotal" item computed alone also needs the subtotal.
    t.addTaxItem(std::make_shared<TVXTaxLineItem>("Tax", amount("5"), M::PercentOfSubtotal));
    EXPECT_THROW(t.calculateTaxAmount(), SubtotalNotProvidedException);
}

// An add replaces the item of the same name and moves it to the end; get does not change the list;
// each list is searched on its own.
TEST_F(Transaction, LineItemLists_AddGetRemove_ByExactName) {
    TVXTransaction t(TVXTransactionType::SALE);
    auto a = std::make_shared<TVXTaxLineItem>("A", amount("1"), M::Fixed);
    auto b = std::make_shared<TVXTaxLineItem>("B", amount("2"), M::Fixed);
    auto a2 = std::make_shared<TVXTaxLineItem>("A", amount("3"), M::Fixed);
    t.addTaxItem(a);
    t.addTaxItem(b);
    t.addTaxItem(a2);
    ASSERT_EQ(t.taxItems().size(), 2u);
    EXPECT_EQ(t.taxItems()[0], b);
    EXPECT_EQ(t.taxItems()[1], a2);
    EXPECT_EQ(t.getTaxItem("A"), a2);
    EXPECT_EQ(t.getTaxItem("a"), nullptr);
    EXPECT_EQ(t.taxItems()[0], b);

    t.addTipItem(std::make_shared<TVXTipLineItem>("Same", amount("1"), M::Fixed));
    EXPECT_EQ(t.getFeeItem("Same"), nullptr);
    auto fee = std::make_shared<TVXFeeLineItem>("Same", amount("1"), M::Fixed);
    t.addFeeItem(fee);
    EXPECT_EQ(t.getFeeItem("Same"), fee);
    t.removeFeeItem("Same");
    EXPECT_EQ(t.getFeeItem("Same"), nullptr);
    EXPECT_NE(t.getTipItem("Same"), nullptr);
    t.removeTaxItem("missing");
    EXPECT_EQ(t.taxItems().size(), 2u);
}

// Identifiers carry the calendar year (also on 31 December in a week of the next year)
// and are strictly increasing, also within one millisecond and with the clock set back.
TEST_F(Transaction, GenerateTransactionID_SameInstantAndYearEnd_CalendarYearStrictlyIncreasing) {
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("UTC"));
    // 2024-12-31 12:00:00.123 UTC: a Tuesday in week 1 of the week-based year 2025.
    platform::Date::setClock([] { return platform::Date(1735646400.123); });
    const std::string first = TVXTransactionUtility::generateTransactionID();
    EXPECT_EQ(first, "202412311200001230");
    const std::string second = TVXTransactionUtility::generateTransactionID();
    EXPECT_EQ(second, "202412311200001231");

    platform::Date::setClock([] { return platform::Date(1735646000.0); });  // set back
    const std::string third = TVXTransactionUtility::generateTransactionID();
    EXPECT_GT(third, second);
    EXPECT_EQ(third.size(), 18u);

    TVXTransaction t1(TVXTransactionType::SALE);
    TVXTransaction t2(TVXTransactionType::SALE);
    EXPECT_NE(t1.internalID(), t2.internalID());
    EXPECT_EQ(t1.transactionTime(), platform::Date(1735646000.0));
    EXPECT_EQ(t1.currentStatus(), S::UNKNOWN);
    EXPECT_EQ(t1.pendingStatus(), S::UNKNOWN);
}

// Identifiers carry the device zone's time, also after the zone changed between two of them.
TEST_F(Transaction, GenerateTransactionID_DeviceZoneChanged_NewZoneTime) {
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("UTC"));
    platform::Date::setClock([] { return platform::Date(1735646400.123); });
    EXPECT_EQ(TVXTransactionUtility::generateTransactionID(), "202412311200001230");
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Asia/Tokyo"));
    EXPECT_EQ(TVXTransactionUtility::generateTransactionID(), "202412312100001230");
}

// Cancel moves only the pending status and stores the transaction once.
TEST_F(Transaction, Cancel_Approved_PendingCancelledAndPersisted) {
    auto store = RecordingPersistenceService::install();
    TVXTransaction t(TVXTransactionType::SALE);
    t.setCurrentStatus(S::APPROVED);
    t.cancel();
    EXPECT_TRUE(t.isCancelled());
    EXPECT_EQ(t.currentStatus(), S::APPROVED);
    ASSERT_EQ(store->records.size(), 1u);
    EXPECT_EQ(store->records[0].pendingStatus, S::CANCELLED);
    EXPECT_EQ(store->records[0].internalID, t.internalID());
}

// Persisting without an installed store does nothing and does not fail.
TEST_F(Transaction, Persist_NoStore_DoesNothing) {
    TVXTransaction t(TVXTransactionType::SALE);
    EXPECT_NO_THROW(t.persist());
    EXPECT_NO_THROW(t.cancel());
}

// An approving answer gives status 7, the approved amount from its text, identifiers, texts and
// the terminal user's name, and one persist; a declining one gives 5.
TEST_F(Transaction, ApplyGatewayResponse_ApprovingAndDeclining_StatusAmountAndOnePersist) {
    auto terminal = std::make_shared<TrovixTerminal>();
    Trovix::initializeWithTerminal(terminal);
    TVXUser::createWithUsername("clerk", "pw");
    auto store = RecordingPersistenceService::install();

    TVXTransaction t(TVXTransactionType::SALE);
    auto approving = std::make_shared<ApprovingOnCodeResponse>("A");
    approving->setAuthorizedAmount("12.345");
    approving->setUniqueRef("REF-1");
    approving->setStatusDescription("APPROVAL");
    t.applyGatewayResponse(approving);
    EXPECT_EQ(t.currentStatus(), S::APPROVED);
    EXPECT_EQ(t.approvedAmount()->stringValue(), "12.34");
    EXPECT_EQ(t.externalID(), "REF-1");
    EXPECT_EQ(t.responseText(), "APPROVAL");
    EXPECT_EQ(t.user(), "clerk");
    EXPECT_EQ(t.gatewayResponse(), approving);
    EXPECT_TRUE(t.isApproved());
    ASSERT_EQ(store->records.size(), 1u);
    EXPECT_EQ(store->records[0].currentStatus, S::APPROVED);

    TVXTransaction d(TVXTransactionType::SALE);
    auto declining = std::make_shared<ApprovingOnCodeResponse>("D");
    d.applyGatewayResponse(declining);
    EXPECT_EQ(d.currentStatus(), S::DECLINED);
    EXPECT_EQ(d.approvedAmount(), nullptr);  // no authorised amount given
    EXPECT_FALSE(d.isApproved());
    EXPECT_EQ(store->records.size(), 2u);

    auto notANumber = std::make_shared<ApprovingOnCodeResponse>("a");
    notANumber->setAuthorizedAmount("n/a");
    d.applyGatewayResponse(notANumber);
    EXPECT_TRUE(d.approvedAmount()->decimalValue().isNaN());
    EXPECT_EQ(d.currentStatus(), S::APPROVED);
}

// No response at all declines the transaction, empties what a response gave, and stores it (plain and card).
TEST_F(Transaction, ApplyGatewayResponse_NoResponse_DeclinedAndPersisted) {
    auto store = RecordingPersistenceService::install();
    TVXTransaction t(TVXTransactionType::SALE);
    auto approving = std::make_shared<ApprovingOnCodeResponse>("A");
    approving->setAuthorizedAmount("5.00");
    approving->setUniqueRef("REF-1");
    t.applyGatewayResponse(approving);
    ASSERT_EQ(t.currentStatus(), S::APPROVED);
    t.applyGatewayResponse(nullptr);
    EXPECT_EQ(t.currentStatus(), S::DECLINED);
    EXPECT_FALSE(t.gatewayResponse());
    EXPECT_FALSE(t.externalID());
    EXPECT_FALSE(t.approvedAmount());
    EXPECT_FALSE(t.isApproved());
    ASSERT_EQ(store->records.size(), 2u);
    EXPECT_EQ(store->records[1].currentStatus, S::DECLINED);

    TVXCardTransaction card(TVXTransactionType::SALE);
    card.applyGatewayResponse(nullptr);
    EXPECT_EQ(card.currentStatus(), S::DECLINED);
    EXPECT_EQ(store->records.size(), 3u);
}

// A response class that does not answer isApproved raises, keeping the fields taken over.
TEST_F(Transaction, ApplyGatewayResponse_BaseResponse_RaisesAfterCopying) {
    TVXTransaction t(TVXTransactionType::SALE);
    auto base = std::make_shared<TVXGatewayResponse>();
    base->setUniqueRef("REF");
    EXPECT_THROW(t.applyGatewayResponse(base), MethodNotImplementedException);
    EXPECT_EQ(t.externalID(), "REF");
    EXPECT_THROW(t.isApproved(), MethodNotImplementedException);
}

// The status predicates over every status, pending and current.
TEST_F(Transaction, StatusPredicates_AllStatuses_MatchTheirSets) {
    const std::set<int> finalized{6, 7, 10}, approval{3, 4, 6, 7, 10}, decline{5, 9, 11, 12};
    for (int s = 0; s <= 13; ++s) {
        SCOPED_TRACE(s);
        TVXTransaction t(TVXTransactionType::SALE);
        t.setCurrentStatus(static_cast<S>(s));
        EXPECT_EQ(t.isFinalized(), finalized.count(s) == 1);
        EXPECT_EQ(t.isApprovalRelatedStatus(), approval.count(s) == 1);
        EXPECT_EQ(t.isReversalOrDeclineStatus(), decline.count(s) == 1);
        EXPECT_EQ(t.isCancelled(), s == 9);
        EXPECT_EQ(t.isSuspended(), s == 8);
        TVXTransaction p(TVXTransactionType::SALE);
        p.setPendingStatus(static_cast<S>(s));
        EXPECT_EQ(p.isCancelled(), s == 9);
        EXPECT_EQ(p.isSuspended(), s == 8);
    }
}

// The operations the editions supply raise on the base; the class name is the object's own.
TEST_F(Transaction, AbstractOperations_Base_RaiseMethodNotImplemented) {
    TVXTransaction t(TVXTransactionType::SALE);
    EXPECT_THROW(t.createReversal(), MethodNotImplementedException);
    EXPECT_THROW(t.execute([](S, std::shared_ptr<TVXMeaningfulError>) {}), MethodNotImplementedException);
    EXPECT_THROW(t.proceed(), MethodNotImplementedException);
    EXPECT_EQ(t.instanceClassName(), "TVXTransaction");
    t.setInstanceClassName("Other");
    EXPECT_EQ(t.valueForKey("instanceClassName"), platform::Value("TVXTransaction"));
    t.setApproved(true);
    EXPECT_FALSE(t.isApproved());
}
