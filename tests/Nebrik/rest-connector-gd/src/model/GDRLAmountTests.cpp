/*
 * Checks how amounts, taxes and tips are written as JSON and as the colon-joined chain that is
 * hashed. An amount is scaled by its currency for the chain, while its JSON text has a fixed look;
 * a tax or tip puts its own fields before that amount part. Taxes and GDRLTips hold lists and join
 * the chains of their elements in order. Unset fields add neither a value nor a colon.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTips.h"
#include "Nebrik/rest-connector-gd/src/model/Taxes.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::GDJSONModel;
using trovix::GDRLAmount;
using trovix::GDRLTax;
using trovix::GDRLTip;
using trovix::GDRLTips;
using trovix::Taxes;

namespace {

// An empty optional stays an unset field, which is not the same as a field holding a JSON null.
GDJSONModel::Field field(std::optional<Value> v) { return v; }

}  // namespace

// Text and chain of an amount by currency; both always carry the same value for a table currency.
TEST(GDRLAmount, SerializeAndCalcHash_ByCurrency_TextAndChainAgree) {
    struct Case {
        std::optional<Value> amount;
        std::optional<Value> currency;
        const char* text;
        std::optional<std::string> chain;
    };
    // The currency sets the scale of the chain: 12.5 USD gives 1250, 1.5 KWD gives 1500 and 1000
    // JPY stays 1000, though its text still has two decimals. A code outside the table, the
    // lower-case "usd" included, or no code at all scales by nothing, so 12.5 chains as 13. Halves
    // round away from zero: 100.5 JPY becomes 101 in both forms. An unset amount is written as
    // "0.00" but leaves the chain with the currency only.
    const Case cases[] = {
        {Value(12.5), Value("USD"), "12.50", "1250:USD"},
        {Value(0.29), Value("USD"), "0.29", "29:USD"},
        {Value(1.5), Value("KWD"), "1.500", "1500:KWD"},
        {Value(1.5), Value("BHD"), "1.500", "1500:BHD"},
        {Value(1.5), Value("OMR"), "1.500", "1500:OMR"},
        {Value(1000), Value("JPY"), "1000.00", "1000:JPY"},
        {Value(1000), Value("ISK"), "1000.00", "1000:ISK"},
        {Value(1000), Value("KRW"), "1000.00", "1000:KRW"},
        {Value(12.5), Value("usd"), "12.50", "13:usd"},
        {Value(12.5), Value("XYZ"), "12.50", "13:XYZ"},
        {Value(12.5), std::nullopt, "12.50", "13"},
        {std::nullopt, Value("USD"), "0.00", "USD"},
        {Value(0.125), Value("USD"), "0.13", "13:USD"},
        {Value(1.2345), Value("BHD"), "1.235", "1235:BHD"},
        {Value(100.5), Value("JPY"), "101.00", "101:JPY"},
        {Value(-0.05), Value("USD"), "-0.05", "-5:USD"},
        {Value(0.005), Value("KWD"), "0.005", "5:KWD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + (c.currency ? GDJSONModel::jsonText(*c.currency) : "-"));
        GDRLAmount amount;
        amount.setAmount(field(c.amount));
        amount.setCurrency(field(c.currency));
        const platform::Dictionary& json = amount.serialize();
        // The filler matches no case, so an amount written as a JSON number fails here too.
        EXPECT_EQ(json.text("amount").valueOr("<not a text>"), c.text);
        EXPECT_EQ(json.contains("currency"), c.currency.has_value());
        // Taken after serialize() on the same object, so writing the JSON must not turn the stored
        // number into text: a text amount would drop out of the chain.
        EXPECT_EQ(amount.calcHash(), c.chain);
    }
}

// A reply's amount is kept as it came (text stays text) and then adds nothing to the chain.
TEST(GDRLAmount, Deserialize_TextAmount_KeptAndNotChained) {
    GDRLAmount amount;
    amount.initWithJSONString(R"({"amount":"12.50","currency":"USD"})");
    EXPECT_EQ(amount.amount(), Value("12.50"));
    EXPECT_EQ(amount.calcHash(), "USD");
}

// Tax and tip chains: rates with 5 and 4 places before the amount chain.
TEST(GDRLTax, CalcHash_TaxAndTips_RatesScaledBeforeAmount) {
    GDRLTax tax;
    tax.setName(Value("VAT"));
    tax.setPercentage(Value(7.5));
    tax.setAmount(Value(0.75));
    tax.setCurrency(Value("USD"));
    // 7.5 with 5 places gives 750000, and 0.75 USD gives 75. The JSON below keeps the rate as the
    // plain number 7.5.
    EXPECT_EQ(tax.calcHash(), "VAT:750000:75:USD");
    EXPECT_EQ(GDJSONModel::jsonText(Value(tax.serialize())),
              R"({"amount":"0.75","currency":"USD","name":"VAT","percentage":7.5})");

    GDRLTip percentage;
    percentage.setPercentage(Value(15));
    percentage.setTipType(Value("PERCENTAGE"));
    percentage.setAmount(Value(1.5));
    percentage.setCurrency(Value("USD"));
    percentage.setType(Value("tip"));
    // 15 with 4 places gives 150000, a tenth of what the same rate would give in a tax. The type
    // "tip" set above does not enter the chain.
    EXPECT_EQ(percentage.calcHash(), "150000:PERCENTAGE:150:USD");

    GDRLTip fixed;
    fixed.setTipType(Value("FIXED_AMOUNT"));
    fixed.setAmount(Value(2));
    fixed.setCurrency(Value("USD"));
    EXPECT_EQ(fixed.calcHash(), "FIXED_AMOUNT:200:USD");
    EXPECT_EQ(GDJSONModel::jsonText(Value(fixed.serialize())),
              R"({"amount":"2.00","currency":"USD","tipType":"FIXED_AMOUNT"})");

    GDRLTip rate;
    rate.setPercentage(Value(7.5));
    EXPECT_EQ(rate.calcHash(), "75000");
}

// A single tax with a JSON null name becomes the only line, named "null".
TEST(Taxes, Deserialize_SingleTaxWithNullName_NamedNullText) {
    auto tax = std::make_shared<GDRLTax>();
    // This sets the name to a JSON null rather than leaving it unset; an unset name would add
    // nothing to the chain.
    tax->setName(Value());
    tax->setPercentage(Value(10));
    tax->setAmount(Value(1));
    tax->setCurrency(Value("USD"));
    Taxes taxes;
    // The value holds a tax object itself, not a dictionary with a "tax" key, and that selects the
    // single-tax path.
    taxes.deserialize(Value(tax));
    ASSERT_EQ(taxes.tax().size(), 1u);
    // Compares pointers: the list holds the caller's own object, not a copy.
    EXPECT_EQ(taxes.tax().elementsOf<GDRLTax>().front(), tax);
    EXPECT_EQ(taxes.calcHash(), "null:1000000:100:USD");
    EXPECT_EQ(GDJSONModel::jsonText(Value(taxes.serialize())),
              R"({"tax":[{"amount":"1.00","currency":"USD","name":"null","percentage":10}]})");
}

// "tax" missing or not an array gives an empty list that chains nothing; an array is read in order.
TEST(Taxes, Deserialize_JsonObjects_ReadOnlyTaxArrays) {
    for (const char* text : {R"({})", R"({"tax":{"name":"A"}})", R"({"tax":"A"})"}) {
        Taxes taxes;
        taxes.initWithJSONString(text);
        EXPECT_TRUE(taxes.tax().empty()) << text;
        EXPECT_FALSE(taxes.calcHash()) << text;
    }
    Taxes taxes;
    taxes.initWithJSONString(R"({"tax":[{"name":"A","percentage":1},{"name":"B"}]})");
    // The second tax has no percentage, so "B" ends the chain without a trailing colon.
    EXPECT_EQ(taxes.calcHash(), "A:100000:B");
}

// A fixed tip read from JSON keeps its percentage unset; a percentage tip reads it.
TEST(GDRLTips, Deserialize_TipTypes_PercentageOnlyForPercentageTips) {
    GDRLTips tips;
    tips.initWithJSONString(R"({"tip":[{"tipType":"FIXED_AMOUNT","percentage":5,"amount":"2.00"},)"
                            R"({"tipType":"PERCENTAGE","percentage":5}]})");
    const auto list = tips.tip().elementsOf<GDRLTip>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0]->percentage());
    EXPECT_EQ(list[0]->amount(), Value("2.00"));
    EXPECT_EQ(list[1]->percentage(), Value(5));
    // The first tip gives only its type, since its percentage was dropped and its amount is text;
    // the second gives 5 with 4 places, 50000, and then its type.
    EXPECT_EQ(tips.calcHash(), "FIXED_AMOUNT:50000:PERCENTAGE");
}
