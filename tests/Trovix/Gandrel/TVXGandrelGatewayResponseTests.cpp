// The gateway edition's response built from the gateway SDK's sale and
// refund responses, and the reader models' gateway device types.
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Trovix/Core/Reader/TVXOrrinOne.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TVXPellamC2XBT.h"
#include "Trovix/Core/Reader/TVXPellamOne.h"
#include "Trovix/Core/Reader/TVXTuskin.h"
#include "Trovix/Core/Utilities/TVXGandrelUtility.h"
#include "Trovix/Gandrel/GandrelFixture.h"

namespace gandreltest {
namespace {

using trovix::CoreRefundResponse;
using trovix::TVXGandrelUtility;

// A Pellam C2X BT model of the host's own, described as a class of its own.
class HostPellam : public trovix::TVXPellamC2XBT {};

// Every key of the gateway's JSON form lands where the key table says, sale and refund alike.
TEST(GandrelGatewayResponse, InitWithResponse_KeyTable_FieldsAsTabled) {
    struct Case {
        int currency;
        std::optional<std::string> expiry;
        std::string wantCurrency;
        std::optional<std::string> month, year;
    };
    const std::vector<Case> cases = {
        {51, "1230", "USD", "12", "30"}, {46, "0129", "THB", "01", "29"}, {47, "1", "TRY", std::nullopt, std::nullopt},
        {54, "", "ZAR", std::nullopt, std::nullopt}, {0, std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wantCurrency + "/" + c.expiry.value_or("none"));
        auto sale = std::make_shared<CoreSaleResponse>();
        sale->setCurrency(c.currency);
        sale->setExpiryDate(c.expiry);
        sale->setCardNumber(std::string("************0119"));
        sale->setDescriptionCode(std::string("APPROVAL"));
        sale->setDateTime(std::string("2026-12-17T09:30:00"));
        sale->setUniqueRef(std::string("GW7"));
        sale->setAuthorizedAmount(std::string("10.00"));
        sale->setApprovalCode(std::string("OK1234"));
        sale->setCardType(std::string("VISA"));
        sale->setInputMethod(2);
        TVXGandrelGatewayResponse r(sale);
        EXPECT_EQ(r.currency(), std::optional<std::string>(c.wantCurrency));
        EXPECT_EQ(r.expiryDate(), c.expiry);
        EXPECT_EQ(r.cardExpiryMonth(), c.month);
        EXPECT_EQ(r.cardExpiryYear(), c.year);
        EXPECT_EQ(r.cardNumber(), std::optional<std::string>("************0119"));
        EXPECT_EQ(r.maskedPAN(), r.cardNumber());
        EXPECT_EQ(r.statusDescription(), std::optional<std::string>("APPROVAL"));
        ASSERT_TRUE(r.transactionTime());
        EXPECT_EQ(r.uniqueRef(), std::optional<std::string>("GW7"));
        EXPECT_EQ(r.authorizedAmount(), std::optional<std::string>("10.00"));
        EXPECT_EQ(r.approvalCode(), std::optional<std::string>("OK1234"));
        EXPECT_EQ(r.cardType(), std::optional<std::string>("VISA"));
        EXPECT_EQ(r.transactionResponse().objectAs<CoreSaleResponse>(), sale);
        EXPECT_FALSE(r.emvTagListArray());

        auto refund = std::make_shared<CoreRefundResponse>();
        refund->setCurrency(c.currency);
        refund->setExpiryDate(c.expiry);
        TVXGandrelGatewayResponse rr(refund);
        EXPECT_EQ(rr.currency(), std::optional<std::string>(c.wantCurrency));
        EXPECT_EQ(rr.cardExpiryMonth(), c.month);
        EXPECT_EQ(rr.getEmvPayload(), "");
    }
}

// Approval by the code, ignoring case; a gateway date that does not read leaves no time.
TEST(GandrelGatewayResponse, IsApproved_Codes_OnlyAApproves) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"A", true}, {"a", true}, {"D", false}, {"", false}, {" ", false}, {std::nullopt, false}, {"AA", false}};
    for (const auto& [code, approved] : cases) {
        SCOPED_TRACE(code.value_or("none"));
        auto sale = std::make_shared<CoreSaleResponse>();
        sale->setCode(code);
        sale->setDateTime(std::string("not a date"));
        TVXGandrelGatewayResponse r(sale);
        EXPECT_EQ(r.isApproved(), approved);
        EXPECT_FALSE(r.transactionTime());
    }
}

// The reader's online result: the gateway's 91 with an 8A from the code; none for a refund or no response.
TEST(GandrelGatewayResponse, GetEmvPayload_SaleAndOthers_ResultOrEmpty) {
    auto sale = std::make_shared<CoreSaleResponse>();
    sale->setCode(std::string("A"));
    auto tag = std::make_shared<CoreEmvTag>();
    tag->setHex(std::string("91"));
    tag->setValue(std::string("0102030405060708"));
    auto receipt = std::make_shared<CoreEmvTag>();
    receipt->setHex(std::string("91"));
    receipt->setValue(std::string("FFFF"));
    receipt->setEmvDescription(std::string("RECEIPT_ISSUER"));
    sale->setEmvTagListArray(std::vector<std::shared_ptr<CoreEmvTag>>{tag, receipt});
    const std::string payload = TVXGandrelGatewayResponse(sale).getEmvPayload();
    EXPECT_NE(payload.find("91080102030405060708"), std::string::npos) << payload;
    EXPECT_NE(payload.find("8A023030"), std::string::npos) << payload;
    EXPECT_EQ(payload.find("FFFF"), std::string::npos) << payload;
    EXPECT_EQ(TVXGandrelGatewayResponse(std::make_shared<CoreRefundResponse>()).getEmvPayload(), "");
    EXPECT_EQ(TVXGandrelGatewayResponse(nullptr).getEmvPayload(), "");
}

// Device types by the model's own class: a listed model, an unlisted one and a subclass of a listed one.
TEST(GandrelUtility, CardReaderType_Models_AsTabled) {
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(trovix::TVXPellamC2XBT()), std::optional<std::string>("PELLAM_C2X"));
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(trovix::TVXPellamOne()), std::optional<std::string>("PELLAM"));
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(trovix::TVXTuskin()), std::optional<std::string>("TUSKIN"));
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(trovix::TVXOrrinZR2()), std::optional<std::string>("ZODERER"));
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(trovix::TVXOrrinOne()), std::nullopt);
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(HostPellam()), std::nullopt);
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(std::string("TVXOrrinTwo")), std::optional<std::string>("ORRIN"));
    EXPECT_EQ(TVXGandrelUtility::cardReaderType(std::string("TVXOrrinOne")), std::nullopt);
}

}  // namespace
}  // namespace gandreltest
