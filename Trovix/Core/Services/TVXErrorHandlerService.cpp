/*
 * Builds the SDK's error objects and throws its named exceptions. Functions that return an error
 * pair a code with a string-table key or with texts written here, then leave the construction to
 * tableError, fixedError or withReason. The last of these starts from a table error and rewrites
 * its detail. The functions share no mutable state, so an error can be changed after it is built
 * without affecting one returned by another call.
 */
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

#include "Platform/Resources/Bundle.h"
#include "Trovix/Core/Services/MethodNotImplementedException.h"
#include "Trovix/Core/Services/MethodOnlyValidForMacOSException.h"
#include "Trovix/Core/Services/MethodOnlyValidForiOSException.h"
#include "Trovix/Core/Services/SubtotalNotProvidedException.h"
#include "Trovix/Core/Services/TipAlreadyAddedException.h"

#include <string>

namespace trovix {

namespace {

// The text of `key` in the SDK bundle's error table; the key itself when the
// table or the entry is missing.
std::string localized(const std::string& key) {
    return platform::Bundle::sdkBundle()->localizedString(key, TVXErrorHandlerService::kCommonErrorMessagesTable);
}

// An error whose message and detail come from the string table.
TVXErrorHandlerService::Error tableError(std::int64_t code, const std::string& key) {
    // Looked up first because this text serves twice below. For "commonerrormessage_timeout" the
    // two lookups use that key and "commonerrormessage_timeout_detail", so a new error needs both
    // entries in the table.
    std::string message = localized(key);
    // The suffix is added to the key, not to the translated message. If only this entry is
    // missing, the message is still translated and the detail shows the suffixed key.
    std::string detail = localized(key + "_detail");
    // The same text goes in as the source, wrapped in a Value, and as the message. Both therefore
    // change with the language, which leaves the code as the stable way to recognise an error.
    return std::make_shared<TVXMeaningfulError>(platform::Value(message), code, message, detail);
}

// An error with fixed texts.
TVXErrorHandlerService::Error fixedError(std::int64_t code, const char* source, const char* message,
                                         const char* detail) {
    // These texts never pass through localized, so they stay in English whatever the user's
    // language. Unlike in tableError, the source is a separate heading and not a copy of the
    // message.
    return std::make_shared<TVXMeaningfulError>(platform::Value(source), code, message, detail);
}

}  // namespace

// This function and the four after it must leave by throwing: they are declared [[noreturn]], and
// returning from such a function is undefined behaviour.
void TVXErrorHandlerService::raiseMethodNotImplementedException() { throw MethodNotImplementedException(); }
void TVXErrorHandlerService::raiseTipAlreadyAddedException() { throw TipAlreadyAddedException(); }
void TVXErrorHandlerService::raiseSubtotalNotProvidedException() { throw SubtotalNotProvidedException(); }
void TVXErrorHandlerService::raiseMethodOnlyValidForMacOSException() { throw MethodOnlyValidForMacOSException(); }
void TVXErrorHandlerService::raiseMethodOnlyValidForiOSException() { throw MethodOnlyValidForiOSException(); }

using Error = TVXErrorHandlerService::Error;

// Code and key are independent literals that nothing checks against each other. When adding or
// moving an entry, keep the code in step with the number listed beside the declaration.
Error TVXErrorHandlerService::inactivityTimeoutError() {
    return tableError(11001, "commonerrormessage_inactivitytimeout");
}
Error TVXErrorHandlerService::noDeviceFoundError() { return tableError(11002, "commonerrormessage_nodevicefound"); }
Error TVXErrorHandlerService::unplugReaderBeforeCallingDisconnectAudioJackError() {
    return tableError(11003, "commonerrormessage_unplugreaderbeforecallingdisconnectaudiojack");
}
Error TVXErrorHandlerService::cardReaderConnectionMethodNotSupportedError() {
    // The key's spelling ("suppported") is the table's own.
    return tableError(11004, "commonerrormessage_cardreaderconnectionmethodnotsuppported");
}
// The errors for a reader that is already connected do not have adjoining codes: 11005 to 11007
// are here and the USB one is 11026. A test on a range of codes would miss the last.
Error TVXErrorHandlerService::anotherCardReaderAlreadyConnectedError() {
    return tableError(11005, "commonerrormessage_anothercardreaderalreadyconnected");
}
Error TVXErrorHandlerService::audiojackCardReaderAlreadyConnectedError() {
    return tableError(11006, "commonerrormessage_audiojackcardreaderalreadyconnected");
}
Error TVXErrorHandlerService::bluetoothCardReaderAlreadyConnectedError() {
    return tableError(11007, "commonerrormessage_bluetoothcardreaderalreadyconnected");
}
Error TVXErrorHandlerService::noFallbackMethodsAvailableError() {
    return tableError(11008, "commonerrormessage_nofallbackmethodsavailable");
}
Error TVXErrorHandlerService::transactionTypeNotSupportedError() {
    return tableError(11009, "commonerrormessage_transactiontypenotsupported");
}
Error TVXErrorHandlerService::paymentMethodNotSupportedError() {
    return tableError(11010, "commonerrormessage_paymentmethodnotsupported");
}
Error TVXErrorHandlerService::timeoutError() { return tableError(11011, "commonerrormessage_timeout"); }
// Some keys separate their words with underscores and others run them together. The lookup uses
// the exact string, so a key has to be copied as the table spells it and not derived from the
// function's name.
Error TVXErrorHandlerService::userCancelledError() { return tableError(11012, "commonerrormessage_user_cancelled"); }
Error TVXErrorHandlerService::noInternetConnectionError() {
    return tableError(11013, "commonerrormessage_no_internet_connection");
}
Error TVXErrorHandlerService::serverError() { return tableError(11014, "commonerrormessage_server_error"); }
Error TVXErrorHandlerService::operationInterruptedError() {
    return tableError(11015, "commonerrormessage_operation_interrupted");
}
Error TVXErrorHandlerService::validationFailedError() {
    return tableError(11016, "commonerrormessage_failed_validation");
}
Error TVXErrorHandlerService::anonymousUserCannotBeAuthenticatedError() {
    return tableError(11017, "commonerrormessage_anonymous_user_cannot_be_authenticated");
}
// The key speaks of missing required permissions, not of insufficient ones, so searching the table
// for the function's name will not find this entry.
Error TVXErrorHandlerService::insufficientPermissionsError() {
    return tableError(11018, "commonerrormessage_missingrequiredpermissions");
}
Error TVXErrorHandlerService::userAuthenticationExpiredError() {
    return tableError(11019, "commonerrormessage_userauthenticationexpired");
}
Error TVXErrorHandlerService::terminalAuthenticationExpiredError() {
    return tableError(11020, "commonerrormessage_terminalauthenticationexpired");
}
// Only builds an error, despite a name that reads like an action: nothing here switches Bluetooth
// on.
Error TVXErrorHandlerService::enablePhonesBluetooth() {
    return fixedError(11021, "Phone Error", "Enable iPhone Bluetooth",
                      "iPhone's Bluetooth is turned off. Enable and try again.");
}
Error TVXErrorHandlerService::translateSaleReversedError() {
    return fixedError(11022, "Transaction Error", "Transaction Reversed",
                      "Some Error occurred and transaction was reversed.");
}
// This error and the two after it share one source and one message. Only the code (11023, 11024 or
// 11025) and the detail tell them apart, so a handler that shows just the message cannot say which
// one occurred.
Error TVXErrorHandlerService::nothingToUpdateError() {
    return fixedError(11023, "Transaction Update Error", "Transaction Update Failed",
                      "Signature and Tip, both are missing");
}
Error TVXErrorHandlerService::signatureNotProvidedError() {
    return fixedError(11024, "Transaction Update Error", "Transaction Update Failed", "Signature is missing");
}
Error TVXErrorHandlerService::tipAlreadyProvidedError() {
    return fixedError(11025, "Transaction Update Error", "Transaction Update Failed",
                      "Tip Already provided during authorization");
}
Error TVXErrorHandlerService::usbCardReaderAlreadyConnectedError() {
    return tableError(11026, "commonerrormessage_usbcardreaderalreadyconnected");
}
Error TVXErrorHandlerService::saleOutcomeUnknownError() {
    return tableError(11027, "commonerrormessage_saleoutcomeunknown");
}

namespace {

// The table's error, its detail led by the reason's text when it has one.
Error withReason(std::int64_t code, const char* key, const std::shared_ptr<TVXMeaningfulMessage>& reason) {
    // tableError returns a new object, so changing its detail below affects this error alone.
    auto error = tableError(code, key);
    // The checks run in this order because each makes the next one valid: a reason, then its
    // message, then some text in it. If one fails, the table's detail stays as it was. With the
    // reason "Card removed" and the table detail "Try again", the result is "Card removed. Try
    // again".
    if (reason && reason->message() && !reason->message()->empty())
        error->setDetail(*reason->message() + ". " + error->detail().value_or(""));
    return error;
}

}  // namespace

// The reason reaches the detail only; code, message and source are the same with or without it. A
// null reason is accepted, here and in the function below.
Error TVXErrorHandlerService::saleApprovalReversedError(const std::shared_ptr<TVXMeaningfulMessage>& reason) {
    return withReason(11028, "commonerrormessage_saleapprovalreversed", reason);
}
Error TVXErrorHandlerService::saleApprovalNotReversedError(const std::shared_ptr<TVXMeaningfulMessage>& reason) {
    return withReason(11029, "commonerrormessage_saleapprovalnotreversed", reason);
}

Error TVXErrorHandlerService::transactionNotApprovedError() {
    return tableError(11030, "commonerrormessage_transactionnotapproved");
}

}  // namespace trovix
