// Transactions for the store tests: an EMV sale with every kind of field the
// store codes (amounts, line items, gateway and terminal responses, a reader
// record, a signature, the card-data record, lists, dates, enumerations).
#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Storage/KeyedCoder.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXDrawPath.h"
#include "Trovix/Core/Components/TVXFeeLineItem.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Response/TVXMeaningfulMessage.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

#include <memory>
#include <string>

namespace storefixtures {

// Each call builds a new sale, so a test can change its copy freely. Only internalID varies
// between calls: the store tests write rows such as "A" and "B" that are otherwise alike and tell
// them apart by that ID alone.
inline std::shared_ptr<trovix::TVXEmvTransaction> fullEmvSale(const std::string& internalID = "20240102030405060700") {
    using namespace trovix;
    auto t = std::make_shared<TVXEmvTransaction>(TVXTransactionType::SALE);
    t->setInternalID(internalID);
    // The quarter second makes the time a non-integer that a double still holds exactly, so the
    // round-trip test can compare times for equality.
    t->setTransactionTime(platform::Date(1704164645.25));
    t->setCurrency(std::string("USD"));
    t->setSubtotal(TVXAmount::amountWithString("10.00"));
    t->addTaxItem(std::make_shared<TVXTaxLineItem>(std::string("State"), TVXAmount::amountWithString("8.25"),
                                                   TVXSurchargeCalculationMethod::PercentOfTotal));
    t->addTipItem(std::make_shared<TVXTipLineItem>(std::string("Tip"), TVXAmount::amountWithString("15"),
                                                   TVXSurchargeCalculationMethod::PercentOfTotal));
    t->addFeeItem(std::make_shared<TVXFeeLineItem>(std::string("Service"), TVXAmount::amountWithString("0.30"),
                                                   TVXSurchargeCalculationMethod::Fixed));
    // Runs once the subtotal, tax, tip and fee are in place, so that the total covers them. The
    // round-trip test expects a total of 12.74 from these inputs; changing a rate or the subtotal
    // means changing that number too, along with the authorized amount below.
    t->calculateAmounts();
    t->setPaymentMethod(TVXPaymentMethod::CREDIT);
    t->setCurrentStatus(TVXTransactionStatus::APPROVED);
    t->setNotes(std::string("table 4"));
    t->setCustomerEmail(std::string("ann@example.com"));
    t->setCustomerPhone(std::string("+15550100"));
    t->setApprovalCode(std::string("A1B2C3"));

    auto response = std::make_shared<TVXGatewayResponse>();
    response->setUniqueRef(std::string("REF-77"));
    response->setAuthorizedAmount(std::string("12.74"));
    response->setEmvTagListArray(platform::Array{"8A023030", "9F2701"});
    t->setGatewayResponse(response);
    auto terminal = std::make_shared<TVXTerminalResponse>();
    terminal->setCryptogram(std::string("ABCDEF0123456789"));
    terminal->setDetail(std::make_shared<TVXMeaningfulMessage>(platform::Value("reader"), std::string("APPROVED"),
                                                               std::string("online"), std::nullopt));
    t->setTerminalResponse(terminal);

    auto reader = std::make_shared<TVXOrrinZR2>();
    reader->setConnectionStatus(2);
    t->setCardReader(reader);

    auto signature = std::make_shared<TVXSignature>();
    // One point sets only a start and the other only a move, so both kinds are coded. Their order
    // matters: the round-trip test reads the move (5.5, 1) at index 1.
    auto step = std::make_shared<TVXDrawPath>();
    step->setStart(platform::Point(0, 0));
    auto move = std::make_shared<TVXDrawPath>();
    move->setMove(platform::Point(5.5, 1));
    signature->setSignaturePointsArray({step, move});
    auto path = platform::BezierPath::bezierPath();
    path->moveToPoint({0, 0});
    path->addQuadCurveToPoint({5, 0}, {0, 0});
    path->setLineWidth(2.5);
    signature->setSignaturePath(path);
    signature->setDetails(std::string("signed on glass"));
    t->setSignature(signature);

    // The cardholder name is the text the migration test searches for in the raw store file, so a
    // sale persisted there also shows whether the name in this record stays out of the clear.
    t->setEncryptedSwipe(platform::Dictionary{
        {"ksn", "FFFF9876543210E00001"}, {"encTrack2", "A1B2C3D4"}, {"maskedPAN", "411111******1111"},
        {"cardholderName", "ANN EXAMPLE"}, {"PAN", "4111111111111111"}, {"track1Length", "76"}});
    t->setCardExpiryMonth(std::string("12"));
    t->setCardExpiryYear(std::string("29"));
    t->setCardNumber(std::string("4111111111111111"));
    t->setAddress(std::string("1 Main St"));
    t->setPostalCode(std::string("12345"));
    // Set so that the cipher tests can show it being dropped; a restored sale has no value here.
    t->setCVV2(std::string("987"));
    t->setOnlineTransactionEmvPayload(std::string("9F02060000000012749F2608AABBCCDDEEFF0011"));
    t->setApplications({"VISA CREDIT", "VISA DEBIT"});
    t->setSelectedApplication(std::string("VISA CREDIT"));
    return t;
}

// Equal when the two objects code to the same tree (every coded property,
// nested objects by content).
inline bool sameCoding(const platform::Object& a, const platform::Object& b) {
    // The card verification value is outside this comparison: the round-trip test finds a sale and
    // its restored copy equal although only the sale has one.
    auto x = trovix::TVXKeyedCoding::coder().encodeObject(a);
    auto y = trovix::TVXKeyedCoding::coder().encodeObject(b);
    // An object that cannot be encoded equals nothing, so two failed encodings give false instead
    // of passing as a match.
    return x && y && x->sameContentAs(*y);
}

}  // namespace storefixtures
