// The SDK's error catalogue: one class operation per SDK error (codes 11001
// to 11030), each building a new TVXMeaningfulError, and one per named
// exception, each raising it.
//
// Most errors take their message and detail from the string table
// "common_error_messages" of the SDK's own bundle (key, and key + "_detail"),
// in the user's language at the moment of the call; a missing table or entry
// gives the key itself. Their source is the message text. The domain is the
// host app's bundle identifier. Nothing is cached or kept: any thread.
#pragma once

#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include <memory>

namespace trovix {

class TVXErrorHandlerService {
public:
    using Error = std::shared_ptr<TVXMeaningfulError>;

    // The name of the SDK's string table for these errors.
    static constexpr const char* kCommonErrorMessagesTable = "common_error_messages";

    [[noreturn]] static void raiseMethodNotImplementedException();
    [[noreturn]] static void raiseTipAlreadyAddedException();
    [[noreturn]] static void raiseSubtotalNotProvidedException();
    [[noreturn]] static void raiseMethodOnlyValidForMacOSException();
    [[noreturn]] static void raiseMethodOnlyValidForiOSException();

    static Error inactivityTimeoutError();                              // 11001
    static Error noDeviceFoundError();                                  // 11002
    static Error unplugReaderBeforeCallingDisconnectAudioJackError();   // 11003
    static Error cardReaderConnectionMethodNotSupportedError();         // 11004
    static Error anotherCardReaderAlreadyConnectedError();              // 11005
    static Error audiojackCardReaderAlreadyConnectedError();            // 11006
    static Error bluetoothCardReaderAlreadyConnectedError();            // 11007
    static Error noFallbackMethodsAvailableError();                     // 11008
    static Error transactionTypeNotSupportedError();                    // 11009
    static Error paymentMethodNotSupportedError();                      // 11010
    static Error timeoutError();                                        // 11011
    static Error userCancelledError();                                  // 11012
    static Error noInternetConnectionError();                           // 11013
    static Error serverError();                                         // 11014
    static Error operationInterruptedError();                           // 11015
    static Error validationFailedError();                               // 11016
    static Error anonymousUserCannotBeAuthenticatedError();             // 11017
    static Error insufficientPermissionsError();                        // 11018
    static Error userAuthenticationExpiredError();                      // 11019
    static Error terminalAuthenticationExpiredError();                  // 11020
    static Error enablePhonesBluetooth();                               // 11021
    static Error translateSaleReversedError();                          // 11022
    static Error nothingToUpdateError();                                // 11023
    static Error signatureNotProvidedError();                           // 11024
    static Error tipAlreadyProvidedError();                             // 11025
    static Error usbCardReaderAlreadyConnectedError();                  // 11026
    // The sale went to the gateway and no whole answer came back: whether
    // the card was charged is not known yet (the SDK looks it up).
    static Error saleOutcomeUnknownError();                             // 11027
    // The gateway approved the sale but the card did not complete it; the
    // approval was reversed (11028) or could not be (11029). The detail
    // starts with `reason`'s text (the reader's), when it has one.
    static Error saleApprovalReversedError(const std::shared_ptr<TVXMeaningfulMessage>& reason);     // 11028
    static Error saleApprovalNotReversedError(const std::shared_ptr<TVXMeaningfulMessage>& reason);  // 11029
    // A follow-up (tip, signature, receipt, void or refund) of a transaction
    // the gateway did not approve: refused, nothing sent.
    static Error transactionNotApprovedError();                         // 11030
};

}  // namespace trovix
