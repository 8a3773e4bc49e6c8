// Amount checks and the amount payloads, against the controller's error
// reports.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "EmvDevice3TestSupport.h"

namespace emvtest {
namespace {

using trovix::EmvDevice3_Amount;

// Drives the amount class through its static calls, without a reader link. A check returns a bool
// and reports a refusal through the shared controller's delegate, so a test needs both the
// returned flag and the error records the recorder collected. Payload builders return bytes,
// compared here as hex. Inputs are dictionaries, mostly made by sale() and then changed in one
// respect. The scheduler has to run between a check and the reading of its errors, so that a
// report still queued on it is counted.
class AmountTest : public ControllerFixture {
protected:
    // The verdict goes out through `valid` because the return value carries the errors. Clearing
    // the recorder first lets a loop call this repeatedly and see the errors of the latest input
    // alone.
    std::vector<std::pair<long long, std::string>> errorsOf(bool& valid, const Dictionary& d) {
        recorder->delivered.clear();
        valid = EmvDevice3_Amount::isValidAmount_InputData_StartEmvOrSetAmount(d);
        scheduler->runUntilIdle();
        return recorder->errors();
    }
};

// The defaults are a type that takes no cashback (102) and a currency with two decimals (840). The
// dictionary comes back by value, so a test can add or replace keys without touching another case.
Dictionary sale(const std::string& amount, int type = 102, const std::string& code = "840") {
    return Dictionary{{"amount", amount}, {"transactionType", type}, {"currencyCode", code}};
}

// A 12.5 USD Goods sale gives the reader's amount block, no DF32 without characters.
TEST_F(AmountTest, Payload_GoodsSale_ExactTlv) {
    const Dictionary d = sale("12.5");
    bool valid = false;
    EXPECT_TRUE(errorsOf(valid, d).empty());
    EXPECT_TRUE(valid);
    // With exponent 2, "12.5" becomes 1250 minor units, padded to twelve digits in 9F02. The
    // exponent is not in the input: it follows from code 840 and goes out in 5F36. 9F03 is present
    // even without a cashback, filled with zeros.
    EXPECT_EQ(hexFromBytes(EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(d)),
              "9C0104" "9F0206000000001250" "9F0306000000000000" "5F2A020840" "5F360102");
}

// Every failure is reported once with its number and exact text, nothing else.
TEST_F(AmountTest, Check_FailureTable_ExactErrors) {
    struct Case {
        Dictionary input;
        long long type;
        std::string message;
    };
    Dictionary noType{{"amount", "1.00"}, {"currencyCode", "840"}};
    // Both the code and the exponent are absent here; an exponent alone would be accepted, as
    // exponentOnly in the next test shows.
    Dictionary noCurrency{{"amount", "1.00"}, {"transactionType", 102}};
    Dictionary badExp = sale("1.00");
    badExp.set("currencyExponent", 5);
    Dictionary textExp = sale("1.00");
    // The value would be in range, so the refusal comes from its being text instead of a number.
    textExp.set("currencyExponent", "2");
    Dictionary fourChars = sale("1.00");
    fourChars.set("currencyCharacters", platform::Array{Value(158), Value(159), Value(160), Value(161)});
    Dictionary badChar = sale("1.00");
    badChar.set("currencyCharacters", platform::Array{Value(300)});
    Dictionary textChar = sale("1.00");
    textChar.set("currencyCharacters", platform::Array{Value("A")});
    Dictionary notArray = sale("1.00");
    notArray.set("currencyCharacters", 158);
    Dictionary goodsCashback = sale("1.00");
    goodsCashback.set("cashbackAmount", "1.00");
    // Type 104 accepts a cashback, which lets this input get as far as the zero check; with 102 it
    // would be refused with 55, like goodsCashback.
    Dictionary zeroCashback = sale("1.00", 104);
    zeroCashback.set("cashbackAmount", "0");
    // Each part fits by itself, but 999999999900 + 100 minor units is 1000000000000, one above the
    // limit.
    Dictionary bigSum = sale("9999999999.00", 104);
    bigSum.set("cashbackAmount", "1.00");
    // Similar inputs differ in the rule they break. "999" is well formed but has no known
    // exponent, hence 50 and not 53. "1234567890123" is too long as typed, while "99999999999" has
    // only eleven digits and passes the limit once scaled by 100. "1.234,5" is refused because a
    // "." may not group thousands, and the lone "," in "12,345" is a decimal separator followed by
    // three decimals.
    const std::vector<Case> cases = {
        {Dictionary{{"transactionType", 102}, {"currencyCode", "840"}}, 50, "Missing amount input"},
        {noType, 50, "Missing transactionType input"},
        {noCurrency, 50, "Missing currencyCode or currencyExponent input"},
        {sale("1.00", 102, "84"), 53, "Invalid currencyCode length (02)"},
        {sale("1.00", 102, "999"), 50, "Do not support currency code: '999'."},
        {sale("1.00", 102, "8A0"), 53, "currencyCode is not numeric."},
        // A "." or a fifth character would garble 5F2A.
        {sale("1.00", 102, "840.0"), 53, "currencyCode is not numeric."},
        {sale("1.00", 102, "00840"), 53, "Invalid currencyCode length (01)"},
        {sale("1.00", 102, "12345"), 53, "Invalid currencyCode length (01)"},
        {badExp, 52, "Invalid currencyExponent length."},
        {textExp, 53, "currencyExponent is not class of NSNumber."},
        {notArray, 53, "currencyCharacters is not class of NSArray/NSMutableArray."},
        {fourChars, 52, "Invalid currencyCharacters - [currencyCharacters count] should between 1 and 3."},
        {badChar, 50, "Invalid CurrencyCharacter"},
        {textChar, 50, "Objects inside currencyCharacters must be class of NSNumber"},
        {sale("1..0"), 53, "Only accept one '.' or ','"},
        {sale("1.234,5"), 53, "Only accept one '.' or ','"},
        {sale("12a"), 51, "Not numeric"},
        {sale("12.345"), 53, "Invalid decimal places. Maximum decimal places is 2."},
        {sale("12,345"), 53, "Invalid decimal places. Maximum decimal places is 2."},
        {sale("1234567890123"), 52, "Invalid amount (01)"},
        {sale("99999999999"), 52, "Exceeded maximum amount limit."},
        {sale("1.00", 105), 54, "ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType"},
        {sale("0"), 52, "Amount must be larger than zero."},
        {goodsCashback, 55, "Not accept cashback for this transactionType"},
        {zeroCashback, 52, "Cashback must be larger than zero."},
        {bigSum, 52, "Invalid amount and cashback. Amount + cashback cannot larger than 999999999999."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Starts as the opposite of the expected result, so a check that left it unset would fail
        // the test.
        bool valid = true;
        const auto errors = errorsOf(valid, c.input);
        EXPECT_FALSE(valid);
        // Has to be an ASSERT: the lines below index the first error, which would be undefined on
        // an empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, c.type);
        EXPECT_EQ(errors[0].second, c.message);
    }
}

// Accepted inputs and the 12-digit values they are sent as.
TEST_F(AmountTest, Check_AcceptedInputs_SentValues) {
    struct Case {
        Dictionary input;
        std::string amount;  // 9F02 value
    };
    Dictionary yen = sale("1500", 102, "392");
    Dictionary yenWithExponent = sale("15.5", 102, "392");
    // An exponent in the input wins over the currency's own: 392 has 0 decimals, yet "15.5" is
    // accepted and sent as 1550.
    yenWithExponent.set("currencyExponent", 2);
    Dictionary exponentOnly{{"amount", "3"}, {"transactionType", 102}, {"currencyExponent", 0}};
    // Scaling follows the exponent: "1.2345" with code 990 (four decimals) becomes 12345, and
    // "1500" with 392 stays 1500. A zero amount passes for types 105, 109 and 110, though type 102
    // refuses it. The last case is the largest value twelve digits can hold.
    const std::vector<Case> cases = {
        // A "," before the "." groups thousands.
        {sale("1,234.5"), "000000123450"},
        // A lone "," is the decimal separator.
        {sale("12,5"), "000000001250"},
        {sale("0", 105), "000000000000"},
        {sale("0", 109), "000000000000"},
        {sale("0", 110), "000000000000"},
        {sale("1.2345", 102, "990"), "000000012345"},
        {sale("7", 102, "0840"), "000000000700"},
        {yen, "000000001500"},
        {yenWithExponent, "000000001550"},
        {exponentOnly, "000000000003"},
        {sale("9999999999.99"), "999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexFromBytes(EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(c.input)));
        bool valid = false;
        EXPECT_TRUE(errorsOf(valid, c.input).empty());
        EXPECT_TRUE(valid);
        const std::string payload =
            hexFromBytes(EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(c.input));
        // Looks for tag, length and value together, since the fields around them vary with type
        // and currency.
        EXPECT_NE(payload.find("9F0206" + c.amount), std::string::npos);
    }
}

// Amount plus cashback is compared in minor units: a sum exactly at the 12-digit limit passes, one minor unit
// above it is refused with 52.
TEST_F(AmountTest, Check_AmountPlusCashbackAtLimit_PassesOneUnitAboveRefused) {
    // Each pair adds up to exactly 999999999999 minor units; the third, for instance, is
    // 999999999009 + 990, with a different decimal separator in each text.
    for (const auto& [amount, cashback] : std::vector<std::pair<std::string, std::string>>{
             {"9999999999.98", "0.01"}, {"4999999999.99", "5000000000.00"}, {"9999999990,09", "9.90"}}) {
        SCOPED_TRACE(amount + " + " + cashback);
        Dictionary d = sale(amount, 104);
        d.set("cashbackAmount", cashback);
        bool valid = false;
        EXPECT_TRUE(errorsOf(valid, d).empty());
        EXPECT_TRUE(valid);
    }
    // 999999999998 + 2 makes 1000000000000, the first sum with thirteen digits.
    Dictionary above = sale("9999999999.98", 104);
    above.set("cashbackAmount", "0.02");
    bool valid = true;
    EXPECT_EQ(errorsOf(valid, above),
              (std::vector<std::pair<long long, std::string>>{
                  {52, "Invalid amount and cashback. Amount + cashback cannot larger than 999999999999."}}));
    EXPECT_FALSE(valid);
    // Without decimals the text is already in minor units, so the same limit is reached at a
    // hundred times the face value.
    Dictionary yen = sale("999999999998", 104, "392");
    yen.set("cashbackAmount", "1");
    EXPECT_TRUE(errorsOf(valid, yen).empty());
    EXPECT_TRUE(valid);
}

// A Cashback sale sends its cashback; an Inquiry sends zeros whatever its amount text.
TEST_F(AmountTest, Payload_CashbackAndGlyphs_InOrder) {
    Dictionary d = sale("10", 104);
    d.set("cashbackAmount", "2.5");
    d.set("currencyCharacters", platform::Array{Value(186), Value(158)});
    // DF32 has length 0x20 because each glyph takes 16 bytes; they follow the order of the array,
    // 186 before 158, not numeric order.
    EXPECT_EQ(hexFromBytes(EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(d)),
              "9C0102" "9F0206000000001000" "9F0306000000000250" "5F2A020840" "5F360102"
              "DF3220" "000070088810FC3F8810100F00000000" "0000E03F1002080204020402FC3F0000");
    // Passing true yields the glyph bytes without tag or length, behind a leading 01.
    EXPECT_EQ(hexFromBytes(EmvDevice3_Amount::getAmountTagValue_CurrencyCharacters(
                  platform::Array{Value(186)}, true)),
              "01000070088810FC3F8810100F00000000");
}

// Amount entry: code, exponent, an empty DF32, input type and time-out.
TEST_F(AmountTest, EnableInputAmount_Payload_ExactTlv) {
    const Dictionary d{{"currencyCode", "840"}, {"currencyExponent", 2}, {"amountInputType", 10},
                       {"setAmountTimeout", 30}};
    EXPECT_TRUE(EmvDevice3_Amount::isValidAmount_InputData_EnableInputAmount(d));
    // The time-out keeps its decimal digits: 30 is sent as 0030, not as hex 001E. Input type 10
    // maps to 01.
    EXPECT_EQ(hexFromBytes(EmvDevice3_Amount::getAmountPayload_CompletedAmount_EnableInputAmount(d, false)),
              "5F2A020840" "5F360102" "DF3200" "DF851E0101" "DF65020030");
    // The true form drops tags and lengths and carries neither input type nor time-out.
    EXPECT_EQ(hexFromBytes(EmvDevice3_Amount::getAmountPayload_CompletedAmount_EnableInputAmount(d, true)),
              "08400200");
    Dictionary bad = d;
    bad.set("setAmountTimeout", "30");
    // Called directly because errorsOf() runs the other check; the scheduler therefore has to be
    // run by hand before the errors are read.
    EXPECT_FALSE(EmvDevice3_Amount::isValidAmount_InputData_EnableInputAmount(bad));
    scheduler->runUntilIdle();
    // The recorder was not cleared in this test, so a single entry also shows that the valid input
    // above reported nothing.
    EXPECT_EQ(recorder->errors(), (std::vector<std::pair<long long, std::string>>{
                                      {53, "Invalid setAmountTimeout: expected NSNumber."}}));
}

// The exponent table and the glyph table as data.
TEST_F(AmountTest, Tables_CountsAndLookups_AsListed) {
    EXPECT_EQ(EmvDevice3_Amount::knownCurrencyCodeCount(), 167u);
    EXPECT_EQ(EmvDevice3_Amount::getNumberOfExponentByCode(840), 2);
    // Codes are plain integers here; written as 048 the literal would be read as octal and not
    // compile.
    EXPECT_EQ(EmvDevice3_Amount::getNumberOfExponentByCode(48), 3);
    EXPECT_EQ(EmvDevice3_Amount::getNumberOfExponentByCode(990), 4);
    EXPECT_EQ(EmvDevice3_Amount::getNumberOfExponentByCode(392), 0);
    // -1 marks an unknown code and cannot be confused with 0, a real exponent.
    EXPECT_EQ(EmvDevice3_Amount::getNumberOfExponentByCode(999), -1);
    // Counts the codes from 150 to 209 that have a glyph; "NotFound" is the marker for a gap.
    int glyphs = 0;
    for (int g = 150; g < 210; ++g)
        if (EmvDevice3_Amount::getCurrencyCharacterHexString(g) != "NotFound") ++glyphs;
    EXPECT_EQ(glyphs, 40);
    EXPECT_EQ(EmvDevice3_Amount::getCurrencyCharacterHexString(193),
              EmvDevice3_Amount::getCurrencyCharacterHexString(196));
    EXPECT_EQ(EmvDevice3_Amount::getCurrencyCharacterHexString(197), "0000F81F0800E81F0810F8170010F81F");
    EXPECT_EQ(EmvDevice3_Amount::getAmountTagValue_TransactionType(109), "5A");
    // An unlisted type falls back to 04, the same byte type 102 sends, so the byte alone does not
    // reveal an unknown type.
    EXPECT_EQ(EmvDevice3_Amount::getAmountTagValue_TransactionType(1), "04");
    EXPECT_EQ(EmvDevice3_Amount::getAmountTagValue_AmountInputType(13), "04");
    EXPECT_EQ(EmvDevice3_Amount::getAmountTagValue_AmountInputType(14), "00");
    EXPECT_EQ(EmvDevice3_Amount::getAmountDebugString_TransactionType(999), "💰 TransactionType: ❌ Unknown (0x04)");
}

// Reader amounts back to text, short values with leading zeros.
TEST_F(AmountTest, AmountString_FromTagValue_ByExponent) {
    EXPECT_EQ(EmvDevice3_Amount::getAmountStringByNumberOfExponent(2, "000000001250"), "12.50");
    EXPECT_EQ(EmvDevice3_Amount::getAmountStringByNumberOfExponent(0, "000000001250"), "1250");
    // The digits are padded on the left until one stands before the point: "5" with four decimals
    // becomes 0.0005.
    EXPECT_EQ(EmvDevice3_Amount::getAmountStringByNumberOfExponent(4, "5"), "0.0005");
    EXPECT_EQ(EmvDevice3_Amount::getAmountStringByNumberOfExponent(2, ""), "");
    // An exponent of 5, like empty or non-numeric digits, gives an empty string instead of an
    // error record or a partial amount.
    EXPECT_EQ(EmvDevice3_Amount::getAmountStringByNumberOfExponent(5, "100"), "");
    EXPECT_EQ(EmvDevice3_Amount::getAmountStringByNumberOfExponent(2, "12G4"), "");
}

}  // namespace
}  // namespace emvtest
