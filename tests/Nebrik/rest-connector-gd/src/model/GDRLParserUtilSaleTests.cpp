/*
 * Checks how a sale request and a terminal become a gateway sale message. The conversion computes
 * tax on the base amount, then a percentage tip on the taxed amount, and adds both into the amount
 * sent; the tests follow this with exact numbers. One test compares the complete chain and JSON of
 * a full EMV sale, and a table of cases covers defaults, omitted fields and card kinds. Others
 * cover the signature, which conversion takes out of the request, the addTax and addTip helpers,
 * generated order ids, and silence of the log.
 */
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleAppleWallet.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrackContactless.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using platform::Value;
using trovix::CoreCustomField;
using trovix::CoreSale;
using trovix::CoreSaleEmv;
using trovix::CoreSecureCard;
using trovix::CoreSignature;
using trovix::CoreTax;
using trovix::CoreTerminal;
using trovix::CoreTip;
using trovix::GDJSONModel;
using trovix::GDRLParserUtil;
using trovix::GDRLSale;

namespace {

// The cases below pass other currency numbers: 26 comes out as JPY, and 0 gives a message without
// a currency.
CoreTerminal terminal(int currency = 51) {
    return CoreTerminal(std::string("4321"), std::string("s3cret"), currency, std::string("CHP"));
}

// Carries just a name and a rate; the amount is left for the conversion to compute.
std::shared_ptr<CoreTax> tax(const char* name, std::optional<double> percentage) {
    auto t = std::make_shared<CoreTax>();
    t->setName(std::string(name));
    t->setPercentage(percentage);
    return t;
}

// Percentage, amount and type can each be left unset, because the conversion picks its calculation
// from which of them are present and from the type.
std::shared_ptr<CoreTip> tip(std::optional<double> percentage, std::optional<double> amount,
                             std::optional<std::string> type) {
    auto t = std::make_shared<CoreTip>();
    t->setPercentage(percentage);
    t->setAmount(amount);
    t->setTipType(std::move(type));
    return t;
}

// The populated EMV sale: 10.00 USD, VAT 10 %, a 15 % tip, one tag.
std::shared_ptr<CoreSaleEmv> populatedEmvSale() {
    // Works out as 10.00 plus 1.00 tax, then 15 % of 11.00 = 1.65 tip, which gives 12.65. The tip
    // is therefore charged on the tax as well.
    auto sale = std::make_shared<CoreSaleEmv>(10.0, std::string("ORD123"));
    sale->setDeviceType(std::string("RDR"));
    sale->setCardType(std::string("BRANDX"));
    sale->setKsn(std::string("FFFF01"));
    // Given as a map from tag to value; the message turns it into a list of hex and value records.
    sale->setEmvTags(platform::Dictionary{{"9F02", Value("000000001000")}});
    sale->setTransactionInputMethod(0);
    sale->setTax(tax("VAT", 10.0));
    sale->setTip(tip(15.0, std::nullopt, std::string("PERCENTAGE")));
    // Request type 1 comes out as SALE.
    sale->setSaleRequestType(1);
    sale->setAutoReady(true);
    return sale;
}

// One complete stroke, from touch down to touch up, so that there is something to encode.
std::shared_ptr<CoreSignature> capturedSignature() {
    auto signature = std::make_shared<CoreSignature>();
    signature->startTouch(10, 20);
    signature->moveTouch(30, 40);
    signature->upTouch();
    return signature;
}

// Dereferences without checks, so the sale needs an amount record that holds a number.
double amountOf(const GDRLSale& sale) { return *sale.amount()->amount()->toDouble(); }

}  // namespace

// The populated EMV sale chains in the fixed order and goes out signed with exactly its twelve keys.
TEST(GDRLParserUtil, ParseCoreSale_PopulatedEmvSale_ChainKeysAndAmount) {
    auto message = GDRLParserUtil::parseCoreSale(*populatedEmvSale(), terminal());
    // Set before calcHash, as the date-time is part of the text it hashes.
    message->setDateTime(Value("2024-05-01T14:03:22"));
    // The chain before the signing step, which wraps it with the date-time and the secret.
    const std::string expected =
        "RDR:ORD123:BRANDX:9F02:000000001000:FFFF01:SALE:VAT:1000000:100:USD:150000:PERCENTAGE:165:USD:4321:CHP:"
        "1265:USD:true";
    // Amounts chain in minor units: tax 100, tip 165 and total 1265. The rates have scales of
    // their own, with 10.0 for the tax as 1000000 and 15.0 for the tip as 150000, so the two
    // cannot share one expected factor.
    const auto input = message->calcHash();
    // The returned text includes the date-time and the secret around the chain; it is the input of
    // the digest checked below.
    EXPECT_EQ(input, ":" + expected + ":2024-05-01T14:03:22:s3cret");
    // Serialized after calcHash, because the hash record is expected among the keys.
    const platform::Dictionary& json = message->serialize();
    // Compared without sorting, so the alphabetical order of the keys is checked too.
    EXPECT_EQ(json.keys(), (std::vector<std::string>{"account", "amount", "autoReady", "dateTime", "deviceType",
                                                     "hash", "orderId", "paymentMethod", "receiptDetailsRequired",
                                                     "requestType", "taxes", "tip"}));
    EXPECT_EQ(GDJSONModel::jsonText(*json.get("amount")), R"({"amount":"12.65","currency":"USD"})");
    EXPECT_EQ(*json.get("receiptDetailsRequired"), Value(true));
    // The digest is recomputed from the returned input, which ties the text checked above to the
    // hash that goes out.
    EXPECT_EQ(GDJSONModel::jsonText(*json.get("hash")),
              R"({"digest":")" + trovix::CoreUtil::generateSha256(*input) + R"(","messageDigestAlgorithm":"SHA_256"})");
    EXPECT_EQ(GDJSONModel::jsonText(*json.get("paymentMethod")),
              R"({"emv":{"cardType":"BRANDX","emvTags":[{"hex":"9F02","value":"000000001000"}],"ksn":"FFFF01"}})");
    // Amounts are written as text with two places, while the percentage stays a JSON number.
    EXPECT_EQ(GDJSONModel::jsonText(*json.get("taxes")),
              R"({"tax":[{"amount":"1.00","currency":"USD","name":"VAT","percentage":10.0}]})");
    EXPECT_EQ(GDJSONModel::jsonText(*json.get("tip")),
              R"({"amount":"1.65","currency":"USD","percentage":15.0,"tipType":"PERCENTAGE"})");
}

// Conversion edge cases: computed tax and tip, order ids, type fields, stored-card fields, customer and account.
TEST(GDRLParserUtil, ParseCoreSale_EdgeCases_MessageFields) {
    // Requests are built by a function, so a case gets its own fresh object. That matters because
    // a conversion can change the request it is given. The currency is the terminal's number, and
    // check receives the finished message.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<CoreSale>()> request;
        int currency;
        std::function<void(const GDRLSale&)> check;
    };
    const Case cases[] = {
        {"tax 10 %, tip 15 % on 10.00 USD",
         [] {
             // Tax is 10 % of 10.00 = 1.00; the tip is 15 % of 11.00 = 1.65. Taking the tip from
             // the bare amount would give 1.50 and a total of 12.50.
             auto s = std::make_shared<CoreSale>(10.0);
             s->setTax(tax("VAT", 10.0));
             s->setTip(tip(15.0, std::nullopt, std::nullopt));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             const auto line = m.taxes()->tax().elementsOf<trovix::GDRLTax>().at(0);
             EXPECT_DOUBLE_EQ(*line->amount()->toDouble(), 1.0);
             EXPECT_EQ(line->currency(), Value("USD"));
             EXPECT_DOUBLE_EQ(*m.tip()->amount()->toDouble(), 1.65);
             EXPECT_DOUBLE_EQ(amountOf(m), 12.65);
             // A percentage is enough to compute the tip; the missing type is not filled in.
             EXPECT_FALSE(m.tip()->tipType());
         }},
        {"JPY 100 with tax 2.5 %",
         [] {
             // 2.5 % of 100 is 2.5, but JPY has no decimal places, so the tax becomes 2. The tie
             // goes down to 2 here, so rounding halves up would break this case.
             auto s = std::make_shared<CoreSale>(100.0);
             s->setTax(tax("CT", 2.5));
             return s;
         },
         26,
         [](const GDRLSale& m) {
             EXPECT_DOUBLE_EQ(*m.taxes()->tax().elementsOf<trovix::GDRLTax>().at(0)->amount()->toDouble(), 2.0);
             EXPECT_DOUBLE_EQ(amountOf(m), 102.0);
             EXPECT_EQ(m.amount()->currency(), Value("JPY"));
         }},
        {"fixed tip 2.345 USD",
         [] {
             // A fixed amount is added as it is: 10.00 plus 2.345 gives 12.345, with no rounding
             // in the message and no percentage.
             auto s = std::make_shared<CoreSale>(10.0);
             s->setTip(tip(std::nullopt, 2.345, std::string("FIXED_AMOUNT")));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             EXPECT_EQ(m.tip()->amount(), Value(2.345));
             EXPECT_DOUBLE_EQ(amountOf(m), 12.345);
             EXPECT_FALSE(m.tip()->percentage());
         }},
        {"percentage 10 and amount 5 of another type on 20.00",
         [] {
             // The expected tip of 1.00 is 5 % of 20.00, not 10 %: with this type the amount field
             // serves as the rate. The percentage 10 is still passed on unchanged.
             auto s = std::make_shared<CoreSale>(20.0);
             s->setTip(tip(10.0, 5.0, std::string("PERCENTAGE")));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             EXPECT_DOUBLE_EQ(*m.tip()->amount()->toDouble(), 1.0);
             EXPECT_EQ(m.tip()->percentage(), Value(10.0));
             EXPECT_DOUBLE_EQ(amountOf(m), 21.0);
         }},
        {"no tax, tip 10 %",
         [] {
             // Without a tax the tip applies to the bare amount, 10 % of 20.00 = 2.00, and there
             // is no tax record rather than an empty one.
             auto s = std::make_shared<CoreSale>(20.0);
             s->setTip(tip(10.0, std::nullopt, std::string("PERCENTAGE")));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             EXPECT_FALSE(m.taxes());
             EXPECT_DOUBLE_EQ(*m.tip()->amount()->toDouble(), 2.0);
         }},
        {"no order id",
         [] { return std::make_shared<CoreSale>(1.0); }, 51,
         [](const GDRLSale& m) {
             // Inside a lambda this assertion leaves just the lambda, but that is enough to
             // protect the dereference that follows.
             ASSERT_TRUE(m.orderId() && m.orderId()->ifText());
             EXPECT_TRUE(std::regex_match(*m.orderId()->ifText(), std::regex("[0-9A-F]{6}")));
         }},
        {"empty order id, transaction type 2, category 1",
         [] {
             // An empty order id counts as given and is kept; a new one is generated when the id
             // is unset.
             auto s = std::make_shared<CoreSale>(1.0, std::string(""));
             s->setTransactionType(2);
             s->setTerminalCategory(1);
             s->setDebitAccountType(std::string("SAVINGS"));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             EXPECT_EQ(m.orderId(), Value(""));
             EXPECT_EQ(m.transactionType(), Value("OFFLINE_DECLINE"));
             EXPECT_EQ(m.account()->terminalCategory(), Value("UNATTENDED_TERMINAL"));
             EXPECT_EQ(m.debitAccountType(), Value("SAVINGS"));
         }},
        {"transaction type 1, request type 2, currency 0",
         [] {
             // These numbers have no text in the message: the fields stay unset instead of
             // carrying a default.
             auto s = std::make_shared<CoreSale>(1.0, std::string("O"));
             s->setTransactionType(1);
             s->setSaleRequestType(2);
             // 10 % of 1.00 is 0.10, small enough to vanish when no currency supplies decimal
             // places.
             s->setTax(tax("VAT", 10.0));
             return s;
         },
         0,
         [](const GDRLSale& m) {
             EXPECT_FALSE(m.transactionType());
             EXPECT_FALSE(m.requestType());
             EXPECT_FALSE(m.amount()->currency());
             // Without a currency the tax rounds to whole units.
             EXPECT_DOUBLE_EQ(*m.taxes()->tax().elementsOf<trovix::GDRLTax>().at(0)->amount()->toDouble(), 0.0);
         }},
        {"keyed without stored card",
         [] {
             auto s = std::make_shared<trovix::CoreSaleKeyed>(1.0);
             s->setCardNumber(std::string("4111111111111111"));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             // The entry mode belongs to sales that store a card. With no stored card it stays
             // unset, even for a known card kind.
             EXPECT_FALSE(m.cardEntryMode());
             EXPECT_FALSE(m.customer());
             EXPECT_TRUE(m.paymentMethod()->keyedCard());
         }},
        {"contactless track with stored card",
         [] {
             auto s = std::make_shared<trovix::CoreSaleTrackContactless>(1.0);
             auto card = std::make_shared<CoreSecureCard>();
             // An empty merchant reference is dropped, whereas the empty list of custom fields
             // below is kept as an empty list.
             card->setMerchantReference(std::string(""));
             card->setCustomFields(std::vector<std::shared_ptr<CoreCustomField>>{});
             // A mobile number by itself does not reach the customer record, which exists but
             // serializes to nothing. The next case also sets a region, and there both are sent.
             card->setMobileNumber(std::string("+15550100"));
             s->setCoreSecureCard(card);
             return s;
         },
         51,
         [](const GDRLSale& m) {
             // The contactless track shares the entry mode and the track2 method of a swiped card.
             EXPECT_EQ(m.cardEntryMode(), Value("SWIPED"));
             EXPECT_TRUE(m.paymentMethod()->track2());
             EXPECT_FALSE(m.merchantReference());
             ASSERT_TRUE(m.customFields());
             EXPECT_TRUE(m.customFields()->empty());
             ASSERT_TRUE(m.customer());
             EXPECT_TRUE(m.customer()->serialize().empty());
         }},
        {"stored card with contact, reference and fields",
         [] {
             auto s = std::make_shared<CoreSaleEmv>(1.0);
             auto card = std::make_shared<CoreSecureCard>();
             card->setMerchantReference(std::string("MREF"));
             // Unlike the merchant reference, an empty text here is passed on as an empty text.
             card->setPermittedTerminals(std::string(""));
             card->setRegion(std::string("North"));
             card->setMobileNumber(std::string("+15550100"));
             auto field = std::make_shared<CoreCustomField>();
             field->setName(std::string("colour"));
             field->setValue(std::string("blue"));
             card->setCustomFields(std::vector<std::shared_ptr<CoreCustomField>>{field});
             s->setCoreSecureCard(card);
             return s;
         },
         51,
         [](const GDRLSale& m) {
             // The same stored-card rule as above gives ICC for an EMV sale.
             EXPECT_EQ(m.cardEntryMode(), Value("ICC"));
             EXPECT_EQ(m.merchantReference(), Value("MREF"));
             EXPECT_EQ(m.permittedTerminals(), Value(""));
             EXPECT_EQ(GDJSONModel::jsonText(Value(m.customer()->serialize())),
                       R"({"mobileNumber":"+15550100","region":"North"})");
             EXPECT_EQ(m.customFields()->elementsOf<trovix::GDRLCustomField>().at(0)->value(), Value("blue"));
         }},
        {"wallet",
         [] {
             auto s = std::make_shared<trovix::CoreSaleAppleWallet>(1.0);
             s->setPayload(std::string("P"));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             // A wallet sale replaces the terminal's own type CHP with INTERNET, while the
             // terminal id stays.
             EXPECT_EQ(m.account()->terminalType(), Value("INTERNET"));
             EXPECT_EQ(m.account()->terminalId(), Value("4321"));
             EXPECT_FALSE(m.cardEntryMode());
         }},
        {"plain CoreSale of no listed kind",
         [] {
             auto s = std::make_shared<CoreSale>(1.0);
             s->setDateTime(std::string("2024-05-01T14:03:22"));
             return s;
         },
         51,
         [](const GDRLSale& m) {
             // A sale of the base class matches no card kind, so it has no payment method, yet the
             // conversion still succeeds and fills the common fields.
             EXPECT_FALSE(m.paymentMethod());
             // A date-time set on the request is taken over as it is.
             EXPECT_EQ(m.dateTime(), Value("2024-05-01T14:03:22"));
             // The message carries the secret itself because calcHash needs it later, without the
             // terminal at hand.
             EXPECT_EQ(m.secret(), "s3cret");
             EXPECT_EQ(m.receiptDetailsRequired(), Value(true));
             EXPECT_FALSE(m.autoReady());
         }},
    };
    for (const Case& c : cases) {
        // Adds the case name to failures raised inside the check functions, which would otherwise
        // show no hint of the case.
        SCOPED_TRACE(c.name);
        const auto request = c.request();
        const auto message = GDRLParserUtil::parseCoreSale(*request, terminal(c.currency));
        ASSERT_TRUE(message);
        c.check(*message);
    }
}

// The signature is encoded into the customer and cleared, so a second conversion carries none.
TEST(GDRLParserUtil, ParseCoreSale_SignatureTwice_SecondHasNone) {
    auto request = std::make_shared<CoreSale>(1.0, std::string("O"));
    // Conversion changes this request: the strokes are encoded once and then removed. Code that
    // converts a request again, for example to resend it, gets no signature the second time.
    request->setSignature(capturedSignature());
    const auto first = GDRLParserUtil::parseCoreSale(*request, terminal());
    ASSERT_TRUE(first->customer());
    const auto text = first->customer()->signature();
    ASSERT_TRUE(text && text->ifText());
    EXPECT_FALSE(text->ifText()->empty());
    // The signature object stays in place with empty text and no points; it is not reset to null.
    EXPECT_EQ(request->signature()->signature(), std::string(""));
    EXPECT_TRUE(request->signature()->sigX().empty());

    const auto second = GDRLParserUtil::parseCoreSale(*request, terminal());
    // The emptied signature object is still set on the request, so a customer record is created,
    // but it has nothing to write.
    ASSERT_TRUE(second->customer());
    EXPECT_FALSE(second->customer()->signature());
    EXPECT_TRUE(second->customer()->serialize().empty());

    // A signature that encodes to nothing still gives a customer, and is cleared.
    auto blank = std::make_shared<CoreSale>(1.0, std::string("O"));
    auto none = std::make_shared<CoreSignature>();
    none->setSignature(std::string(""));
    blank->setSignature(none);
    // Shows that the presence of a signature object creates the customer, whatever it encodes to;
    // the empty text itself is not passed on.
    const auto third = GDRLParserUtil::parseCoreSale(*blank, terminal());
    ASSERT_TRUE(third->customer());
    EXPECT_FALSE(third->customer()->signature());
}

// addTax sets the sale's currency on every tax and adds them up; addTip adds the tip, an unset amount as 0.
TEST(GDRLParserUtil, AddTaxAndTip_Amounts_AddedIntoSaleAmount) {
    GDRLSale sale;
    auto amount = std::make_shared<trovix::GDRLAmount>();
    amount->setAmount(Value(10.0));
    amount->setCurrency(Value("EUR"));
    sale.setAmount(amount);
    auto line = std::make_shared<trovix::GDRLTax>();
    line->setAmount(Value(0.5));
    // Starts with another currency than the sale, so the overwrite by addTax can be seen. The
    // amount 0.5 is relabelled, not converted, and 10.0 becomes 10.5.
    line->setCurrency(Value("USD"));
    GDRLParserUtil::addTax(sale, line);
    EXPECT_EQ(line->currency(), Value("EUR"));
    EXPECT_DOUBLE_EQ(amountOf(sale), 10.5);
    // A tip without an amount leaves the total at 10.5 but is still attached to the sale.
    GDRLParserUtil::addTip(sale, std::make_shared<trovix::GDRLTip>());
    EXPECT_DOUBLE_EQ(amountOf(sale), 10.5);
    ASSERT_TRUE(sale.tip());

    // A bare sale gets an amount record rather than a crash.
    GDRLSale bare;
    // A null tax is skipped, yet the call creates the amount record and an empty tax list.
    GDRLParserUtil::addTax(bare, nullptr);
    ASSERT_TRUE(bare.amount());
    // The new record has no number at all, which is not the same as an amount of 0.
    EXPECT_FALSE(bare.amount()->amount());
    EXPECT_TRUE(bare.taxes()->tax().empty());
}

// Order ids: six upper-case hex digits, fresh each time.
TEST(GDRLParserUtil, GenerateOrderId_Calls_SixUpperHexDigitsEachNew) {
    const std::string a = GDRLParserUtil::generateOrderId();
    const std::string b = GDRLParserUtil::generateOrderId();
    const std::string c = GDRLParserUtil::generateOrderId();
    for (const auto& id : {a, b, c}) EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{6}"))) << id;
    // Six hex digits allow 16,777,216 ids, so two calls may match by chance. Requiring all three
    // to be equal before failing keeps such a match from breaking the test.
    EXPECT_FALSE(a == b && b == c);
}

// Converting, signing and writing a card sale logs nothing, so no card data reaches a log line.
TEST(GDRLParserUtil, ParseCoreSale_CardData_NoLogLine) {
    // Registered for the whole log, so it must be removed at the end, or later tests would keep
    // writing into it.
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    auto keyed = std::make_shared<trovix::CoreSaleKeyed>(5.0, std::string("O"));
    keyed->setCardNumber(std::string("4111111111111111"));
    keyed->setCardCvv(std::string("987"));
    // Covers the second kind of sensitive input, track data and a PIN block, next to the card
    // number and CVV of the keyed sale.
    auto track = std::make_shared<trovix::CoreSaleTrack>(5.0, std::string("O"));
    track->setEncryptedTrackData(std::string("TRACKDATA"));
    track->setEncryptedPinBlock(std::string("PINBLOCK"));
    // The element type is spelled out so that both kinds are held as CoreSale, the type
    // parseCoreSale works on.
    for (const std::shared_ptr<CoreSale>& request : std::vector<std::shared_ptr<CoreSale>>{keyed, track}) {
        auto message = GDRLParserUtil::parseCoreSale(*request, terminal());
        message->calcHash();
        // The written text is not needed; the call is there for the log lines it might cause.
        GDJSONModel::jsonText(Value(message->serialize()));
    }
    platform::Log::removeDestination(capture);
    EXPECT_TRUE(capture->lines().empty());
}
