/*
 * Gives the USB callbacks empty default bodies, so that a deriving class overrides just the events
 * it wants to handle.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UsbScanAndConnectionDelegate.h"

namespace trovix {

CH3_UsbScanAndConnectionDelegate::~CH3_UsbScanAndConnectionDelegate() = default;

void CH3_UsbScanAndConnectionDelegate::onUsbConnected() {}
void CH3_UsbScanAndConnectionDelegate::onUsbDisconnected() {}
void CH3_UsbScanAndConnectionDelegate::onUsbRemoval() {}
void CH3_UsbScanAndConnectionDelegate::onUsbError(int, const std::string&) {}

}  // namespace trovix
