// The gateway SDK's utility object: one shared instance that rounds
// amounts to a currency's minor units and computes the tax, tip and total
// of a sale request before amounts go on the wire (the REST connector calls
// calcTax and calcTip while it builds a sale message; addUpAllAmounts is
// offered to callers as a whole-sale total). It also answers card brand
// questions (by AID and by BIN, with the host's regional BIN table), builds
// TLV items and the online result for the reader, masks, hashes, formats
// dates, checks the fields of a request and decodes BER-TLV data.
//
// Amounts are binary doubles in major units; percentages are in percent
// (8.5 means 8.5 %). Rounding goes through the decimal type, so ties are
// judged on the decimal digits of a value (2.675 is a tie) and no locale is
// consulted anywhere.
//
// The shared instance lives for the process (function-local static). The AID
// table is fixed at construction; `customBinRanges` is guarded by its own
// lock; reading the configuration file is serialised process-wide. Every
// other operation keeps no state: any thread, at the same time.
#pragma once

#include "Nebrik/common/src/CoreCurrencyTable.h"

#include "Nebrik/common/src/URLParser.h"
#include "Nebrik/common/src/Validator.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class KeyValueObject;
}

namespace trovix {

class CoreSale;
class CoreSaleEmv;
class CoreSaleResponse;
class CoreSaleTrack;
class CoreEmvTag;

class CoreUtil {
public:
    using Number = std::optional<double>;
    using Text = std::optional<std::string>;

    // The shared instance, made on first use.
    static CoreUtil& singleton();

    using TextList = std::vector<std::string>;

    // init: the AID table; no regional BIN table.
    CoreUtil();
    CoreUtil(const CoreUtil&) = delete;
    CoreUtil& operator=(const CoreUtil&) = delete;

    // roundDouble:withCurrency: the value with exactly as many digits after
    // the decimal point as the currency has minor units (0 for an unknown
    // currency), rounded half to even on the value's shortest decimal text.
    // A value too small for the decimal type gives 0, one too large is
    // already whole and comes back as it is, as does a value that is not
    // finite. Never raises.
    double roundDouble(double value, CoreCurrency currency) const;

    // calcTax:withAmount:withCurrency: amount x percentage / 100, rounded; an
    // absent percentage or amount counts as 0.
    double calcTax(Number percentage, Number amount, CoreCurrency currency) const;

    // calcTip:withTip:withTipType:andCurrency: with the type "FIXED_AMOUNT"
    // the tip value itself, unchanged and not rounded (absent stays absent);
    // with any other type (absent included) base x tip / 100, rounded, an
    // absent value or base counting as 0.
    Number calcTip(Number tip, Number base, const Text& tipType, CoreCurrency currency) const;

    // addUpAllAmounts:withCurrency: the sale's amount, plus the tax on that
    // amount, plus the tip's percentage on the running total, plus the tip's
    // amount on the total after that (each through calcTip with the tip's
    // type), rounded and written with the currency's minor units ("%.0f" for
    // 0 and for unknown currencies, "%.3f" for 3, "%.2f" otherwise).
    std::string addUpAllAmounts(const CoreSale& sale, CoreCurrency currency) const;

    // ---- regional BIN table and the configuration file
    // Each entry a BIN prefix, "|" and a brand; absent until set or read.
    std::optional<TextList> customBinRanges() const;
    void setCustomBinRanges(std::optional<TextList> ranges);
    // Reads the "regionalDebitBinRanges" list of the main bundle's
    // "payconfig.xml": each such list replaces `customBinRanges` (so the
    // last one in the file wins), and the result is `customBinRanges` as it
    // then stands. A missing, unreadable or malformed file (a document type
    // included) gives nothing and leaves `customBinRanges` unchanged. Two
    // reads never overlap.
    std::optional<TextList> retrieveBinRangesFromResourceFile();

    // ---- brands and versions
    // The brand of the first AID table entry whose prefix starts the
    // upper-cased AID ("VISA DEBIT" for a VISA AID starting
    // A000000003101002, "MAESTRO" for a MASTERCARD AID starting
    // A0000000043060); "" when none does.
    std::string cardTypeBasedOnAid(const std::string& aid) const;
    // The brand of a card number or BIN by its first six characters: the
    // regional table first, then the built-in rules; "VISA" when nothing else
    // matches.
    std::string cardTypeBasedOnBin(const std::string& bin) const;
    // The brand of the first regional entry whose prefix (before "|") starts
    // the BIN; entries without "|" never match.
    std::optional<std::string> checkCustomBinRanges(const std::string& bin) const;
    // The integer value of the text's first n characters (leading digits; 0
    // when none).
    static int slice(const std::string& text, std::size_t n);
    // "1.01" for "VISA" and "DISCOVER", "1.0" for anything else.
    static std::string getVersionBasedOnBrand(const std::string& brand);

    // ---- TLV building (hex texts)
    // The number in upper-case hex digits without leading zeros.
    static std::string hexFromInt(std::uint64_t value);
    // Appends tag, length (the value's byte count, at least two digits, no
    // long form) and value, as given.
    static std::string& appendTLV(std::string& target, const std::string& tag, const std::string& value);
    // One item of the tag's upper-cased hex and value; an 8A item is also
    // added to `tagList` when one is given.
    static void createTLV(const CoreEmvTag& tag, std::string& target, TextList* tagList);
    // True when an entry contains the tag text anywhere.
    static bool listContainsTag(const std::string& tag, const TextList& list);
    // The online result for the reader from a sale response: its 8A, 91, 71
    // and 72 items (tags described "RECEIPT..." skipped); with tap only its
    // one 8A item; an 8A item of the response code "A" (3030) or "D" (3035)
    // when it carried none. The tags and lengths (never the values) go to
    // the debug log.
    std::string convertToTLV(const CoreSaleResponse& response, bool tap) const;
    // Appends the reader's application record for the AID: 4F, DF15, DF20,
    // DF21, DF22 (by AID), 9F1D, DF1B, 9F09 (the version).
    static std::string& getTlv(std::string& target, const std::string& aid, const std::string& version);

    // ---- conversions, masking, hashing, dates
    static std::string hexStringToAscii(const std::string& hex);
    static std::string asciiToHexString(const std::string& text);
    static platform::Bytes hexStringToBytes(const std::string& hex);
    // "#" keeps the number's character at the mask's position, "*" writes a
    // star; both move on in the number. Any other mask character writes
    // nothing.
    static std::string maskCardNumber(const std::string& cardNumber, const std::string& mask);
    // 64 lower-case hex digits of the SHA-256 digest of the text's bytes.
    static std::string generateSha256(const std::string& text);
    // Now as "yyyy-MM-dd'T'HH:mm:ss" (locale "en_GB", the device's zone).
    static std::string getFormattedDateTime();
    // As CoreTransactions::parseDate.
    static std::optional<std::string> parseDate(const std::optional<std::string>& date);
    // Whether the reachability host (a setting) is reachable without first
    // setting up a connection.
    static bool isInternetAvailable();
    static std::string reachabilityHostName();
    // An empty name brings the default back.
    static void setReachabilityHostName(const std::string& hostName);
    static constexpr const char* kDefaultReachabilityHostName = "www.example.com";

    // ---- requests
    // Checks the properties the object's own class declares, in order: a
    // required one ("amount", "encryptedTrackData") absent or "" gives 7, a
    // text with a line feed 51, a "cardCvv" that is not 3 or 4 digits 50, an
    // "orderId" not 3 to 24 characters 27. Property names go to the debug
    // log, values never.
    Validator validateFields(const platform::KeyValueObject& request) const;
    static bool checkThisProperties(const std::string& name);
    std::shared_ptr<CoreSaleTrack> retrieveTrackFromCoreSale(const CoreSale& sale) const;
    std::shared_ptr<CoreSaleEmv> retrieveEmvFromCoreSale(const CoreSale& sale) const;
    // Copies the twenty card, reader and sale fields (not amount and orderId,
    // nor isDelayedAuthEnabled, isSignatureRequired, emvType, dateTime,
    // tipAmount).
    static void parseFromCoreSale(const CoreSale& source, CoreSale& target);

    // ---- BER-TLV decoding
    // Tag text -> {"name", "length", "value"} (a hex text, or the decoded map
    // of a constructed item); nothing, and "Invalid TLV" on the system log,
    // for a text of odd length.
    std::optional<platform::Dictionary> parseTLV(const std::string& hex) const;
    // The leading hex digits as a number (0 when there are none; the largest
    // number when they do not fit).
    static unsigned int hexToInt(const std::string& hex);
    // Decodes until the data ends or an item is malformed; nesting deeper
    // than kMaxTlvDepth stops like malformed data.
    static platform::Dictionary decodeTlv(const platform::Bytes& bytes);
    static constexpr int kMaxTlvDepth = 16;

private:
    static platform::Dictionary decodeTlvAtDepth(const std::uint8_t* data, std::size_t size, int depth);

    std::vector<std::pair<std::string, std::string>> aidCardTypes_;
    mutable std::mutex binRangesLock_;
    std::optional<TextList> customBinRanges_;
};

}  // namespace trovix
