/*
 * Checks which fields of a sale are signed, which are sent and which are read back, because the
 * three sets differ. The card holder name and masked number are chained but not written, the
 * receipt flag is written but not chained, and the address record is neither. calcHash returns the
 * full text it signed, which the tests compare with a chain wrapped in the fixed date-time and
 * secret. Empty parts are left out together with their colon, so a chain has no gaps.
 */
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLReceiptFields.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLSale.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::GDJSONArray;
using trovix::GDJSONModel;
using trovix::GDRLAccount;
using trovix::GDRLAmount;
using trovix::GDRLCustomer;
using trovix::GDRLCustomField;
using trovix::GDRLSale;
using trovix::GDRLTax;
using trovix::GDRLTip;
using trovix::Taxes;

namespace {

// Used both by signedSale and by signedChain, which have to agree for any expected chain to match.
constexpr const char* kDateTime = "2024-05-01T14:03:22";

// A sale that carries only the signing fields, for chains of one element.
std::shared_ptr<GDRLSale> signedSale() {
    auto sale = std::make_shared<GDRLSale>();
    sale->setDateTime(Value(kDateTime));
    sale->setSecret(std::string("s3cret"));
    return sale;
}

// Wraps the sale's own chain the way calcHash does: "O1" becomes ":O1:2024-05-01T14:03:22:s3cret".
// The own part must not be empty, or two colons would follow each other.
std::string signedChain(const std::string& own) { return ":" + own + ":" + kDateTime + ":s3cret"; }

// An unset part and an empty one chain alike but differ in the JSON, where only the empty one has
// a key.
std::shared_ptr<GDRLCustomField> customField(std::optional<std::string> name, std::optional<std::string> value) {
    auto field = std::make_shared<GDRLCustomField>();
    if (name) field->setName(Value(*name));
    if (value) field->setValue(Value(*value));
    return field;
}

// The keys are not sorted here, so comparing them also checks that they come in alphabetical
// order.
std::vector<std::string> keysOf(const platform::Dictionary& object) { return object.keys(); }

}  // namespace

// Every element of the sale's chain set: the chain takes them in its fixed order; avs is neither chained nor sent.
TEST(GDRLSale, CalcHash_EveryElementSet_ChainsInFixedOrderWithoutAvs) {
    auto sale = signedSale();
    auto avs = std::make_shared<trovix::GDRLAvs>();
    avs->setAddress1(Value("1 MAIN STREET"));
    // The record gets real data, so its absence from chain and JSON can't be put down to it being
    // empty.
    sale->setAvs(avs);
    sale->setCardEntryMode(Value("KEYED"));
    sale->setDeviceType(Value("RDR"));
    sale->setOrderId(Value("ORD123"));
    auto method = std::make_shared<trovix::GDRLPaymentMethod>();
    auto wallet = std::make_shared<trovix::GDRLAppleWallet>();
    wallet->setPayload(Value("PAYLOAD"));
    // Only the wallet's payload reaches the chain; neither the method nor the wallet adds a name.
    method->setApplePay(wallet);
    sale->setPaymentMethod(method);
    sale->setRequestType(Value("SALE"));
    auto tax = std::make_shared<GDRLTax>();
    tax->setName(Value("VAT"));
    tax->setPercentage(Value(10.0));
    tax->setAmount(Value(1.0));
    tax->setCurrency(Value("USD"));
    auto taxes = std::make_shared<Taxes>();
    // A single tax record is passed, not a list, and it must be accepted as one tax.
    taxes->deserialize(Value(tax));
    sale->setTaxes(taxes);
    auto tip = std::make_shared<GDRLTip>();
    tip->setPercentage(Value(15.0));
    tip->setTipType(Value("PERCENTAGE"));
    tip->setAmount(Value(1.65));
    tip->setCurrency(Value("USD"));
    sale->setTip(tip);
    sale->setTransactionType(Value("OFFLINE_DECLINE"));
    sale->setCardHolderName(Value("A HOLDER"));
    sale->setMaskedPan(Value("4111********1111"));
    sale->setDebitAccountType(Value("CHECKING"));
    sale->setMerchantReference(Value("MREF"));
    sale->setPermittedTerminals(Value("4321,4322"));
    GDJSONArray fields;
    fields.append(customField("n1", "v1"));
    fields.append(customField("n2", "v2"));
    sale->setCustomFields(fields);
    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalCategory(Value("UNATTENDED_TERMINAL"));
    account->setTerminalId(Value("4321"));
    account->setTerminalType(Value("CHP"));
    sale->setAccount(account);
    auto amount = std::make_shared<GDRLAmount>();
    amount->setAmount(Value(12.65));
    amount->setCurrency(Value("USD"));
    sale->setAmount(amount);
    sale->setAutoReady(Value(true));
    auto customer = std::make_shared<GDRLCustomer>();
    customer->setCity(Value("Springfield"));
    customer->setSignature(Value("SIG1"));
    sale->setCustomer(customer);
    // This flag is not signed: the single "true" in the chain below belongs to autoReady.
    sale->setReceiptDetailsRequired(Value(true));

    // Amounts chain in hundredths: 1.0 gives 100, 1.65 gives 165 and 12.65 gives 1265. Percentages
    // are scaled differently: the tax's 10.0 gives 1000000, the tip's 15.0 gives 150000. The
    // custom fields follow the permitted terminals in list order, each as name and then value, and
    // the account comes after them.
    const std::string expected = signedChain(
        "KEYED:RDR:ORD123:PAYLOAD:SALE:VAT:1000000:100:USD:150000:PERCENTAGE:165:USD:OFFLINE_DECLINE:A HOLDER:"
        "4111********1111:CHECKING:MREF:4321,4322:n1:v1:n2:v2:UNATTENDED_TERMINAL:4321:CHP:1265:USD:true:"
        "Springfield:SIG1");
    EXPECT_EQ(sale->calcHash(), expected);
    EXPECT_EQ(sale->hash()->digest(), Value(trovix::CoreUtil::generateSha256(expected)));

    const platform::Dictionary& json = sale->serialize();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"account", "amount", "autoReady", "cardEntryMode",
                                                      "customFields", "customer", "dateTime", "debitAccountType",
                                                      "deviceType", "hash", "merchantReference", "orderId",
                                                      "paymentMethod", "permittedTerminals",
                                                      "receiptDetailsRequired", "requestType", "taxes", "tip",
                                                      "transactionType"}));
    const std::string text = GDJSONModel::jsonText(Value(json));
    // The name and the masked number are part of the signed text above, so the digest covers them
    // although the JSON does not carry them.
    for (const char* absent : {"1 MAIN STREET", "A HOLDER", "4111********1111", "s3cret"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    // The list is not the direct value of "customFields" but sits one level deeper, under
    // "customField".
    EXPECT_NE(text.find(R"("customFields":{"customField":[{"name":"n1","value":"v1"},{"name":"n2","value":"v2"}]})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("receiptDetailsRequired":true)"), std::string::npos);
}

// No entry mode: the chain starts with the device type; an empty or blank text is written unchanged but not chained.
TEST(GDRLSale, CalcHash_EmptyAndBlankTexts_WrittenButNotChained) {
    auto sale = signedSale();
    sale->setDeviceType(Value("RDR"));
    sale->setOrderId(Value(" \t "));
    sale->setMerchantReference(Value(""));
    // Blank texts are left out, but others are not trimmed: the spaces around X must reach the
    // chain unchanged.
    sale->setDebitAccountType(Value(" X "));
    EXPECT_EQ(sale->calcHash(), signedChain("RDR: X "));
    const platform::Dictionary& json = sale->serialize();
    EXPECT_EQ(json.textOr("orderId"), " \t ");
    // The fallback text separates a key with an empty value, which gives "", from a missing key,
    // which would give "absent".
    EXPECT_EQ(json.textOr("merchantReference", "absent"), "");
    EXPECT_FALSE(json.contains("cardEntryMode"));
    EXPECT_FALSE(json.contains("receiptDetailsRequired"));
}

// Custom fields: an empty value chains the name alone, both empty nothing, an empty list is written and adds nothing.
TEST(GDRLSale, CalcHash_CustomFields_SkipEmptyParts) {
    struct Case {
        std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> fields;
        std::string chain;
        std::string written;
    };
    // In the second row the first field adds nothing and the second has no name, so only "blue" is
    // chained; the JSON keeps both fields and leaves out the missing name.
    const Case cases[] = {
        {{{"colour", ""}}, "colour", R"({"customField":[{"name":"colour","value":""}]})"},
        {{{"", ""}, {std::nullopt, "blue"}}, "blue", R"({"customField":[{"name":"","value":""},{"value":"blue"}]})"},
        {{}, "", R"({"customField":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        auto sale = signedSale();
        // The order id keeps the chain from being empty, so the row without fields still has
        // something to compare.
        sale->setOrderId(Value("O1"));
        GDJSONArray list;
        for (const auto& [name, value] : c.fields) list.append(customField(name, value));
        sale->setCustomFields(list);
        // Without a chained field there must be no colon after O1.
        EXPECT_EQ(sale->calcHash(), signedChain(c.chain.empty() ? "O1" : "O1:" + c.chain));
        EXPECT_EQ(GDJSONModel::jsonText(*sale->serialize().get("customFields")), c.written);
    }
}

// autoReady: a boolean chains "true", the number 1 chains "1", an absent one writes no key and chains nothing.
TEST(GDRLTransaction, CalcHash_AutoReadyKinds_BooleanOrNumber) {
    // The kind of value is kept: true and 1 are not converted into each other, so they give
    // different signatures. A null pointer in the last column marks the row in which the key must
    // be missing.
    const std::tuple<std::optional<Value>, std::string, const char*> cases[] = {
        {Value(true), "O1:true", "true"}, {Value(false), "O1:false", "false"}, {Value(1), "O1:1", "1"},
        {std::nullopt, "O1", nullptr}};
    for (const auto& [autoReady, chain, written] : cases) {
        SCOPED_TRACE(chain);
        auto sale = signedSale();
        sale->setOrderId(Value("O1"));
        sale->setAutoReady(autoReady);
        EXPECT_EQ(sale->calcHash(), signedChain(chain));
        const platform::Dictionary& json = sale->serialize();
        if (written) {
            EXPECT_EQ(GDJSONModel::jsonText(*json.get("autoReady")), written);
        } else {
            EXPECT_FALSE(json.contains("autoReady"));
        }
    }
}

// Reading a sale takes "secureCardRefrence" (as spelt) into the merchant reference, and its custom fields.
TEST(GDRLSale, Deserialize_StoredCardKeys_ReadsSpellingAndList) {
    GDRLSale sale;
    sale.initWithJSONString(
        R"({"orderId":"O1","merchantReference":"IGNORED","secureCardRefrence":"MREF","permittedTerminals":"4321",)"
        R"("customFields":{"customField":[{"name":"n1","value":"v1"}]},"cardEntryMode":"KEYED",)"
        R"("paymentMethod":{"applePay":{"payload":"P"}},"amount":{"amount":"1.00","currency":"USD"}})");
    // The text also has "merchantReference" with another value, so this shows which of the two
    // keys is read.
    EXPECT_EQ(sale.merchantReference(), Value("MREF"));
    EXPECT_EQ(sale.permittedTerminals(), Value("4321"));
    // The entry mode is in the text as well, but reading leaves it unset.
    EXPECT_FALSE(sale.cardEntryMode());
    ASSERT_TRUE(sale.customFields());
    const auto fields = sale.customFields()->elementsOf<GDRLCustomField>();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->value(), Value("v1"));
    ASSERT_TRUE(sale.paymentMethod() && sale.paymentMethod()->applePay());
    // The amount stays the text "1.00" as it was received and is not turned into a number.
    EXPECT_EQ(sale.amount()->amount(), Value("1.00"));
    // The base's records exist even when their keys are missing.
    ASSERT_TRUE(sale.account());
    ASSERT_TRUE(sale.customer());
    // An account without any values gives no chain, so it adds no part to the sale's.
    EXPECT_FALSE(sale.account()->calcHash());

    GDRLSale odd;
    // A text in place of the list must give an empty list and not an unset one, so callers can go
    // through it without a special case.
    odd.initWithJSONString(R"({"customFields":{"customField":"n1"}})");
    ASSERT_TRUE(odd.customFields());
    EXPECT_TRUE(odd.customFields()->empty());
}

// The receipt-details record writes an empty object and adds nothing to a chain.
TEST(GDRLReceiptFields, Serialize_FieldsSet_EmptyObjectNoChain) {
    trovix::GDRLReceiptFields fields;
    // A value is set first, so the empty object comes from the record's own writing and not from a
    // lack of data.
    fields.setMaskedPan(Value("4111********1111"));
    EXPECT_TRUE(fields.serialize().empty());
    EXPECT_FALSE(fields.calcHash());
}
