// Class operations of the card-reader layer that turn the numbers the reader
// facade and the gateway SDK report into the SDK's message and error
// records, so the host app sees one kind of result whatever layer failed:
// reader errors become errors 788483, failing reader transaction results
// errors 888483, gateway-SDK errors and the PIN entry time-out errors 998483;
// prompts and progress are messages. Beside them, the small reader utilities
// the reader workflow and the gateway edition share, and the table of reader
// models by product code.
//
// The user texts are string-table keys looked up at each call in the SDK
// bundle's tables ("derov_deviceerror_strings",
// "derov_transactionresult_strings", "nebrik_coredeviceerror_strings",
// "nebrik_coremessage_strings", "common_error_messages"); a key missing from
// its table gives the key itself. A number outside a table gives a record of
// the table's kind, with the table's source (and code) and no texts.
//
// No instances and no state; every answer is new and the caller's. Any
// thread (the SDK calls them on the main thread).
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Reader/TVXCardReaderInterfaces.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Response/TVXMeaningfulMessage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class TrovixCardReader;

class TVXDEROVUtility {
public:
    using Message = std::shared_ptr<TVXMeaningfulMessage>;
    using Error = std::shared_ptr<TVXMeaningfulError>;

    // Codes of the records these tables make.
    static constexpr std::int64_t kReaderErrorCode = 788483;
    static constexpr std::int64_t kTransactionResultErrorCode = 888483;
    static constexpr std::int64_t kCoreErrorCode = 998483;

    // Names of the string tables.
    static constexpr const char* kDeviceErrorTable = "derov_deviceerror_strings";
    static constexpr const char* kTransactionResultTable = "derov_transactionresult_strings";
    static constexpr const char* kCoreDeviceErrorTable = "nebrik_coredeviceerror_strings";
    static constexpr const char* kCoreMessageTable = "nebrik_coremessage_strings";

    // A reader model: its class, and how a record of it is made from the
    // reader's device-information record (DEROV models keep the record and
    // are filled from it; a Tuskin is filled from it the same way).
    struct ReaderModel {
        platform::ClassDescription::ClassAccessor readerClass;
        std::shared_ptr<TrovixCardReader> (*readerWithDeviceInfo)(const platform::Dictionary& deviceInfo);
    };

    // The facade's error type (ZAZezovaErrorType, 0..21): source
    // "ZAZezovaErrorType", code 788483.
    static Error errorForDEROVErrorType(unsigned errorType);
    // The facade's transaction result (ZAZezovaTransactionResult, 0..18):
    // source "ZAZezovaTransactionResult", each with its title. Approved (0)
    // and Declined (2) are messages, the others errors 888483; a number above
    // 18 is a message with no texts.
    static Message messageForTransactionResult(unsigned result);
    // The facade's display text (ZAZezovaDisplayText, 0..33): a message with
    // source "ZAZezovaDisplayText".
    static Message messageForDisplayText(unsigned displayText);
    // The gateway SDK's error number (0..49 have texts): source "CoreError",
    // code 998483.
    static Error errorForCoreErrorType(int coreErrorType);
    // The facade's PIN entry result (ZAZezovaPinEntryResult, 0..5): source
    // "ZAZezovaPinEntryResult"; the time-out (2) is an error 998483, the
    // others messages.
    static Message messageForPINEntryResult(unsigned result);
    // The check-card mode (0..8): a message with source
    // "ZAZezovaCheckCardMode" whose text is the mode's name ("SWIPE", ...).
    static Message messageForCheckCardMode(unsigned mode);
    // Error 11001, its message from the transaction-result table, its detail
    // from the SDK's error table, its source the message.
    static Error inactivityTimeoutError();
    // An error record as it is; a message as a new error with its source,
    // message and detail, its message also as title, code 0 and no domain.
    static Error errorFromMessage(const Message& message);

    // The facade's currency characters the reader shows before an amount:
    // the dollar (28), euro (29) and pound (31) signs for "USD", "EUR" and
    // "GBP", the three letters (A = 0 ... Z = 25) for the other supported
    // codes, the dollar sign for any other text or none. Compared exactly.
    static platform::Array getCurrencyCharactersForCurrencyCode(const std::optional<std::string>& currencyCode);
    // The first application name that holds a card brand word in upper case
    // ("MASTERCARD", "VISA", "DISCOVER", "DINERS", "AMEX", "AMERICAN"), else
    // the first element; null for an empty list. Elements that are not texts
    // hold no brand word.
    static platform::Value autoSelectApplication(const platform::Array& applications);
    // tag, the value's length in bytes as "%02X", the value, then `tlv`. The
    // length is the value's character count halved; no multi-byte length form.
    static std::string appendTLV(const std::string& tlv, const std::string& tag, const std::string& value);
    // "A" to "Z", then "0" to "9".
    static std::vector<std::string> deviceNames();
    // The check-card mode for a card interface: the same number.
    static unsigned getCheckCardModeFromCardInterface(TVXCardReaderInterface cardInterface);
    // Product code to reader model.
    static const std::map<std::string, ReaderModel>& models();

    TVXDEROVUtility() = delete;
};

}  // namespace trovix
