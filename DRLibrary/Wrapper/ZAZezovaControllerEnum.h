// The device facade's own enumerations: one 0-based numbering per concept,
// the values the host app hands `ZAZezovaController` and hears back from its
// delegate. Underneath, the reader driver uses the one flat numbering of
// EmvDevice3_GlobalEnum; ZAZezovaEnumConversion converts between the two.
//
// Constants only; any thread.
#pragma once

namespace trovix {

// Like the enums below, this one is unscoped with a fixed unsigned type: its names land directly
// in the namespace, hence the long prefixes, and a variable can hold numbers that have no
// enumerator, so a switch needs a path for unknown values. A zero-initialised state reads as
// CommLinkUninitialized.
enum ZAZezovaControllerState : unsigned {
    ZAZezovaControllerState_CommLinkUninitialized = 0,
    ZAZezovaControllerState_Idle = 1,
    ZAZezovaControllerState_WaitingForResponse = 2,
};

// Zero means no connection, so a zero-initialised mode does not claim a link that was never made.
enum ZAZezovaConnectionMode : unsigned {
    ZAZezovaConnectionMode_None = 0,
    ZAZezovaConnectionMode_Audio = 1,
    ZAZezovaConnectionMode_Bluetooth = 2,
    ZAZezovaConnectionMode_USB = 3,
};

// There is no value for a sufficiently charged battery, and zero already means Low. The value
// therefore says something only as the argument of onBatteryLow, not as a stored default.
enum ZAZezovaBatteryStatus : unsigned {
    ZAZezovaBatteryStatus_Low = 0,
    ZAZezovaBatteryStatus_CriticallyLow = 1,
};

// Plain numbers, not bit flags, although some names combine several ways of reading. Insert | Tap
// is 1 | 2 = 3, which is SwipeOrInsert, while InsertOrTap is 6. Pick the combined enumerator by
// name and never build it with bit operations.
enum ZAZezovaCheckCardMode : unsigned {
    ZAZezovaCheckCardMode_Swipe = 0,
    ZAZezovaCheckCardMode_Insert = 1,
    ZAZezovaCheckCardMode_Tap = 2,
    ZAZezovaCheckCardMode_SwipeOrInsert = 3,
    ZAZezovaCheckCardMode_SwipeOrTap = 4,
    ZAZezovaCheckCardMode_SwipeOrInsertOrTap = 5,
    ZAZezovaCheckCardMode_InsertOrTap = 6,
    ZAZezovaCheckCardMode_ManualPanEntry = 7,
    ZAZezovaCheckCardMode_QRCode = 8,
};

// Numbered independently of ZAZezovaCheckCardMode, so the two must not be cast into each other:
// ManualPanEntry is 7 as a mode but 8 as a result, where 7 means TapCardDetected.
enum ZAZezovaCheckCardResult : unsigned {
    ZAZezovaCheckCardResult_NoCard = 0,
    ZAZezovaCheckCardResult_InsertedCard = 1,
    ZAZezovaCheckCardResult_NotIccCard = 2,
    ZAZezovaCheckCardResult_BadSwipe = 3,
    ZAZezovaCheckCardResult_SwipedCard = 4,
    ZAZezovaCheckCardResult_MagHeadFail = 5,
    ZAZezovaCheckCardResult_UseIccCard = 6,
    ZAZezovaCheckCardResult_TapCardDetected = 7,
    ZAZezovaCheckCardResult_ManualPanEntry = 8,
};

// Zero is InvalidInput, not "no error", so a zeroed variable cannot stand for success. The values
// 0 to 5 form the input family, with the general case first and the specific ones after it; a host
// that handles bad input as one case must accept all six.
enum ZAZezovaErrorType : unsigned {
    ZAZezovaErrorType_InvalidInput = 0,
    ZAZezovaErrorType_InvalidInput_NotNumeric = 1,
    ZAZezovaErrorType_InvalidInput_InputValueOutOfRange = 2,
    ZAZezovaErrorType_InvalidInput_InvalidDataFormat = 3,
    ZAZezovaErrorType_InvalidInput_NotAcceptAmountForThisTransactionType = 4,
    ZAZezovaErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType = 5,
    ZAZezovaErrorType_Unknown = 6,
    ZAZezovaErrorType_IllegalStateException = 7,
    ZAZezovaErrorType_CommError = 8,
    ZAZezovaErrorType_CommandNotAvailable = 9,
    ZAZezovaErrorType_DeviceBusy = 10,
    // The same condition as ZAZezovaControllerState_CommLinkUninitialized has the value 11 here
    // and 0 there; compare each only within its own enum.
    ZAZezovaErrorType_CommLinkUninitialized = 11,
    ZAZezovaErrorType_InvalidFunctionInCurrentConnectionMode = 12,
    // The general audio start failure; the next value is the narrower case in which other audio is
    // playing. Testing for this one alone misses that case.
    ZAZezovaErrorType_AudioFailToStart = 13,
    ZAZezovaErrorType_AudioFailToStart_OtherAudioIsPlaying = 14,
    ZAZezovaErrorType_AudioRecordingPermissionDenied = 15,
    ZAZezovaErrorType_AudioBackgroundTimeout = 16,
    ZAZezovaErrorType_BTv4NotSupported = 17,
    ZAZezovaErrorType_BTFailToStart = 18,
    ZAZezovaErrorType_BTAlreadyConnected = 19,
    ZAZezovaErrorType_HardwareNotSupported = 20,
    ZAZezovaErrorType_PCIError = 21,
};

// Approved is zero, so a zero-initialised result already reads as an approved payment. Keep a
// separate "no result yet" state and read the value only once onReturnTransactionResult has
// delivered it.
enum ZAZezovaTransactionResult : unsigned {
    ZAZezovaTransactionResult_Approved = 0,
    ZAZezovaTransactionResult_Terminated = 1,
    ZAZezovaTransactionResult_Declined = 2,
    // Covers both endings in one value, while Canceled (17) and Timeout (18) name them separately.
    // Code that reacts to an abandoned transaction has to check for all three.
    ZAZezovaTransactionResult_CanceledOrTimeout = 3,
    ZAZezovaTransactionResult_CapkFail = 4,
    ZAZezovaTransactionResult_NotIcc = 5,
    ZAZezovaTransactionResult_CardBlocked = 6,
    ZAZezovaTransactionResult_DeviceError = 7,
    ZAZezovaTransactionResult_SelectApplicationFail = 8,
    ZAZezovaTransactionResult_CardNotSupported = 9,
    ZAZezovaTransactionResult_MissingMandatoryData = 10,
    ZAZezovaTransactionResult_NoEmvApps = 11,
    ZAZezovaTransactionResult_InvalidIccData = 12,
    ZAZezovaTransactionResult_ConditionsOfUseNotSatisfied = 13,
    ZAZezovaTransactionResult_ApplicationBlocked = 14,
    ZAZezovaTransactionResult_IccCardRemoved = 15,
    ZAZezovaTransactionResult_CardSchemeNotMatched = 16,
    ZAZezovaTransactionResult_Canceled = 17,
    ZAZezovaTransactionResult_Timeout = 18,
};

// The delegate receives a number, not a text, through onRequestDisplayText, so the host supplies
// the wording. These are prompts and not outcomes: 0 and 2 happen to match Approved and Declined
// in ZAZezovaTransactionResult, but 1 is CALL_YOUR_BANK here and Terminated there.
enum ZAZezovaDisplayText : unsigned {
    ZAZezovaDisplayText_APPROVED = 0,
    ZAZezovaDisplayText_CALL_YOUR_BANK = 1,
    ZAZezovaDisplayText_DECLINED = 2,
    ZAZezovaDisplayText_ENTER_AMOUNT = 3,
    ZAZezovaDisplayText_ENTER_PIN = 4,
    ZAZezovaDisplayText_INCORRECT_PIN = 5,
    ZAZezovaDisplayText_INSERT_CARD = 6,
    ZAZezovaDisplayText_NOT_ACCEPTED = 7,
    ZAZezovaDisplayText_PIN_OK = 8,
    ZAZezovaDisplayText_PLEASE_WAIT = 9,
    ZAZezovaDisplayText_REMOVE_CARD = 10,
    ZAZezovaDisplayText_USE_MAG_STRIPE = 11,
    ZAZezovaDisplayText_TRY_AGAIN = 12,
    ZAZezovaDisplayText_REFER_TO_YOUR_PAYMENT_DEVICE = 13,
    ZAZezovaDisplayText_TRANSACTION_TERMINATED = 14,
    ZAZezovaDisplayText_PROCESSING = 15,
    ZAZezovaDisplayText_LAST_PIN_TRY = 16,
    ZAZezovaDisplayText_SELECT_ACCOUNT = 17,
    ZAZezovaDisplayText_PRESENT_CARD = 18,
    ZAZezovaDisplayText_APPROVED_PLEASE_SIGN = 19,
    ZAZezovaDisplayText_PRESENT_CARD_AGAIN = 20,
    ZAZezovaDisplayText_AUTHORISING = 21,
    ZAZezovaDisplayText_INSERT_SWIPE_OR_TRY_ANOTHER_CARD = 22,
    ZAZezovaDisplayText_INSERT_OR_SWIPE_CARD = 23,
    ZAZezovaDisplayText_MULTIPLE_CARDS_DETECTED = 24,
    ZAZezovaDisplayText_TIMEOUT = 25,
    ZAZezovaDisplayText_APPLICATION_EXPIRED = 26,
    ZAZezovaDisplayText_FINAL_CONFIRM = 27,
    ZAZezovaDisplayText_SHOW_THANK_YOU = 28,
    ZAZezovaDisplayText_PIN_TRY_LIMIT_EXCEEDED = 29,
    ZAZezovaDisplayText_NOT_ICC_CARD = 30,
    ZAZezovaDisplayText_CARD_INSERTED = 31,
    ZAZezovaDisplayText_CARD_REMOVED = 32,
    ZAZezovaDisplayText_NO_EMV_APPS = 33,
};

// Mixes waiting states (0 and 1) with detection outcomes (2 to 6). Zero is therefore not a success
// code, and a test for "non-zero means failure" would be wrong here.
enum ZAZezovaNfcDetectCardResult : unsigned {
    ZAZezovaNfcDetectCardResult_WaitingForCard = 0,
    ZAZezovaNfcDetectCardResult_WaitingCardRemoval = 1,
    ZAZezovaNfcDetectCardResult_CardDetected = 2,
    ZAZezovaNfcDetectCardResult_CardRemoved = 3,
    ZAZezovaNfcDetectCardResult_Timeout = 4,
    ZAZezovaNfcDetectCardResult_CardNotSupported = 5,
    ZAZezovaNfcDetectCardResult_MultipleCardDetected = 6,
};

// Zero is the only success value, so any other value means the print did not succeed.
enum ZAZezovaPrintResult : unsigned {
    ZAZezovaPrintResult_Success = 0,
    ZAZezovaPrintResult_NoPaperOrCoverOpened = 1,
    ZAZezovaPrintResult_WrongPrinterCommand = 2,
    ZAZezovaPrintResult_Overheat = 3,
    ZAZezovaPrintResult_PrinterError = 4,
};

// Reaches the host directly through onReturnUpdateTerminalSettingResult; the matching read
// operation hands over a dictionary instead.
enum ZAZezovaTerminalSettingStatus : unsigned {
    ZAZezovaTerminalSettingStatus_Success = 0,
    ZAZezovaTerminalSettingStatus_InvalidTlvFormat = 1,
    ZAZezovaTerminalSettingStatus_TagNotFound = 2,
    ZAZezovaTerminalSettingStatus_InvalidLength = 3,
    ZAZezovaTerminalSettingStatus_BootLoaderNotSupported = 4,
    ZAZezovaTerminalSettingStatus_TagNotAllowedToAccess = 5,
    ZAZezovaTerminalSettingStatus_TagNotWrittenCorrectly = 6,
    ZAZezovaTerminalSettingStatus_InvalidValue = 7,
};

// Tells only how the selection ended. The chosen account arrives beside it, as the separate
// integer of onReturnAccountSelectionResult.
enum ZAZezovaAccountSelectionResult : unsigned {
    ZAZezovaAccountSelectionResult_Success = 0,
    ZAZezovaAccountSelectionResult_Canceled = 1,
    ZAZezovaAccountSelectionResult_Timeout = 2,
    ZAZezovaAccountSelectionResult_InvalidSelection = 3,
};

// Arrives together with a dictionary in onReturnVASResult. Success is zero, and the other six
// values each give a reason why the request did not succeed.
enum ZAZezovaVASResult : unsigned {
    ZAZezovaVASResult_Success = 0,
    ZAZezovaVASResult_VASDataNotFound = 1,
    ZAZezovaVASResult_VASDataNotActivated = 2,
    ZAZezovaVASResult_UserInterventionRequired = 3,
    ZAZezovaVASResult_IncorrectData = 4,
    ZAZezovaVASResult_UnsupportedAppVersion = 5,
    ZAZezovaVASResult_NonVASCardDetected = 6,
};

// Cancelling has two values, 1 for the button and 2 for a command, so a host that treats them
// alike must test both. The timeout is 3 here but 4 in the NFC detection result and 2 in the PIN
// entry result.
enum ZAZezovaDisplayPromptResult : unsigned {
    ZAZezovaDisplayPromptResult_ConfirmButtonPressed = 0,
    ZAZezovaDisplayPromptResult_CancelButtonPressed = 1,
    ZAZezovaDisplayPromptResult_CancelledByCommand = 2,
    ZAZezovaDisplayPromptResult_ButtonConfirmationTimeout = 3,
    ZAZezovaDisplayPromptResult_DisplayEnd = 4,
};

// Passed to onReturnPinEntryResult and afterwards to onReturnPinEntryResultEpbKsn. A delegate that
// answers both operations should not count the second call as another PIN entry.
enum ZAZezovaPinEntryResult : unsigned {
    ZAZezovaPinEntryResult_Entered = 0,
    ZAZezovaPinEntryResult_Cancelled = 1,
    ZAZezovaPinEntryResult_Timeout = 2,
    ZAZezovaPinEntryResult_Bypassed = 3,
    ZAZezovaPinEntryResult_WrongPinLength = 4,
    ZAZezovaPinEntryResult_IncorrectPin = 5,
};

// The two PIN-entry key sources the reader reports (global 243 and 244).
enum ZAZezovaPinEntrySource : unsigned {
    // The facade numbering starts again at zero: global 243 becomes 0 and global 244 becomes 1.
    ZAZezovaPinEntrySource_Source00 = 0,
    ZAZezovaPinEntrySource_Source01 = 1,
};

// The reader's phone-number entry outcomes, in the reader's own order.
enum ZAZezovaPhoneEntryResult : unsigned {
    // The names of these five values carry only their number, so do not take 0 for success merely
    // because other enums here use it that way.
    ZAZezovaPhoneEntryResult_Status0 = 0,
    ZAZezovaPhoneEntryResult_Status1 = 1,
    ZAZezovaPhoneEntryResult_Status2 = 2,
    ZAZezovaPhoneEntryResult_Status3 = 3,
    ZAZezovaPhoneEntryResult_Status4 = 4,
};

// Holds failures only, and zero is one of them. Success is not expressed in this enum; the
// delegate has onSessionInitialized for that.
enum ZAZezovaSessionError : unsigned {
    ZAZezovaSessionError_NotSupported = 0,
    ZAZezovaSessionError_InvalidSession = 1,
    ZAZezovaSessionError_InvalidVendorToken = 2,
    ZAZezovaSessionError_InvalidOrMissingSession = 3,
};

// Requests only: the facade converts these on the way down.
enum ZAZezovaEmvOption : unsigned {
    ZAZezovaEmvOption_Option0 = 0,
    ZAZezovaEmvOption_Option1 = 1,
};

// Zero is Goods, so a request whose type was never set looks like a valid goods transaction. Set
// it explicitly.
enum ZAZezovaTransactionType : unsigned {
    ZAZezovaTransactionType_Goods = 0,
    ZAZezovaTransactionType_Services = 1,
    ZAZezovaTransactionType_Cashback = 2,
    ZAZezovaTransactionType_Inquiry = 3,
    ZAZezovaTransactionType_Transfer = 4,
    ZAZezovaTransactionType_Payment = 5,
    ZAZezovaTransactionType_Refund = 6,
    ZAZezovaTransactionType_Void = 7,
    ZAZezovaTransactionType_Reversal = 8,
};

// Not bit flags either: AmountOnly is 0, so AmountOnly | TipsOnly gives 3, which is still
// TipsOnly, whereas AmountAndTips is 4.
enum ZAZezovaAmountInputType : unsigned {
    ZAZezovaAmountInputType_AmountOnly = 0,
    ZAZezovaAmountInputType_AmountAndCashback = 1,
    ZAZezovaAmountInputType_CashbackOnly = 2,
    ZAZezovaAmountInputType_TipsOnly = 3,
    ZAZezovaAmountInputType_AmountAndTips = 4,
};

enum ZAZezovaTerminalCapabilities : unsigned {
    ZAZezovaTerminalCapabilities_Value0 = 0,
    ZAZezovaTerminalCapabilities_Value1 = 1,
    ZAZezovaTerminalCapabilities_Value2 = 2,
    ZAZezovaTerminalCapabilities_Value3 = 3,
};

// Has the same range, 0 to 3, as ZAZezovaTerminalCapabilities, and both convert silently to
// integers, so the compiler will not notice the two being mixed up once they are passed as
// numbers.
enum ZAZezovaVASTerminalMode : unsigned {
    ZAZezovaVASTerminalMode_Mode0 = 0,
    ZAZezovaVASTerminalMode_Mode1 = 1,
    ZAZezovaVASTerminalMode_Mode2 = 2,
    ZAZezovaVASTerminalMode_Mode3 = 3,
};

enum ZAZezovaDisplayPromptOption : unsigned {
    ZAZezovaDisplayPromptOption_Option0 = 0,
    ZAZezovaDisplayPromptOption_Option1 = 1,
};

// 0..25 the letters A to Z, 26 blank, 27..39 the other glyphs of the amount
// display (the amount payload defines them).
enum ZAZezovaCurrencyCharacter : unsigned {
    // Each letter without a value is one more than the letter before it, so B is 1 and Z is 25.
    // For an upper-case ASCII letter c the value is c - 'A', for example 'C' - 'A' = 2. Keep the
    // order, since a moved letter changes the numbers.
    ZAZezovaCurrencyCharacter_A = 0,
    ZAZezovaCurrencyCharacter_B,
    ZAZezovaCurrencyCharacter_C,
    ZAZezovaCurrencyCharacter_D,
    ZAZezovaCurrencyCharacter_E,
    ZAZezovaCurrencyCharacter_F,
    ZAZezovaCurrencyCharacter_G,
    ZAZezovaCurrencyCharacter_H,
    ZAZezovaCurrencyCharacter_I,
    ZAZezovaCurrencyCharacter_J,
    ZAZezovaCurrencyCharacter_K,
    ZAZezovaCurrencyCharacter_L,
    ZAZezovaCurrencyCharacter_M,
    ZAZezovaCurrencyCharacter_N,
    ZAZezovaCurrencyCharacter_O,
    ZAZezovaCurrencyCharacter_P,
    ZAZezovaCurrencyCharacter_Q,
    ZAZezovaCurrencyCharacter_R,
    ZAZezovaCurrencyCharacter_S,
    ZAZezovaCurrencyCharacter_T,
    ZAZezovaCurrencyCharacter_U,
    ZAZezovaCurrencyCharacter_V,
    ZAZezovaCurrencyCharacter_W,
    ZAZezovaCurrencyCharacter_X,
    ZAZezovaCurrencyCharacter_Y,
    ZAZezovaCurrencyCharacter_Z,
    // Equals the value it would get by counting on from Z. Being written out, it stays 26 even if
    // a name is added above, but that name would then share a number with its neighbour without a
    // compile error.
    ZAZezovaCurrencyCharacter_Blank = 26,
    ZAZezovaCurrencyCharacter_Symbol1 = 27,
    ZAZezovaCurrencyCharacter_Symbol2,
    ZAZezovaCurrencyCharacter_Symbol3,
    ZAZezovaCurrencyCharacter_Symbol4,
    ZAZezovaCurrencyCharacter_Symbol5,
    ZAZezovaCurrencyCharacter_Symbol6,
    ZAZezovaCurrencyCharacter_Symbol7,
    ZAZezovaCurrencyCharacter_Symbol8,
    ZAZezovaCurrencyCharacter_Symbol9,
    ZAZezovaCurrencyCharacter_Symbol10,
    ZAZezovaCurrencyCharacter_Symbol11,
    ZAZezovaCurrencyCharacter_Symbol12,
    // Counting on from Symbol1 = 27 gives 27 + 12 = 39, so the written value agrees with the
    // sequence and marks the end of the range.
    ZAZezovaCurrencyCharacter_Symbol13 = 39,
};

}  // namespace trovix
