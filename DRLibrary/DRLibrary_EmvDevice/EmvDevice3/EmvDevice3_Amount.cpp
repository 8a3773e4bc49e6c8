/*
 * Checks the amount settings of a transaction and turns them into the bytes sent to the reader.
 * The isValid methods stop at the first problem, report it through fail() and return false; the
 * payload builders do not check again but fall back to defaults, so a check should pass before a
 * payload is built. Both sides take the decimal places from getNumberOfExponent, so an amount is
 * scaled the same way when it is checked and when it is sent. Amounts stay decimal text or whole
 * minor units throughout, which avoids binary rounding.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Records/Hex.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Error types that fail() hands to TriggerCallback_onError.
constexpr int kInvalidInput = 50;
constexpr int kNotNumeric = 51;
constexpr int kOutOfRange = 52;
constexpr int kInvalidDataFormat = 53;
constexpr int kNoAmountForType = 54;
constexpr int kNoCashbackForType = 55;

// The transaction types with rules of their own in the amount checks and payloads. The values must
// match the global column of kTransactionTypes.
constexpr int kInquiry = 105;
constexpr int kCashback = 104;
constexpr int kVoid = 109;
constexpr int kReversal = 110;

// Twelve digits, which pack into six bytes. Stands in for a missing or unreadable amount, and for
// amounts that a transaction type does not send.
const char* const kZeroAmount = "000000000000";

// Reports the error and returns false, so a check can end with "return fail(...)". Callers that
// get false back from a nested check just pass it on; calling fail() again would report the same
// problem twice.
bool fail(int type, const std::string& message) {
    EmvDevice3_MainController::sharedController()->TriggerCallback_onError(type, message);
    return false;
}

// True for an empty string too, so that ".5" with its empty whole part is accepted. Where empty
// input is wrong, the caller tests for it separately.
bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal places per ISO 4217 numeric code (the codes' minor units).
const std::map<int, int>& exponentTable() {
    // Built once, on first use. isValidAmount_CurrencyCode refuses a code that is absent here, so
    // supporting a new currency starts with an entry in this table. Keep each code in one list: a
    // later assignment replaces an earlier one.
    static const std::map<int, int> table = [] {
        std::map<int, int> t;
        for (int c : {108, 152, 174, 218, 262, 324, 352, 392, 410, 548, 600, 646, 704, 800, 940, 950, 952, 953, 974})
            t[c] = 0;
        for (int c : {48, 368, 400, 414, 434, 512, 788}) t[c] = 3;
        t[990] = 4;
        // Codes with leading zeros are written without them, because 036 would be an octal literal
        // in C++. Lookups agree, since std::stoi reads "036" as decimal 36.
        for (int c : {8,   12,  32,  36,  44,  50,  51,  52,  60,  64,  68,  72,  84,  90,  96,  104, 116, 124, 132,
                      136, 144, 156, 170, 188, 191, 192, 203, 208, 214, 222, 230, 232, 238, 242, 270, 292, 320, 328,
                      332, 340, 344, 348, 356, 360, 364, 376, 388, 398, 404, 408, 417, 418, 422, 426, 430, 446, 454,
                      458, 462, 478, 480, 484, 496, 498, 504, 516, 524, 532, 533, 554, 558, 566, 578, 586, 590, 598,
                      604, 608, 634, 643, 654, 678, 682, 690, 694, 702, 706, 710, 728, 748, 752, 756, 760, 764, 776,
                      780, 784, 807, 818, 826, 834, 840, 858, 860, 882, 886, 901, 931, 932, 933, 934, 936, 937, 938,
                      941, 943, 944, 946, 947, 948, 949, 951, 967, 968, 969, 970, 971, 972, 973, 975, 976, 977, 978,
                      979, 980, 981, 984, 985, 986, 997})
            t[c] = 2;
        return t;
    }();
    return table;
}

// The 40 currency glyphs, global numbers 158 to 197: 8 columns of two bytes,
// low byte first, bit 0 of the low byte the top row, leftmost column first.
constexpr int kFirstGlyph = 158;
// The position is the global number minus kFirstGlyph, so 160 picks element 2; inserting or
// removing an entry would shift the numbers after it. The array size is fixed, so a forgotten
// entry would leave a null pointer at the end.
constexpr std::array<const char*, 40> kGlyphs = {
    "0000E03F1002080204020402FC3F0000", "0000FC3F8420842084208420781F0000", "0000F00F081004200420042008100000",
    "0000FC3F0420042004200420F81F0000", "0000FC3F842084208420842004200000", "0000FC3F840084008400840004000000",
    "0000F81F0420042004220422081E0000", "0000FC3F8000800080008000FC3F0000", "0000042004200420FC3F042004200000",
    "000000180420042004200420FC1F0000", "0000FC3F800160011002080404380000", "0000FC3F002000200020002000200000",
    "0000FC3F0800100010000800FC3F0000", "0000FC3F2000400080000001FC3F0000", "0000F81F0420042004200420F81F0000",
    "0000FC3F840084008400840078000000", "0000F81F0410041004100410F82F0000", "0000FC3F0401040104030405F8380000",
    "000078108420842084208420081F0000", "0000040004000400FC3F040004000000", "0000FC3F0020002000200020FC3F0000",
    "0000FC0F0010002000200010FC0F0000", "0000FC3F0020003C00200020FC1F0000", "00003C3C40028000000140023C3C0000",
    "00003C0040008000803F40003C000000", "0000043C04220421842044203C200000", "00000000000000000000000000000000",
    "FE6700000010000030086008C0088007", "000070088810FC3F8810100F00000000", "00004001F81FFC3F442144214C301818",
    "00003603360FBE3DFEF1F6C036000000", "00000061F87FFC5F0C410C4118400000", "0000000E0018001000100018FC0F0000",
    "FC4F001800500018004E0060003C0000", "8002F80F8012F80F8012F80F80020000", "00001C056005803F803F60051C050000",
    "00000030000C0003C00030300C300000", "00000030003000000000000000000000", "00001C056005803F803F60051C050000",
    "0000F81F0800E81F0810F8170010F81F",
};

struct TransactionTypeRow {
    int global;
    const char* name;
    std::uint8_t byte;
};
// One row per transaction type: the number used in the settings, the name for debug texts and the
// byte sent under tag 9C.
constexpr std::array<TransactionTypeRow, 9> kTransactionTypes = {{
    {102, "Goods", 0x04}, {103, "Services", 0x08}, {104, "Cashback", 0x02}, {105, "Inquiry", 0x06},
    {106, "Transfer", 0x10}, {107, "Payment", 0x12}, {108, "Refund", 0x14}, {109, "Void", 0x5A},
    {110, "Reversal", 0x5B},
}};

// Null for an unknown type; the callers then choose their own fallback, byte 04 for the payload
// and "Unknown" for the debug text.
const TransactionTypeRow* transactionTypeRow(int t) {
    for (const auto& row : kTransactionTypes)
        if (row.global == t) return &row;
    return nullptr;
}

// Indexed by amountInputType minus 9, so the order must follow the input types 9 to 13.
constexpr std::array<const char*, 5> kAmountInputTypes = {"AmountOnly", "AmountAndCashback", "CashbackOnly",
                                                          "TipsOnly", "AmountAndTips"};

// An amount text split at its decimal separator, grouping dropped: a ","
// before a "." groups; a lone "," separates decimals.
struct DecimalParts {
    std::string whole;
    std::string fraction;
};

// "1,234.56" loses its grouping comma and splits into "1234" and "56"; "12,50" becomes "12.50" and
// splits into "12" and "50". Characters are not checked here, so callers test both parts with
// allDigits.
DecimalParts splitAmount(std::string text) {
    const auto dot = text.find('.');
    const auto comma = text.find(',');
    if (dot != std::string::npos && comma != std::string::npos && comma < dot) text.erase(comma, 1);
    std::replace(text.begin(), text.end(), ',', '.');
    const auto sep = text.find('.');
    if (sep == std::string::npos) return {text, {}};
    // Any further separators are dropped from the fraction. isValidAmount_AmountOrCashbackFormat
    // refuses texts that repeat a separator before this can matter.
    std::string rest = text.substr(sep + 1);
    rest.erase(std::remove(rest.begin(), rest.end(), '.'), rest.end());
    return {text.substr(0, sep), rest};
}

// Gives "0" for an empty or all-zero text, so callers can rely on at least one digit.
std::string stripLeadingZeros(const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// The amount as a whole number of units of 10^-places, exact (decimal
// digits, never binary fractions); digits past the places are dropped (the
// format check refuses them first). Nothing when the text holds other
// characters or more digits than 18.
std::optional<long long> minorUnits(const std::string& text, int places) {
    const DecimalParts parts = splitAmount(text);
    if (!allDigits(parts.whole) || !allDigits(parts.fraction)) return std::nullopt;
    std::string fraction = parts.fraction;
    // A negative exponent, the mark for an unknown currency, counts as no decimals. The resize
    // below both pads and cuts: "12.5" with 2 places gives "12" + "50", so 1250.
    const std::size_t wanted = static_cast<std::size_t>(std::max(places, 0));
    fraction.resize(wanted, '0');
    const std::string digits = stripLeadingZeros(parts.whole + fraction);
    // Eighteen digits fit in a long long, so std::stoll cannot throw out_of_range.
    if (digits.size() > 18) return std::nullopt;
    return std::stoll(digits);
}

// Null both for a missing key and for a value that is not text; callers that must tell these apart
// test the key first.
const std::string* textValue(const Dictionary& dict, const std::string& key) {
    const Value* v = dict.get(key);
    return v ? v->ifText() : nullptr;
}

// A missing cashbackAmount thus counts as zero.
std::string amountText(const Dictionary& dict, const std::string& key) {
    const std::string* t = textValue(dict, key);
    return t ? *t : std::string(kZeroAmount);
}

int numberOr(const Dictionary& dict, const std::string& key, int fallback) {
    const auto v = dict.signedInteger(key);
    return v ? static_cast<int>(v.value()) : fallback;
}

// When getTlvData yields nothing, the element is left out of the payload.
Bytes tlv(const std::string& tag, const Bytes& value) {
    return CH3_UtilityController::sharedController().getTlvData(tag, value).value_or(Bytes{});
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

EmvDevice3_Amount& EmvDevice3_Amount::sharedInstance() {
    static EmvDevice3_Amount instance;
    return instance;
}

// Text is returned as it stands and an integer as its decimal digits, so the number 36 becomes
// "36" without a leading zero. Other kinds of value give an empty text, which
// isValidAmount_CurrencyCode refuses as not numeric.
std::string EmvDevice3_Amount::currencyCodeText(const Dictionary& dict) {
    const Value* v = dict.get("currencyCode");
    if (!v) return {};
    if (const std::string* t = v->ifText()) return *t;
    if (auto n = v->toSigned(); n && !v->ifDouble() && !v->ifBool()) return std::to_string(*n);
    return {};
}

// ---------------------------------------------------------------- checks

bool EmvDevice3_Amount::isValidAmount_InputData_StartEmvOrSetAmount(const Dictionary& dict) {
    // The order matters: the amount formats can be judged only once the exponent is known, and the
    // exponent only once the currency fields have passed. The comparison with the transaction type
    // comes last, because it treats unreadable amounts as zero.
    if (!isValidAmount_MandatoryChecking(dict, "amount")) return false;
    if (!isValidAmount_MandatoryChecking(dict, "transactionType")) return false;
    // Either key is enough, since the code leads to an exponent through the table.
    if (!dict.contains("currencyCode") && !dict.contains("currencyExponent"))
        return fail(kInvalidInput, "Missing currencyCode or currencyExponent input");
    if (!isValidAmount_CurrencyCode(dict) || !isValidAmount_CurrencyExponent(dict)) return false;
    if (!isValidClass_Amount(dict, "transactionType", "NSNumber")) return false;
    const int e = getNumberOfExponent(dict);
    if (!isValidAmount_CurrencyCharacters(dict)) return false;
    const std::string* amount = textValue(dict, "amount");
    if (!amount) return fail(kInvalidDataFormat, "Invalid amount: expected NSString.");
    if (!isValidAmount_AmountOrCashbackFormat(*amount, e)) return false;
    if (dict.contains("cashbackAmount")) {
        const std::string* cashback = textValue(dict, "cashbackAmount");
        if (!cashback) return fail(kInvalidDataFormat, "Invalid cashbackAmount: expected NSString.");
        if (!isValidAmount_AmountOrCashbackFormat(*cashback, e)) return false;
    }
    return isValidAmount_AmountVsTransactionType(dict);
}

bool EmvDevice3_Amount::isValidAmount_InputData_EnableInputAmount(const Dictionary& dict) {
    // Each key is optional here, so an empty dictionary passes. The && chain stops at the first
    // failure, so one error at most is reported.
    return isValidAmount_CurrencyCode(dict) && isValidAmount_CurrencyExponent(dict) &&
           isValidAmount_CurrencyCharacters(dict) && isValidClass_Amount(dict, "setAmountTimeout", "NSNumber") &&
           isValidClass_Amount(dict, "amountInputType", "NSNumber");
}

bool EmvDevice3_Amount::isValidAmount_MandatoryChecking(const Dictionary& dict, const std::string& keyString) {
    const Value* v = dict.get(keyString);
    // A key that is present with a null value counts as missing.
    if (!v || v->isNull()) return fail(kInvalidInput, "Missing " + keyString + " input");
    return true;
}

bool EmvDevice3_Amount::isValidAmount_CurrencyCode(const Dictionary& dict) {
    if (!dict.contains("currencyCode")) return true;
    // "840" and "0840" both pass and mean 840. The number 36 arrives as "36" and fails the
    // three-character minimum below, so that currency has to be given as the text "036".
    const std::string code = currencyCodeText(dict);
    // A "." is refused: it would garble 5F2A.
    if (code.empty() || !allDigits(code)) return fail(kInvalidDataFormat, "currencyCode is not numeric.");
    // Four characters at most: a longer text would garble 5F2A even when its
    // value is small.
    if (code.size() > 4 || std::stoi(code) >= 10000)
        return fail(kInvalidDataFormat, "Invalid currencyCode length (01)");
    if (code.size() < 3) return fail(kInvalidDataFormat, "Invalid currencyCode length (02)");
    if (getNumberOfExponentByCode(std::stoi(code)) < 0)
        return fail(kInvalidInput, "Do not support currency code: '" + code + "'.");
    return true;
}

bool EmvDevice3_Amount::isValidAmount_CurrencyExponent(const Dictionary& dict) {
    const Value* v = dict.get("currencyExponent");
    if (!v) return true;
    if (!v->toDouble() || v->ifBool()) return fail(kInvalidDataFormat, "currencyExponent is not class of NSNumber.");
    const double e = *v->toDouble();
    if (e < 0 || e > 4) return fail(kOutOfRange, "Invalid currencyExponent length.");
    return true;
}

bool EmvDevice3_Amount::isValidAmount_CurrencyCharacters(const Dictionary& dict) {
    const Value* v = dict.get("currencyCharacters");
    if (!v) return true;
    const Array* list = v->ifArray();
    if (!list) return fail(kInvalidDataFormat, "currencyCharacters is not class of NSArray/NSMutableArray.");
    // An empty list is refused, although a missing key passes. The upper limit matches the one in
    // getAmountTagValue_CurrencyCharacters.
    if (list->empty() || list->size() > 3)
        return fail(kOutOfRange, "Invalid currencyCharacters - [currencyCharacters count] should between 1 and 3.");
    for (const Value& c : *list) {
        const auto n = c.toSigned();
        if (!n || c.ifBool()) return fail(kInvalidInput, "Objects inside currencyCharacters must be class of NSNumber");
        if (getCurrencyCharacterHexString(*n) == "NotFound") return fail(kInvalidInput, "Invalid CurrencyCharacter");
    }
    return true;
}

// Tests for a number that is not a boolean, whatever classType says; classType goes into the error
// text alone.
bool EmvDevice3_Amount::isValidClass_Amount(const Dictionary& dict, const std::string& key,
                                            const std::string& classType) {
    const Value* v = dict.get(key);
    if (!v) return true;
    if (!v->toDouble() || v->ifBool()) return fail(kInvalidDataFormat, "Invalid " + key + ": expected " + classType + ".");
    return true;
}

// Checks the text alone, not whether the amount suits the transaction. An empty text passes as
// zero; isValidAmount_AmountVsTransactionType then refuses it where an amount is required.
bool EmvDevice3_Amount::isValidAmount_AmountOrCashbackFormat(const std::string& amount, int numberOfExponent) {
    const auto dots = std::count(amount.begin(), amount.end(), '.');
    const auto commas = std::count(amount.begin(), amount.end(), ',');
    if (dots > 1 || commas > 1) return fail(kInvalidDataFormat, "Only accept one '.' or ','");
    const auto dot = amount.find('.');
    const auto comma = amount.find(',');
    // With both, the "," groups and must stand before the ".".
    if (dots == 1 && commas == 1 && comma > dot) return fail(kInvalidDataFormat, "Only accept one '.' or ','");
    std::string digits;
    for (char c : amount)
        if (c != '.' && c != ',') digits += c;
    if (!allDigits(digits)) return fail(kNotNumeric, "Not numeric");
    // Only the characters after the last separator are decimals.
    std::size_t last = std::string::npos;
    if (dot != std::string::npos) last = dot;
    if (comma != std::string::npos && (last == std::string::npos || comma > last)) last = comma;
    // "1,234" has three characters after its separator, so it is refused with 2 places and read as
    // 1.234 with 3. The cast keeps the comparison signed; otherwise an exponent of -1 would turn
    // into a huge limit.
    if (last != std::string::npos && static_cast<long long>(amount.size() - last - 1) > numberOfExponent)
        return fail(kInvalidDataFormat,
                    "Invalid decimal places. Maximum decimal places is " + std::to_string(numberOfExponent) + ".");
    // Counts the digits as typed, the next test those after scaling. "99999999999" has 11 digits
    // and passes here, but with 2 places it grows to 13 and is refused there.
    if (stripLeadingZeros(digits).size() > 12) return fail(kOutOfRange, "Invalid amount (01)");
    if (getAmountTagValue_AmountOrCashback(amount, numberOfExponent).size() > 12)
        return fail(kOutOfRange, "Exceeded maximum amount limit.");
    return true;
}

bool EmvDevice3_Amount::isValidAmount_AmountVsTransactionType(const Dictionary& dict) {
    // In minor units of the currency, so that a total exactly at the limit passes.
    const int places = getNumberOfExponent(dict);
    // After the format check the fraction has no surplus digits, so these values match what the
    // payload will carry.
    const long long amount = minorUnits(amountText(dict, "amount"), places).value_or(0);
    const long long cashback = minorUnits(amountText(dict, "cashbackAmount"), places).value_or(0);
    const int t = numberOr(dict, "transactionType", 0);
    // An inquiry must have a zero amount; its cashback is not examined, because the payload sends
    // zero for it anyway.
    if (t == kInquiry) {
        if (amount > 0) return fail(kNoAmountForType, "ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType");
        return true;
    }
    // Void and reversal may go without an amount. Cashback is not exempt, so type 104 needs both
    // an amount and a cashback above zero.
    if (t != kVoid && t != kReversal && amount <= 0) return fail(kOutOfRange, "Amount must be larger than zero.");
    if (t != kCashback) {
        if (cashback > 0) return fail(kNoCashbackForType, "Not accept cashback for this transactionType");
        return true;
    }
    if (cashback <= 0) return fail(kOutOfRange, "Cashback must be larger than zero.");
    // With 2 places, "9999999999.98" plus "0.01" gives 999999999999 and passes; one cent more
    // fails. minorUnits allows 18 digits at most, so the sum cannot overflow.
    if (amount + cashback > 999999999999LL)
        return fail(kOutOfRange, "Invalid amount and cashback. Amount + cashback cannot larger than 999999999999.");
    return true;
}

// ---------------------------------------------------------------- exponents

int EmvDevice3_Amount::getNumberOfExponent(const Dictionary& dict) {
    // An explicit currencyExponent wins over the one belonging to currencyCode. The result is -1
    // when neither gives an answer.
    if (const Value* v = dict.get("currencyExponent"); v && v->toSigned()) return static_cast<int>(*v->toSigned());
    const std::string code = currencyCodeText(dict);
    // The length limit also keeps std::stoi below from overflowing.
    if (code.empty() || code.size() > 4 || !allDigits(code)) return -1;
    return getNumberOfExponentByCode(std::stoi(code));
}

int EmvDevice3_Amount::getNumberOfExponentByCode(int currencyCode) {
    const auto it = exponentTable().find(currencyCode);
    return it == exponentTable().end() ? -1 : it->second;
}

// Answers -1 for a malformed text as well as for an unknown code.
Value EmvDevice3_Amount::getNumberOfExponentByCodeString(const std::string& currencyCode) {
    if (currencyCode.empty() || currencyCode.size() > 4 || !allDigits(currencyCode)) return Value(-1);
    return Value(getNumberOfExponentByCode(std::stoi(currencyCode)));
}

std::size_t EmvDevice3_Amount::knownCurrencyCodeCount() { return exponentTable().size(); }

// ---------------------------------------------------------------- tag values

std::string EmvDevice3_Amount::getAmountTagValue_AmountOrCashback(const std::string& amount, int numberOfExponent) {
    // An exponent outside 0 to 4 is treated as 2. With 2 places, "12.5" becomes "12" + "50" and is
    // padded to "000000001250".
    const int places = (numberOfExponent == 0 || numberOfExponent == 1 || numberOfExponent == 3 ||
                        numberOfExponent == 4)
                           ? numberOfExponent
                           : 2;
    DecimalParts parts = splitAmount(amount);
    if (!allDigits(parts.whole) || !allDigits(parts.fraction)) return kZeroAmount;
    std::string fraction = parts.fraction;
    bool roundUp = false;
    if (static_cast<int>(fraction.size()) > places) {
        // Rounds half up on the first dropped digit alone: "1.235" with 2 places keeps "123" and
        // then becomes "124".
        roundUp = fraction[places] >= '5';
        fraction.resize(places);
    }
    fraction.append(places - fraction.size(), '0');
    std::string digits = stripLeadingZeros(parts.whole + fraction);
    if (roundUp) {
        // Carries the rounding through trailing nines: "9.996" with 2 places starts as "999",
        // turns into "000" and gets a leading 1, giving "1000".
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[i];
    }
    // Padding comes after the carry, which may add a digit. A longer result is returned uncut, and
    // the format check relies on that to detect amounts over the limit.
    if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
    return digits;
}

std::string EmvDevice3_Amount::getAmountTagValue_TransactionType(int transactionType) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", getAmountTagValue_TransactionType_UC(transactionType));
    return buf;
}

std::uint8_t EmvDevice3_Amount::getAmountTagValue_TransactionType_UC(int transactionType) {
    const TransactionTypeRow* row = transactionTypeRow(transactionType);
    // An unknown type is sent as 04, the same byte as Goods.
    return row ? row->byte : 0x04;
}

std::string EmvDevice3_Amount::getAmountTagValue_AmountInputType(int amountInputType) {
    // Types 9 to 13 map to 0 to 4; anything else is sent as 00, like type 9.
    const int v = (amountInputType >= 9 && amountInputType <= 13) ? amountInputType - 9 : 0;
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

Bytes EmvDevice3_Amount::getAmountTagValue_CurrencyCode(const std::string& currencyCode) {
    std::string code = currencyCode;
    // The field holds four decimal digits in two bytes, so "840" is padded to "0840" and sent as
    // 08 40.
    if (code.size() == 3) code.insert(code.begin(), '0');
    return platform::bytesFromHex(code);
}

// Expects 0 to 4, the range isValidAmount_CurrencyExponent lets through; 2 becomes "02" and then
// the byte 02.
Bytes EmvDevice3_Amount::getAmountTagValue_CurrencyExponent(int numberOfExponent) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", numberOfExponent);
    return platform::bytesFromHex(buf);
}

Bytes EmvDevice3_Amount::getAmountTagValue_CurrencyExponentByCode(const std::string& currencyCode) {
    const auto e = getNumberOfExponentByCodeString(currencyCode).toSigned().value_or(-1);
    return getAmountTagValue_CurrencyExponent(static_cast<int>(e));
}

// The old protocol puts a count byte in front, as it has no tag length to tell where the glyphs
// end. Two glyphs of 16 bytes take 33 bytes there and 32 in the newer form.
Bytes EmvDevice3_Amount::getAmountTagValue_CurrencyCharacters(const Array& characters, bool isOldProtocol) {
    if (characters.size() > 3) {
        fail(kOutOfRange, "Invalid currencyCharacters");
        return {};
    }
    Bytes out;
    if (isOldProtocol) {
        char buf[8];
        // The count covers the whole list, while unknown numbers are skipped below. The two agree
        // once isValidAmount_CurrencyCharacters has passed the list.
        std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(characters.size()));
        append(out, platform::bytesFromHex(buf));
    }
    for (const Value& c : characters) {
        const std::string hex = getCurrencyCharacterHexString(c.toSigned().value_or(-1));
        if (hex != "NotFound") append(out, platform::bytesFromHex(hex));
    }
    return out;
}

std::string EmvDevice3_Amount::getCurrencyCharacterHexString(long long globalCharacter) {
    // 158 gives index 0 and 197 gives 39; numbers outside that range yield the text "NotFound",
    // which callers compare against.
    const long long i = globalCharacter - kFirstGlyph;
    if (i < 0 || i >= static_cast<long long>(kGlyphs.size())) return "NotFound";
    return kGlyphs[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------- payloads

Bytes EmvDevice3_Amount::getAmountPayload_CompletedAmount_StartEmvOrSetAmount(const Dictionary& dict) {
    // For type 104 with amount "20", cashbackAmount "5", code "840" and 2 places, the values are
    // 9C = 02, 9F02 = 000000002000, 9F03 = 000000000500, 5F2A = 0840 and 5F36 = 02.
    const int t = numberOr(dict, "transactionType", 0);
    const int e = getNumberOfExponent(dict);
    EmvDevice3_MainController::printDebugMessage(getAmountDebugString_TransactionType(t));
    Bytes out;
    append(out, tlv("9C", Bytes{getAmountTagValue_TransactionType_UC(t)}));
    const std::string amount = t == kInquiry ? kZeroAmount : getAmountTagValue_AmountOrCashback(amountText(dict, "amount"), e);
    append(out, tlv("9F02", platform::bytesFromHex(amount)));
    const std::string cashback =
        t == kCashback ? getAmountTagValue_AmountOrCashback(amountText(dict, "cashbackAmount"), e) : kZeroAmount;
    append(out, tlv("9F03", platform::bytesFromHex(cashback)));
    append(out, tlv("5F2A", getAmountTagValue_CurrencyCode(currencyCodeText(dict))));
    append(out, tlv("5F36", getAmountTagValue_CurrencyExponent(e)));
    const Array characters = dict.array("currencyCharacters").valueOr(Array{});
    if (!characters.empty()) append(out, tlv("DF32", getAmountTagValue_CurrencyCharacters(characters, false)));
    return out;
}

// The old form is untagged and depends on position: code, exponent, glyph count, glyphs. Code
// "840", 2 places and one glyph give 08 40 02 01 plus 16 bytes. The input type and the timeout are
// sent in the tagged form only.
Bytes EmvDevice3_Amount::getAmountPayload_CompletedAmount_EnableInputAmount(const Dictionary& dict,
                                                                            bool isOldProtocol) {
    const int e = getNumberOfExponent(dict);
    const Array characters = dict.array("currencyCharacters").valueOr(Array{});
    const Bytes code = getAmountTagValue_CurrencyCode(currencyCodeText(dict));
    if (isOldProtocol) {
        Bytes out = code;
        append(out, getAmountTagValue_CurrencyExponent(e));
        append(out, getAmountTagValue_CurrencyCharacters(characters, true));
        return out;
    }
    const int inputType = numberOr(dict, "amountInputType", 0);
    EmvDevice3_MainController::printDebugMessage(getAmountDebugString_AmountInputType(inputType));
    Bytes out;
    append(out, tlv("5F2A", code));
    append(out, tlv("5F36", getAmountTagValue_CurrencyExponent(e)));
    append(out, tlv("DF32", getAmountTagValue_CurrencyCharacters(characters, false)));
    append(out, tlv("DF851E", platform::bytesFromHex(getAmountTagValue_AmountInputType(inputType))));
    char buf[16];
    // The timeout goes out as decimal digits, not as a binary number: 120 becomes "0120" and the
    // bytes 01 20. Four digits cover 0 to 9999.
    std::snprintf(buf, sizeof buf, "%04d", numberOr(dict, "setAmountTimeout", 0));
    append(out, tlv("DF65", platform::bytesFromHex(buf)));
    return out;
}

std::string EmvDevice3_Amount::getAmountStringByNumberOfExponent(int numberOfExponent,
                                                                 const std::string& amountTagValue) {
    // Turns a tag value back into readable text, and answers an empty text for input it cannot
    // read.
    if (amountTagValue.empty() || numberOfExponent < 0 || numberOfExponent > 4 || !allDigits(amountTagValue))
        return {};
    std::string v = amountTagValue;
    // A value shorter than its exponent reads with leading zeros.
    if (static_cast<int>(v.size()) < numberOfExponent) v.insert(0, numberOfExponent - v.size(), '0');
    // "000000001250" with 2 places gives "12.50". "5" with 3 places was padded to "005", so the
    // whole part is empty, stripLeadingZeros makes it "0" and the result is "0.005".
    const std::string whole = stripLeadingZeros(v.substr(0, v.size() - numberOfExponent));
    if (numberOfExponent == 0) return whole;
    return whole + "." + v.substr(v.size() - numberOfExponent);
}

// ---------------------------------------------------------------- debug texts

std::string EmvDevice3_Amount::getAmountDebugString_TransactionType(int transactionType) {
    // The byte shown is the one the payload sends, so an unknown type appears as Unknown with
    // 0x04.
    const TransactionTypeRow* row = transactionTypeRow(transactionType);
    return std::string("💰 TransactionType: ") + (row ? row->name : "❌ Unknown") + " (0x" +
           getAmountTagValue_TransactionType(transactionType) + ")";
}

std::string EmvDevice3_Amount::getAmountDebugString_AmountInputType(int amountInputType) {
    const char* name =
        (amountInputType >= 9 && amountInputType <= 13) ? kAmountInputTypes[amountInputType - 9] : "❌ Unknown";
    return std::string("💰 AmountInputType: ") + name + " (0x" + getAmountTagValue_AmountInputType(amountInputType) +
           ")";
}

}  // namespace trovix
