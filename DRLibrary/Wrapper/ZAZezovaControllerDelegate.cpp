// The selector texts of the facade's delegate operations, in the order of
// ZAZezovaControllerDelegate::Operation.
#include "DRLibrary/Wrapper/ZAZezovaControllerDelegate.h"

#include <array>

namespace trovix {

namespace {

using Op = ZAZezovaControllerDelegate::Operation;

// Indexed directly by the numeric value of Op, so the position of each text is its only link to
// its id: onBatteryLow_ is 0 and finds the first entry, onReturnEchoResult_ is 105 and finds the
// last. Add or move an entry here and in the enum together. The array size comes from Op::Count,
// so one text too many fails to compile, but one too few still compiles: the later texts shift
// down one place and the last slot becomes an empty view.
constexpr std::array<std::string_view, static_cast<std::size_t>(Op::Count)> kSelectors = {
    "onBatteryLow:",
    "onError:errorMessage:",
    "onPowerButtonPressed",
    "onDeviceReset",
    "onPowerDown",
    "onEnterStandbyMode",
    "onReturnControlLEDResult:errorMessage:",
    "onDeviceHere:",
    "onAudioDevicePlugged",
    "onAudioDeviceUnplugged",
    "onAudioInterrupted",
    "onNoAudioDeviceDetected",
    "onBTScanStopped",
    "onBTScanTimeout",
    "onBTReturnScanResults:",
    "onBTConnectTimeout",
    "onBTConnected:",
    "onBTDisconnected",
    "onRequestEnableBluetoothInSettings",
    "onUsbConnected",
    "onUsbDisconnected",
    "onSessionInitialized",
    "onSessionReset",
    "onSessionError:errorMessage:",
    "onReturnDeviceInfo:",
    "onRequestTerminalTime",
    "onRequestSetAmount",
    "onRequestSelectApplication:",
    "onReturnAmountConfirmResult:",
    "onWaitingForCard:",
    "onRequestFinalConfirm",
    "onRequestOnlineProcess:",
    "onReturnBatchData:",
    "onReturnReversalData:",
    "onReturnTransactionResult:",
    "onRequestDisplayText:",
    "onRequestClearDisplay",
    "onReturnEnableInputAmountResult:",
    "onReturnDisableInputAmountResult:",
    "onReturnAmount:",
    "onRequestPinEntry:",
    "onReturnPinEntryResult:data:",
    "onReturnCancelCheckCardResult:",
    "onReturnCheckCardResult:cardData:",
    "onReturnEmvCardDataResult:tlv:",
    "onReturnEmvCardNumber:cardNumber:",
    "onReturnEncryptPinResult:data:",
    "onReturnEncryptDataResult:data:",
    "onReturnPowerOnIccResult:ksn:atr:atrLength:",
    "onReturnPowerOffIccResult:",
    "onReturnApduResult:data:",
    "onReturnNfcDetectCardResult:data:",
    "onReturnNfcDataExchangeResult:data:",
    "onReturnVASResult:data:",
    "onRequestStartEmv",
    "onReturnReadTerminalSettingResult:",
    "onReturnUpdateTerminalSettingResult:",
    "onReturnReadAIDResult:",
    "onReturnUpdateAIDResult:",
    "onReturnCAPKList:",
    "onReturnCAPKDetail:",
    "onReturnCAPKLocation:",
    "onReturnUpdateCAPKResult:",
    "onReturnRemoveCAPKResult:",
    "onReturnEmvReportList:",
    "onReturnEmvReport:",
    "onReturnReadWiFiSettingsResult:data:",
    "onReturnUpdateWiFiSettingsResult:data:",
    "onReturnReadGprsSettingsResult:data:",
    "onReturnUpdateGprsSettingsResult:data:",
    "onRequestPrintData:isReprint:",
    "onWaitingReprintOrPrintNext",
    "onReturnPrintResult:",
    "onPrintDataEnd",
    "onPrintCancelled",
    "onReturnEnableAccountSelectionResult:",
    "onReturnDisableAccountSelectionResult:",
    "onReturnAccountSelectionResult:selectedAccountType:",
    "onDeviceDisplayingPrompt",
    "onRequestKeypadResponse",
    "onReturnDisplayPromptResult:",
    "onReturnPhoneNumber:phoneNumber:",
    "onReturnInjectSessionKeyResult:data:",
    "onReturnFirmwareDebugMessage:",
    "onReturnKsn:",
    "onReturnAmount:currencyCode:",
    "onRequestVerifyID:",
    "onReturnEmvCardBalance:",
    "onReturnEmvTransactionLog:",
    "onReturnEmvLoadLog:",
    "onReturnMagStripeCardNumber:cardNumber:",
    "onReturnRuvazExchangeApduResult:",
    "onReturnRuvazBatchExchangeApduResult:",
    "onReturnInjectSessionKeyResult:",
    "onReturnInjectSessionKeyResult:message:",
    "onReturnInjectMasterKeyResult:data:",
    "onReturnDisableInjectMasterKeyResult:data:",
    "onReturnKeyExchangeResult:data:",
    "onReturnIntegrityCheckResult:",
    "onRequestPinEntry",
    "onReturnPinEntryResult:epb:ksn:",
    "onBTReturnScanResults:rssi:",
    "onReturnEnableBluetoothByAudioResult:",
    "onRequestPanConfirm",
    "onReturnPanConfirmResult:",
    "onReturnEchoResult:",
};

// Pins the border between the two groups. Ids start at 0, so the first further operation must
// equal the number of declared ones, 83; otherwise isDeclared, which compares against that count,
// would put operations in the wrong group.
static_assert(static_cast<int>(Op::onReturnFirmwareDebugMessage_) == ZAZezovaControllerDelegate::kDeclaredOperationCount);
// Count stands after the last operation and so equals their number: 83 + 23 = 106. Adding an
// operation means raising the matching constant too. Neither check looks at the texts, so two
// swapped entries in kSelectors would go unnoticed.
static_assert(static_cast<int>(Op::Count) ==
              ZAZezovaControllerDelegate::kDeclaredOperationCount + ZAZezovaControllerDelegate::kFurtherOperationCount);

}  // namespace

// Virtual so that deleting a host's delegate through this base class runs the derived destructor.
ZAZezovaControllerDelegate::~ZAZezovaControllerDelegate() = default;

// The cast to an unsigned type lets one comparison cover both ends: Count gives 106, which is not
// below 106, and a negative value wraps to a huge one. Both yield an empty view instead of reading
// past the table.
std::string_view ZAZezovaControllerDelegate::selectorName(Operation op) {
    const auto i = static_cast<std::size_t>(op);
    // The view refers to a string literal, so it stays valid for the whole run and the caller need
    // not copy it. For an id out of range, data() is null as well as size() being zero.
    return i < kSelectors.size() ? kSelectors[i] : std::string_view();
}

}  // namespace trovix
