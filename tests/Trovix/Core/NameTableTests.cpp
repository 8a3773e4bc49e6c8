#include "Trovix/Core/Reader/TVXCardReaderInterfaces.h"
#include "Trovix/Core/Reader/TVXCardTypes.h"
#include "Trovix/Core/Utilities/TVXCardholderVerificationMethods.h"
#include "Trovix/Core/Utilities/TVXPaymentMethods.h"
#include "Trovix/Core/Utilities/TVXPaymentStatuses.h"
#include "Trovix/Core/Utilities/TVXSurchargeCalculationMethods.h"
#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"
#include "Trovix/Core/Utilities/TVXTransactionTypes.h"

#include <gtest/gtest.h>

#include <set>

using namespace trovix;

namespace {

using Names = std::vector<std::string>;

// Checks that the table maps name i to number i both ways, for exactly these
// names, and that the number after the last has no name.
template <class Companion, class E>
void expectTable(const std::map<std::string, std::uint64_t>& table, const Names& names) {
    EXPECT_EQ(table.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(table.at(names[i]), i);
        EXPECT_EQ(Companion::enumValue(names[i]), static_cast<E>(i));
        EXPECT_EQ(Companion::valueOf(static_cast<E>(i)), names[i]);
    }
    EXPECT_EQ(Companion::valueOf(static_cast<E>(names.size())), std::nullopt);
    EXPECT_EQ(Companion::enumValue("no such name"), static_cast<E>(0));
    EXPECT_EQ(Companion::enumValue(std::nullopt), static_cast<E>(0));
}

}  // namespace

// Every name table, both ways, with unknown names giving 0 and unknown numbers nothing.
TEST(NameTables, EnumValueAndValueOf_EveryTable_BothWays) {
    expectTable<TVXTransactionStatuses, TVXTransactionStatus>(
        TVXTransactionStatuses::transactionStatuses(),
        {"UNKNOWN", "OPEN", "PENDING", "PRE_AUTHORIZED", "AUTHORIZED", "DECLINED", "PARTIALLY_APPROVED", "APPROVED",
         "SUSPENDED", "CANCELLED", "FINALIZED", "REVERSED", "DELETED", "FAILED"});
    expectTable<TVXTransactionTypes, TVXTransactionType>(
        TVXTransactionTypes::transactionTypes(),
        {"REVERSEAUTH", "AUTHONLY", "CAPTURE", "VOID", "SALE", "REFUND", "ADMIN"});
    expectTable<TVXPaymentMethods, TVXPaymentMethod>(
        TVXPaymentMethods::paymentMethods(),
        {"UNSPECIFIED", "DEBIT", "CREDIT", "CASH", "CHECK", "CRYPTO", "STORED_VALUE"});
    expectTable<TVXPaymentStatuses, TVXPaymentStatus>(
        TVXPaymentStatuses::paymentStatuses(),
        {"UNKNOWN", "INCOMPLETE", "PENDING", "COMPLETED", "AUTHORIZED", "REFUNDED", "VOIDED"});
    expectTable<TVXSurchargeCalculationMethods, TVXSurchargeCalculationMethod>(
        TVXSurchargeCalculationMethods::surchargeCalculationMethods(),
        {"None", "Fixed", "% of Subtotal", "% of Total"});
    expectTable<TVXCardholderVerificationMethods, TVXCardholderVerificationMethod>(
        TVXCardholderVerificationMethods::cvms(),
        {"UNKNOWN", "NONE", "PIN", "SIGNATURE", "BIOMETRIC", "VOICE", "OTHER"});

    // An unknown type name reads as 0, which is REVERSEAUTH; names are case-sensitive.
    EXPECT_EQ(TVXTransactionTypes::enumValue("sale"), TVXTransactionType::REVERSEAUTH);
    EXPECT_EQ(TVXSurchargeCalculationMethods::enumValue("fixed"), TVXSurchargeCalculationMethod::None);
}

// The card-reader layer's two tables: card interfaces and card brands, names compared exactly.
TEST(NameTables, EnumValueAndValueOf_CardInterfacesAndCardTypes_BothWays) {
    expectTable<TVXCardReaderInterfaces, TVXCardReaderInterface>(
        TVXCardReaderInterfaces::cardInterfaces(),
        {"TVXCardReaderInterfaceSwipe", "TVXCardReaderInterfaceInsert", "TVXCardReaderInterfaceTap",
         "TVXCardReaderInterfaceSwipeOrInsert", "TVXCardReaderInterfaceSwipeOrTap",
         "TVXCardReaderInterfaceSwipeOrInsertOrTap", "TVXCardReaderInterfaceInsertOrTap",
         "TVXCardReaderInterfaceManualPanEntry", "TVXCardReaderInterfaceQRCode"});
    expectTable<TVXCardTypes, TVXCardType>(
        TVXCardTypes::cardTypes(),
        {"MASTERCARD", "VISA", "DINERS", "DISCOVER", "JCB", "LASER", "MAESTRO", "SOLO", "SWITCH", "LINX",
         "NCB DEBIT", "JETS DEBIT", "AMEX", "NARANJA", "CABAL", "MAS"});

    EXPECT_EQ(TVXCardReaderInterfaces::enumValue("TVXCardReaderInterfaceQRCode"), TVXCardReaderInterface::QRCode);
    EXPECT_EQ(TVXCardTypes::enumValue("AMEX"), TVXCardType::AMEX);
    // An underscore for the blank, or lower case, is no name: 0, which is MASTERCARD.
    EXPECT_EQ(TVXCardTypes::enumValue("NCB_DEBIT"), TVXCardType::MASTERCARD);
    EXPECT_EQ(TVXCardTypes::enumValue("amex"), TVXCardType::MASTERCARD);
    EXPECT_EQ(TVXCardTypes::valueOf(static_cast<TVXCardType>(16)), std::nullopt);
}

// The approval set is {3,4,6,7,10} and the decline set {5,9,11,12}; the rest is neither.
TEST(TransactionStatuses, CheckApprovalAndDecline_AllStatuses_MatchSets) {
    const std::set<int> approval{3, 4, 6, 7, 10};
    const std::set<int> decline{5, 9, 11, 12};
    for (int s = 0; s <= 14; ++s) {
        SCOPED_TRACE(s);
        auto status = static_cast<TVXTransactionStatus>(s);
        EXPECT_EQ(TVXTransactionStatuses::checkTransactionApprovalStatusFor(status), approval.count(s) == 1);
        EXPECT_EQ(TVXTransactionStatuses::checkTransactionDeclinedStatusFor(status), decline.count(s) == 1);
    }
}

// Tag 9F34: the low six bits of the first byte decide; short or blank text is UNKNOWN.
TEST(CardholderVerificationMethods, CvmFromTag9f34_Cases_DecodesFirstByte) {
    using M = TVXCardholderVerificationMethod;
    const std::vector<std::pair<std::optional<std::string>, M>> cases{
        {"420300", M::PIN},       {"410300", M::PIN},       {"02", M::PIN},        {"04", M::PIN},
        {"5E0300", M::SIGNATURE}, {"1E0300", M::SIGNATURE}, {"9e0000", M::SIGNATURE},
        {"03", M::SIGNATURE},     {"05", M::SIGNATURE},     {"1F0302", M::NONE},   {"00", M::NONE},
        {"3F0000", M::OTHER},     {"06", M::OTHER},         {"", M::UNKNOWN},      {"4", M::UNKNOWN},
        {"  \n", M::UNKNOWN},     {std::nullopt, M::UNKNOWN}, {"ZZ0000", M::UNKNOWN},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("(none)"));
        EXPECT_EQ(TVXCardholderVerificationMethods::cvmFromTag9f34(text), expected);
    }
}
