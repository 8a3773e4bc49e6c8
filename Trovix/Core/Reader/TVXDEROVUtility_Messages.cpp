// The tables that turn reader, gateway-SDK and PIN results into message and
// error records.
#include "Trovix/Core/Reader/TVXDEROVUtility.h"

#include "DRLibrary/Wrapper/ZAZezovaControllerEnum.h"
#include "DRLibrary/Wrapper/ZAZezovaEnumConversion.h"
#include "Platform/Resources/Bundle.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

#include <array>
#include <cctype>

namespace trovix {

namespace {

using Message = TVXDEROVUtility::Message;
using Error = TVXDEROVUtility::Error;
using Text = TVXMeaningfulMessage::Text;

// Short names for the string tables. A row below names the table its keys belong to, since rows of
// one array can draw on different tables.
constexpr const char* kDevice = TVXDEROVUtility::kDeviceErrorTable;
constexpr const char* kResult = TVXDEROVUtility::kTransactionResultTable;
constexpr const char* kCoreDevice = TVXDEROVUtility::kCoreDeviceErrorTable;
constexpr const char* kCoreMessage = TVXDEROVUtility::kCoreMessageTable;

// The text of `key` in the SDK bundle's table; the key itself when the table
// or the entry is missing.
std::string localized(const std::string& key, const char* table) {
    return platform::Bundle::sdkBundle()->localizedString(key, table);
}

// A null key gives no text at all. That differs from a key with no entry, where localized returns
// the key string itself.
Text localizedOrNone(const char* key, const char* table) {
    if (!key) return std::nullopt;
    return localized(key, table);
}

// ---- reader errors

struct ReaderErrorRow {
    // A localization key, not text; it is looked up each time an error is built.
    const char* message;
    const char* detail;  // nullptr: no detail
    // Searched for the message and the detail alike, so both keys of a row must live in the same
    // table.
    const char* table;
};

// The index is the facade's error number, so the order of rows carries the meaning: number 6 is
// the unknown error, and number 8 takes its text from the core device table. Inserting a row
// shifts the number of every row after it.
constexpr std::array<ReaderErrorRow, 22> kReaderErrors{{
    {"deroverror_error_invalid_input", nullptr, kDevice},
    {"deroverror_error_invalid_input_not_numeric", nullptr, kDevice},
    {"deroverror_error_invalid_input_input_value_out_of_range", nullptr, kDevice},
    {"deroverror_error_invalid_input_invalid_data_format", nullptr, kDevice},
    {"deroverror_error_invalid_input_not_accept_amount_for_this_transaction_type", nullptr, kDevice},
    {"deroverror_error_invalid_input_not_accept_cashback_for_this_transaction_type", nullptr, kDevice},
    {"deroverror_error_unknown", "deroverror_error_unknown_detail", kDevice},
    {"deroverror_error_illegal_state_exception", nullptr, kDevice},
    {"coredeviceerror_comm_error", "coredeviceerror_comm_error_detail", kCoreDevice},
    {"deroverror_error_command_not_available", nullptr, kDevice},
    {"coredeviceerror_device_busy", "coredeviceerror_device_busy_detail", kCoreDevice},
    {"coredeviceerror_comm_link_uninitialized", "coredeviceerror_comm_link_uninitialized_detail", kCoreDevice},
    {"coredeviceerror_invalid_function_in_current_connection_mode",
     "coredeviceerror_invalid_function_in_current_connection_mode_detail", kCoreDevice},
    {"deroverror_error_audio_fail_to_start", nullptr, kDevice},
    {"deroverror_error_audio_fail_to_start_other_audio_is_playing", nullptr, kDevice},
    {"deroverror_error_audio_recording_permission_denied", nullptr, kDevice},
    {"deroverror_error_audio_background_timeout", nullptr, kDevice},
    {"deroverror_error_btv4_not_supported", nullptr, kDevice},
    {"deroverror_error_bt_fail_to_start", nullptr, kDevice},
    {"deroverror_error_bt_already_connected", nullptr, kDevice},
    {"deroverror_error_hardware_not_supported", nullptr, kDevice},
    {"deroverror_error_pci_error", nullptr, kDevice},
}};
// PCIError is 21, so 22 rows are needed. Only the count is checked: the order has to be kept by
// hand, and a facade value added after PCIError needs a new row and a new bound here.
static_assert(kReaderErrors.size() == ZAZezovaErrorType_PCIError + 1, "one row per facade error type");

// ---- transaction results

struct TransactionResultRow {
    // Chooses the record type: a TVXMeaningfulError when true, a plain TVXMeaningfulMessage when
    // false.
    bool isError;
    const char* message;
    bool hasDetail;  // the detail key is the message key + "_detail"
    const char* table;
    // Handed to the record as it stands, with no lookup, so it is the same in every language.
    const char* title;
};

// Indexed by the facade's result number. Only rows 0 (approved) and 2 (declined) give plain
// messages; the others give errors, so code that tests for the error type sees a decline as a
// message.
constexpr std::array<TransactionResultRow, 19> kTransactionResults{{
    {false, "derovtransactionresult_approved", false, kResult, "APPROVED"},
    {true, "coremessage_transaction_terminated", false, kCoreMessage, "TERMINATED"},
    {false, "derovtransactionresult_declined", true, kResult, "DECLINED"},
    {true, "derovtransactionresult_canceled_or_timeout", true, kResult, "CANCELED_OR_TIMEOUT"},
    {true, "deroverror_error_capk_fail", false, kDevice, "CAPK_FAIL"},
    {true, "deroverror_error_not_icc", false, kDevice, "NOT_ICC"},
    {true, "deroverror_error_card_blocked", false, kDevice, "CARD_BLOCKED"},
    {true, "deroverror_error_device_error", false, kDevice, "DEVICE_ERROR"},
    {true, "deroverror_error_select_application_fail", false, kDevice, "SELECT_APPLICATION_FAIL"},
    {true, "derovtransactionresult_card_not_supported", true, kResult, "CARD_NOT_SUPPORTED"},
    {true, "derovtransactionresult_missing_mandatory_data", true, kResult, "MISSING_MANDATORY_DATA"},
    {true, "derovtransactionresult_no_emv_apps", true, kResult, "NO_EMV_APPS"},
    {true, "derovtransactionresult_invalid_icc_data", true, kResult, "INVALID_ICC_DATA"},
    {true, "derovtransactionresult_conditions_of_use_not_satisfied", false, kDevice,
     "CONDITIONS_OF_USE_NOT_SATISFIED"},
    {true, "derovtransactionresult_application_blocked", true, kResult, "APPLICATION_BLOCKED"},
    {true, "derovtransactionresult_icc_card_removed", true, kResult, "ICC_CARD_REMOVED"},
    {true, "derovtransactionresult_card_scheme_not_matched", true, kResult, "CARD_SCHEME_NOT_MATCHED"},
    {true, "derovtransactionresult_canceled", true, kResult, "CANCELED"},
    {true, "derovtransactionresult_timeout", true, kResult, "TIMEOUT"},
}};
// Timeout is 18, so the rows must fill the numbers 0 to 18. As above, this checks the count and
// not the order.
static_assert(kTransactionResults.size() == ZAZezovaTransactionResult_Timeout + 1,
              "one row per facade transaction result");

// ---- gateway-SDK errors, by number

constexpr std::array<const char*, 50> kCoreErrors{
    "deroverror_error_invalid_input",
    "deroverror_error_authentication_token",
    "deroverror_error_currency_not_supported",
    "deroverror_error_transaction",
    "deroverror_error_server",
    "deroverror_error_timeout",
    "deroverror_error_network",
    "deroverror_validation_error",
    "deroverror_error_json",
    "deroverror_incorrect_settings_terminal",
    "deroverror_incorrect_settings_secret",
    "deroverror_incorrect_settings",
    "deroverror_error_invalid_url",
    "deroverror_error_signature_null",
    "deroverror_error_order_already_processed",
    "deroverror_settings_missing",
    "deroverror_error_connection",
    "deroverror_decryption_failed_device_not_registered",
    "deroverror_cant_refund_transaction",
    "deroverror_selftest_mode_not_set",
    "deroverror_resource_file_with_nebrik_url_not_found",
    "deroverror_terminal_does_not_allow_chp",
    "deroverror_invalid_refund_amount",
    "deroverror_unreferenced_refund_should_be_enabled",
    "deroverror_validation_limit_reached",
    "deroverror_tax_amount_must_be_greater_than_zero",
    "deroverror_tip_amount_must_be_greater_than_zero",
    "deroverror_order_id_wrong_length",
    "deroverror_user_doesnt_have_associated_privilege",
    "deroverror_error_general_country_unknown",
    "deroverror_error_digest_mismatch",
    "deroverror_error_invalid_api_key",
    "deroverror_error_invalid_authentication_token",
    "deroverror_error_invalid_user_access",
    "deroverror_error_method_not_supported",
    "deroverror_error_validation_limit_hit",
    "deroverror_error_swipe_without_fallback_not_allowed",
    "deroverror_error_invalid_emv_tags",
    "deroverror_error_invalid_track_data",
    "deroverror_error_invalid_apple_payload",
    "deroverror_error_invalid_amount",
    "deroverror_error_invalid_currency",
    "deroverror_error_general",
    "deroverror_error_invalid_argument",
    "deroverror_invalid_merchant_reference",
    "deroverror_device_not_connected",
    "deroverror_delayed_auth_not_supported",
    "deroverror_this_call_is_not_supported_for_drossel_sdk",
    "deroverror_invalid_account_id",
    "deroverror_error_declined",
};

// ---- PIN entry results

struct PinEntryRow {
    bool isError;
    const char* message;
    // Written out in full or nullptr for none; unlike a transaction result, it is not derived from
    // the message key.
    const char* detail;
};

// Indexed by the facade's PIN entry number; only the timeout, number 2, becomes an error. Rows 1
// and 2 share their keys with the canceled and timeout transaction results, so a change to those
// strings shows in both places.
constexpr std::array<PinEntryRow, 6> kPinEntryResults{{
    {false, "derovpinentryresult_entered", nullptr},
    {false, "derovtransactionresult_canceled", "derovtransactionresult_canceled_detail"},
    {true, "derovtransactionresult_timeout", "derovtransactionresult_timeout_detail"},
    {false, "derovpinentryresult_bypass", nullptr},
    {false, "derovpinentryresult_wrong_pin_length", nullptr},
    {false, "derovpinentryresult_incorrect_pin", nullptr},
}};
static_assert(kPinEntryResults.size() == ZAZezovaPinEntryResult_IncorrectPin + 1,
              "one row per facade PIN entry result");

// ---- check-card modes: the message is the name itself

constexpr std::array<const char*, 9> kCheckCardModes{
    "SWIPE", "INSERT", "TAP", "SWIPE_OR_INSERT", "SWIPE_OR_TAP", "SWIPE_OR_INSERT_OR_TAP",
    "INSERT_OR_TAP", "MANUAL_PAN_ENTRY", "QR_CODE",
};
// QRCode is 8, the index of the last name. The names are indexed by mode, so they must stay in the
// facade's order.
static_assert(kCheckCardModes.size() == ZAZezovaCheckCardMode_QRCode + 1, "one name per check-card mode");

// Works on its own copy of the text, so the caller's string is left as it was.
std::string lowerCase(std::string text) {
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative; the cast to unsigned char keeps the argument in range.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Finds the row for a reader error number and localizes its keys. The result is never null, and
// each one carries kReaderErrorCode, so the code does not tell one reader error from another.
Error TVXDEROVUtility::errorForDEROVErrorType(unsigned errorType) {
    const platform::Value source("ZAZezovaErrorType");
    // Numbers from 22 up have no row and give an error without message or detail. The parameter is
    // unsigned, so a negative value passed in becomes a huge one and ends here too.
    if (errorType >= kReaderErrors.size()) {
        return std::make_shared<TVXMeaningfulError>(source, kReaderErrorCode, std::nullopt, std::nullopt);
    }
    const ReaderErrorRow& row = kReaderErrors[errorType];
    return std::make_shared<TVXMeaningfulError>(source, kReaderErrorCode, localized(row.message, row.table),
                                                localizedOrNone(row.detail, row.table));
}

// Returns both record types through the base pointer; errorFromMessage can tell them apart again.
// Result 3, for example, gives an error titled CANCELED_OR_TIMEOUT, with its message and detail
// taken from the result table.
Message TVXDEROVUtility::messageForTransactionResult(unsigned result) {
    const platform::Value source("ZAZezovaTransactionResult");
    // An unlisted result gives a plain message with no text and no title, not an error.
    if (result >= kTransactionResults.size()) {
        return std::make_shared<TVXMeaningfulMessage>(source, std::nullopt, std::nullopt);
    }
    const TransactionResultRow& row = kTransactionResults[result];
    Text message = localized(row.message, row.table);
    // The explicit Text gives the conditional one type for both branches, as std::nullopt alone
    // has none to offer. For result 2 the detail key becomes
    // derovtransactionresult_declined_detail.
    Text detail = row.hasDetail ? Text(localized(std::string(row.message) + "_detail", row.table)) : std::nullopt;
    if (row.isError) {
        return std::make_shared<TVXMeaningfulError>(source, kTransactionResultErrorCode, std::move(message),
                                                    std::move(detail), row.title);
    }
    return std::make_shared<TVXMeaningfulMessage>(source, std::move(message), std::move(detail), row.title);
}

// Display texts have no rows of their own: the key is built from the name that the enum conversion
// returns, so the entries in the result table must follow those names.
Message TVXDEROVUtility::messageForDisplayText(unsigned displayText) {
    const platform::Value source("ZAZezovaDisplayText");
    // NO_EMV_APPS is itself accepted and is the highest number that is. The check comes first, so
    // a larger number never reaches the conversion.
    if (displayText > ZAZezovaDisplayText_NO_EMV_APPS) {
        return std::make_shared<TVXMeaningfulMessage>(source, std::nullopt, std::nullopt);
    }
    // A converted name of NO_EMV_APPS would give the key derovdisplaytextresult_no_emv_apps. If a
    // name has no entry in the table, the message is this key.
    const std::string key = "derovdisplaytextresult_" + lowerCase(ZAZezovaEnumConversion::getDisplayTextString(displayText));
    return std::make_shared<TVXMeaningfulMessage>(source, localized(key, kResult), std::nullopt);
}

// Unlike the facade lookups, this one takes a signed number, and its rows hold nothing but a
// message key.
Error TVXDEROVUtility::errorForCoreErrorType(int coreErrorType) {
    const platform::Value source("CoreError");
    // Accepted numbers are 0 to 49. The sign is tested before the cast to size_t, which the
    // comparison with size() needs; other numbers give an error with the code but no text.
    if (coreErrorType < 0 || static_cast<std::size_t>(coreErrorType) >= kCoreErrors.size()) {
        return std::make_shared<TVXMeaningfulError>(source, kCoreErrorCode, std::nullopt, std::nullopt);
    }
    const std::string key = kCoreErrors[static_cast<std::size_t>(coreErrorType)];
    // Each row asks for a detail, as the table has no flag to say that there is none. Without an
    // entry the detail is the key itself, for number 0 deroverror_error_invalid_input_detail.
    return std::make_shared<TVXMeaningfulError>(source, kCoreErrorCode, localized(key, kDevice),
                                                localized(key + "_detail", kDevice));
}

// Works like messageForTransactionResult, but all its texts come from the result table and no
// title is passed.
Message TVXDEROVUtility::messageForPINEntryResult(unsigned result) {
    const platform::Value source("ZAZezovaPinEntryResult");
    // Numbers from 6 up give a plain message without text.
    if (result >= kPinEntryResults.size()) {
        return std::make_shared<TVXMeaningfulMessage>(source, std::nullopt, std::nullopt);
    }
    const PinEntryRow& row = kPinEntryResults[result];
    Text message = localized(row.message, kResult);
    Text detail = localizedOrNone(row.detail, kResult);
    if (row.isError) {
        return std::make_shared<TVXMeaningfulError>(source, kCoreErrorCode, std::move(message), std::move(detail));
    }
    return std::make_shared<TVXMeaningfulMessage>(source, std::move(message), std::move(detail));
}

Message TVXDEROVUtility::messageForCheckCardMode(unsigned mode) {
    const platform::Value source("ZAZezovaCheckCardMode");
    // Mode 5 gives SWIPE_OR_INSERT_OR_TAP; a mode from 9 up gives a record with no message.
    // Nothing is looked up, so the name is not translated.
    Text message = mode < kCheckCardModes.size() ? Text(kCheckCardModes[mode]) : std::nullopt;
    return std::make_shared<TVXMeaningfulMessage>(source, std::move(message), std::nullopt);
}

// Takes no number, since it stands for a single condition; its message and detail come from two
// different tables.
Error TVXDEROVUtility::inactivityTimeoutError() {
    const std::string message = localized("commonerrormessage_inactivitytimeout", kResult);
    const std::string detail = localized("commonerrormessage_inactivitytimeout_detail",
                                         TVXErrorHandlerService::kCommonErrorMessagesTable);
    // The localized message also serves as the error's source, so the source varies with the
    // language, unlike the fixed type names used by the methods above.
    return std::make_shared<TVXMeaningfulError>(platform::Value(message), 11001, message, detail);
}

// Turns a message record into an error and never returns null. An existing error comes back as the
// same object, a plain message is rebuilt as a new error with code 0, and a null message gives an
// error with no text.
Error TVXDEROVUtility::errorFromMessage(const Message& message) {
    if (auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(message)) return error;
    // The message text is passed a second time in the place of the title, so a title such as
    // DECLINED on the plain record is not carried over.
    auto error = message ? std::make_shared<TVXMeaningfulError>(message->source(), 0, message->message(),
                                                                message->detail(), message->message())
                         : std::make_shared<TVXMeaningfulError>(platform::Value(), 0, std::nullopt, std::nullopt);
    // Reached only by an error built here; the early return above leaves the domain of an existing
    // error alone.
    error->setDomain(std::nullopt);
    return error;
}

}  // namespace trovix
