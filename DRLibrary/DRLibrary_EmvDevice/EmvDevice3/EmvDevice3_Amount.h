// EmvDevice3_Amount: the checks of an amount request and the TLV payload the
// reader expects for it (transaction type 9C, amount 9F02, cashback 9F03,
// currency code 5F2A, exponent 5F36, currency glyphs DF32, amount-entry type
// DF851E and time-out DF65). It holds the decimal places of the known ISO 4217
// numeric codes and the 8 x 16 bitmaps of the 40 currency glyphs.
//
// Class operations without state, callable from any thread. The validators
// report the first failure themselves through the protocol controller's
// `TriggerCallback_onError` and answer false; the caller then sends nothing.
//
// Amount texts are read as exact decimals. A "," standing before a "." is a
// grouping separator and is dropped before every reading ("1,234.5" is
// 1234.5); a lone "," is the decimal separator.
#pragma once

#include "Platform/Records/Value.h"

#include <cstdint>
#include <string>

namespace trovix {

class EmvDevice3_Amount {
public:
    static EmvDevice3_Amount& sharedInstance();

    // ---- Checks (each reports its failure)
    static bool isValidAmount_InputData_StartEmvOrSetAmount(const platform::Dictionary& amountDataDict);
    static bool isValidAmount_InputData_EnableInputAmount(const platform::Dictionary& enableInputAmountDict);
    static bool isValidAmount_MandatoryChecking(const platform::Dictionary& dict, const std::string& keyString);
    static bool isValidAmount_CurrencyCode(const platform::Dictionary& dict);
    static bool isValidAmount_CurrencyExponent(const platform::Dictionary& dict);
    static bool isValidAmount_CurrencyCharacters(const platform::Dictionary& dict);
    static bool isValidClass_Amount(const platform::Dictionary& dict, const std::string& key,
                                    const std::string& classType);
    static bool isValidAmount_AmountOrCashbackFormat(const std::string& amount, int numberOfExponent);
    static bool isValidAmount_AmountVsTransactionType(const platform::Dictionary& amountDataDict);

    // ---- Exponents (-1 when unknown)
    static int getNumberOfExponent(const platform::Dictionary& dict);
    static int getNumberOfExponentByCode(int currencyCode);
    static platform::Value getNumberOfExponentByCodeString(const std::string& currencyCode);
    // The number of codes the exponent table knows.
    static std::size_t knownCurrencyCodeCount();

    // ---- Tag values
    static std::string getAmountTagValue_AmountOrCashback(const std::string& amount, int numberOfExponent);
    static std::string getAmountTagValue_TransactionType(int transactionType);
    static std::uint8_t getAmountTagValue_TransactionType_UC(int transactionType);
    static std::string getAmountTagValue_AmountInputType(int amountInputType);
    static platform::Bytes getAmountTagValue_CurrencyCode(const std::string& currencyCode);
    static platform::Bytes getAmountTagValue_CurrencyExponent(int numberOfExponent);
    static platform::Bytes getAmountTagValue_CurrencyExponentByCode(const std::string& currencyCode);
    // Empty (and 52 reported) for more than 3 characters; the legacy form
    // starts with the count.
    static platform::Bytes getAmountTagValue_CurrencyCharacters(const platform::Array& characters, bool isOldProtocol);
    // The glyph's 16 bytes as hex, or "NotFound".
    static std::string getCurrencyCharacterHexString(long long globalCharacter);

    // ---- Payloads
    static platform::Bytes getAmountPayload_CompletedAmount_StartEmvOrSetAmount(const platform::Dictionary& dict);
    static platform::Bytes getAmountPayload_CompletedAmount_EnableInputAmount(const platform::Dictionary& dict,
                                                                              bool isOldProtocol);
    static std::string getAmountStringByNumberOfExponent(int numberOfExponent, const std::string& amountTagValue);

    // ---- Debug texts
    static std::string getAmountDebugString_TransactionType(int transactionType);
    static std::string getAmountDebugString_AmountInputType(int amountInputType);

    // The currency code of a dictionary as text (an integer is printed);
    // empty when absent or of another kind.
    static std::string currencyCodeText(const platform::Dictionary& dict);

private:
    EmvDevice3_Amount() = default;
};

}  // namespace trovix
