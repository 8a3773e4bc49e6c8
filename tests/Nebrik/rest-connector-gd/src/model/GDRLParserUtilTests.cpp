/*
 * Checks how a terminal configuration reply becomes core settings, and how the shared settings
 * classes form their chains. Most tests pass JSON text through settingsOf, which parses it into a
 * message and converts that, and then examine the resulting settings. Together they fix the rule
 * for imperfect replies: a missing or odd part turns into a default, an unset field or an empty
 * list, and settings are still returned. The chain test works on the message classes directly,
 * without the conversion.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::CoreSettings;
using trovix::GDRLEmvTag;
using trovix::GDRLParserUtil;
using trovix::GDRLTerminalConfiguration;
using trovix::GDRLTerminalTax;
using trovix::GDRLTerminalTip;

namespace {

// The message exists only during this call, so the returned settings have to hold their own data.
std::shared_ptr<CoreSettings> settingsOf(const std::string& reply) {
    GDRLTerminalConfiguration configuration;
    configuration.initWithJSONString(reply);
    return GDRLParserUtil::parseTerminalConfiguration(configuration);
}

}  // namespace

// A reply of only a currency list: empty lists, unset merchant texts, default switches.
TEST(GDRLParserUtil, ParseTerminalConfiguration_OnlyCurrency_DefaultsEverywhere) {
    const auto settings = settingsOf(R"({"currencies":{"currency":["EUR"]}})");
    // The settings hold a number instead of the code; EUR is 18, and the tests below use 51 for
    // USD and 19 for GBP.
    EXPECT_EQ(settings->currency(), 18);
    for (std::size_t n : {settings->taxListArray()->size(), settings->tipListArray()->size(),
                          settings->applicationListArray()->size(), settings->caCertificateListArray()->size(),
                          settings->emvTagListArray()->size()}) {
        EXPECT_EQ(n, 0u);
    }
    const auto merchant = settings->merchantDetails();
    // The merchant object exists even when the reply has none, so callers can read its fields
    // without a null check; the fields themselves are unset.
    ASSERT_TRUE(merchant);
    for (const auto& t : {merchant->name(), merchant->city(), merchant->address1(), merchant->address2(),
                          merchant->address3(), merchant->country(), merchant->phone()}) {
        EXPECT_FALSE(t);
    }
    const platform::Dictionary features = *settings->features();
    // All nine switches are present even though the reply names none of them.
    EXPECT_EQ(features.size(), 9u);
    for (const auto& [key, value] : features) {
        // The comparison yields the expected default: true for "allowMsrFallback" and false for
        // the other eight.
        EXPECT_EQ(value, Value(key == "allowMsrFallback")) << key;
    }
}

// The first currency counts, by exact upper-case code; none or an odd kind gives 0.
TEST(GDRLParserUtil, ParseTerminalConfiguration_Currencies_FirstKnownCodeOrZero) {
    // In the first case USD gives 51 although EUR follows. Lower case is not matched, and the
    // number 18 in the list gives 0 although it is the settings' own number for EUR. The last case
    // and the one with a bare text have the right names but the wrong nesting.
    const std::pair<const char*, int> cases[] = {
        {R"({"currencies":{"currency":["USD","EUR"]}})", 51}, {R"({"currencies":{"currency":["eur"]}})", 0},
        {R"({"currencies":{"currency":[]}})", 0},             {R"({})", 0},
        {R"({"currencies":{"currency":"EUR"}})", 0},          {R"({"currencies":{"currency":[18]}})", 0},
        {R"({"currencies":["EUR"]})", 0}};
    for (const auto& [reply, currency] : cases) EXPECT_EQ(settingsOf(reply)->currency(), currency) << reply;
}

// Switches: booleans and numbers by their truth, null and texts take the default.
TEST(GDRLParserUtil, ParseTerminalConfiguration_Switches_TruthOrDefault) {
    // Each switch gets a value of a different kind. The 0.5 matters because cutting it to a whole
    // number would make it 0 and so false.
    const auto settings = settingsOf(
        R"({"allowMsrFallback":false,"allowTip":1,"allowTax":0.5,"allowKeyed":"true","avsEnabled":null,)"
        R"("enableCardHolderReceipt":true})");
    const platform::Dictionary f = *settings->features();
    EXPECT_EQ(f.boolean("allowMsrFallback").value(), false);
    EXPECT_EQ(f.boolean("allowTip").value(), true);
    EXPECT_EQ(f.boolean("allowTax").value(), true);
    // The text "true" is not interpreted; the result is this switch's default, which is false.
    EXPECT_EQ(f.boolean("allowKeyed").value(), false);
    EXPECT_EQ(f.boolean("avsEnabled").value(), false);
    EXPECT_EQ(f.boolean("enableCardHolderReceipt").value(), true);
    // The same rule seen from a switch whose default is true: "no" is not read as a refusal, so
    // the result stays true. Without this case, texts could simply count as false.
    EXPECT_EQ(settingsOf(R"({"allowMsrFallback":"no"})")->features()->boolean("allowMsrFallback").value(), true);
}

// A tip keeps only the value its type names; a single-object list and odd elements read as the rules say.
TEST(GDRLParserUtil, ParseTerminalConfiguration_TipsTaxesTags_ByElementRules) {
    // Both tips carry a percentage of 15 and an amount of 2, so only the type can decide which one
    // is kept. The tax is a bare object where a list is expected, and the tags mix a valid object
    // with null and a number.
    const auto settings = settingsOf(
        R"({"terminalTips":{"terminalTip":[{"tipType":"PERCENTAGE","percentage":15,"amount":2,"uid":"P"},)"
        R"({"tipType":"FIXED_AMOUNT","percentage":15,"amount":2,"uid":"F"}]},)"
        R"("terminalTaxes":{"terminalTax":{"name":"VAT"}},)"
        R"("emvTags":{"emvTag":[null,{"decimal":40710,"hex":"9F06"},7]}})");
    const auto& tips = *settings->tipListArray();
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0]->percentage(), 15.0);
    // The amount of 2 in the reply is dropped because the type is PERCENTAGE; the second tip loses
    // its 15 in the same way.
    EXPECT_FALSE(tips[0]->amount());
    EXPECT_EQ(tips[0]->tipType(), "PERCENTAGE");
    EXPECT_EQ(tips[1]->amount(), 2.0);
    EXPECT_FALSE(tips[1]->percentage());
    EXPECT_EQ(tips[1]->uid(), "F");
    // A single object is not treated as a list of one, so the VAT entry is not taken over.
    EXPECT_TRUE(settings->taxListArray()->empty());
    const auto& tags = *settings->emvTagListArray();
    // Odd elements are not skipped: null and 7 each become a tag with unset fields, so the valid
    // tag keeps its position at index 1.
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_FALSE(tags[0]->decimal() || tags[0]->emvDescription() || tags[0]->hex() || tags[0]->value());
    EXPECT_EQ(tags[1]->decimal(), 40710);
    EXPECT_EQ(tags[1]->hex(), "9F06");
    EXPECT_FALSE(tags[2]->decimal() || tags[2]->hex());
}

// One full reply converts field by field, lists in reply order.
TEST(GDRLParserUtil, ParseTerminalConfiguration_FullReply_FieldByField) {
    // Covers whole and fractional percentages, and gives tax C its percentage as text to show how
    // one bad field affects its entry.
    const auto s = settingsOf(R"({
        "applications":{"application":[{"applicationMatchType":1,"card":"VISA","identifier":"A0000000031010","version":"0096"}]},
        "caCertificates":{"caCertificate":[{"certificate":"C0FFEE","exponent":"03","rid":"A000000003"}]},
        "emvTags":{"emvTag":[{"decimal":40710,"description":"AID","hex":"9F06","value":"A0000000031010"}]},
        "terminalTaxes":{"terminalTax":[{"name":"A","percentage":21,"uid":"T1"},{"name":"B","percentage":7.5,"uid":"T2"},
                                        {"name":"C","percentage":"5","uid":"T3"}]},
        "terminalTips":{"terminalTip":[{"tipType":"PERCENTAGE","percentage":12.5,"uid":"P2"}]},
        "currencies":{"currency":["GBP"]},
        "merchantDetails":{"name":"Shop","city":"Town","address1":"1 Road","address2":"Floor 2","address3":"Unit 3",
                           "country":"UK","phone":"0123"},
        "allowKeyed":true,"allowTax":true,"allowTip":true,"allowUnreferenced":true,"avsEnabled":true,
        "avsCompulsory":true,"allowCardholderSignatureBypass":true,"enableCardHolderReceipt":true,"unknown":1})");
    const auto& app = *s->applicationListArray()->at(0);
    EXPECT_EQ(app.applicationMatchType(), 1);
    EXPECT_EQ(app.card(), "VISA");
    EXPECT_EQ(app.identifier(), "A0000000031010");
    EXPECT_EQ(app.version(), "0096");
    const auto& ca = *s->caCertificateListArray()->at(0);
    EXPECT_EQ(ca.certificate(), "C0FFEE");
    EXPECT_EQ(ca.exponent(), "03");
    EXPECT_EQ(ca.rid(), "A000000003");
    const auto& tag = *s->emvTagListArray()->at(0);
    // The reply's "description" is held under a different name in the core tag.
    EXPECT_EQ(tag.emvDescription(), "AID");
    EXPECT_EQ(tag.value(), "A0000000031010");
    const auto& taxes = *s->taxListArray();
    ASSERT_EQ(taxes.size(), 3u);
    EXPECT_EQ(taxes[0]->name(), "A");
    EXPECT_EQ(taxes[0]->percentage(), 21.0);
    EXPECT_EQ(taxes[1]->uid(), "T2");
    EXPECT_EQ(taxes[1]->percentage(), 7.5);
    EXPECT_EQ(taxes[2]->name(), "C");
    // The text "5" is not converted to a number. Only this field stays unset; the tax itself keeps
    // its place and its name.
    EXPECT_FALSE(taxes[2]->percentage());
    EXPECT_EQ(s->tipListArray()->at(0)->percentage(), 12.5);
    EXPECT_EQ(s->currency(), 19);
    const auto m = s->merchantDetails();
    EXPECT_EQ(m->name(), "Shop");
    EXPECT_EQ(m->city(), "Town");
    EXPECT_EQ(m->address1(), "1 Road");
    EXPECT_EQ(m->address2(), "Floor 2");
    EXPECT_EQ(m->address3(), "Unit 3");
    EXPECT_EQ(m->country(), "UK");
    EXPECT_EQ(m->phone(), "0123");
    const platform::Dictionary features = *s->features();
    // The reply leaves out "allowMsrFallback", which is true by default, so the loop can expect
    // true for every switch.
    for (const auto& [key, value] : features) EXPECT_EQ(value, Value(true)) << key;
}

// Chains of the shared settings classes and their JSON.
TEST(GDRLEmvTag, CalcHash_SharedSettingsClasses_ChainPlaces) {
    GDRLEmvTag tag;
    tag.initWithJSONString(R"({"decimal":40710,"description":"AID","hex":"9F06","value":"A0000000031010"})");
    // The values are joined with colons in the order of their JSON names: decimal, description,
    // hex, value.
    EXPECT_EQ(tag.calcHash(), "40710:AID:9F06:A0000000031010");

    GDRLTerminalTax tax;
    tax.setPercentage(Value(21));
    // Percentages of a tax enter the chain as whole numbers with five decimal places: 21 times
    // 100000 is 2100000. The unset fields add neither text nor a colon.
    EXPECT_EQ(tax.calcHash(), "2100000");
    GDRLTerminalTip rate;
    rate.setPercentage(Value(12.5));
    rate.setTipType(Value("PERCENTAGE"));
    rate.setUid(Value("P2"));
    // A tip's percentage uses four places, unlike that of a tax: 12.5 times 10000 is 125000.
    // Swapping the two scales would change the chain.
    EXPECT_EQ(rate.calcHash(), "125000:PERCENTAGE:P2");
    GDRLTerminalTip fixed;
    fixed.setAmount(Value(2.5));
    // Amounts have two places, so 2.5 becomes 250.
    EXPECT_EQ(fixed.calcHash(), "250");
    // The scaling applies to the chain alone; the JSON still carries 12.5.
    EXPECT_EQ(trovix::GDJSONModel::jsonText(Value(rate.serialize())),
              R"({"percentage":12.5,"tipType":"PERCENTAGE","uid":"P2"})");
}

// Replies that are not objects, or whose parts are of other kinds, convert without throwing.
TEST(GDRLParserUtil, ParseTerminalConfiguration_OddReplies_NeverThrow) {
    // The last reply puts a wrong kind at several depths: a number for an object, odd list
    // elements, an array for the merchant and a number as tip type.
    for (const char* reply : {"", "[]", "null", R"({"applications":5,"caCertificates":{"caCertificate":[1,"x",null]},)"
                                                R"("merchantDetails":[],"terminalTips":{"terminalTip":[{"tipType":5}]}})"}) {
        // Declared outside the macro so that the result can be examined after the call. If the
        // call throws, it stays null and the assertion below ends the test before it is used.
        std::shared_ptr<CoreSettings> s;
        EXPECT_NO_THROW(s = settingsOf(reply)) << reply;
        ASSERT_TRUE(s);
        EXPECT_EQ(s->currency(), 0);
        EXPECT_TRUE(s->merchantDetails());
    }
}
