/*
 * Supplies do-nothing bodies for the LE events, so a delegate overrides just those it needs.
 * answers() reads the set given to the constructor and does not notice overrides: with the default
 * set, an event that is not overridden still counts as answered and is dropped here.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv4ScanAndConnectionDelegate.h"

namespace trovix {

CH3_BTv4ScanAndConnectionDelegate::~CH3_BTv4ScanAndConnectionDelegate() = default;

void CH3_BTv4ScanAndConnectionDelegate::onBTv4ScanTimeout(
    const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>&, const std::vector<int>&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4DeviceListRefreshWithDict(const platform::Dictionary&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4DeviceListRefresh(
    const std::shared_ptr<platform::BluetoothPeripheral>&,
    const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>&, const std::vector<int>&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4DeviceConnected() {}
// Does not forward to onBTv4DeviceDisconnected, nor the reverse: a delegate that overrides one
// form hears nothing of events sent through the other.
void CH3_BTv4ScanAndConnectionDelegate::onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Dictionary>&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4DeviceDisconnected(const std::string&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4ReceivedRSSI(int) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4DidUpdateState(int) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4WillRestoreState(const platform::Dictionary&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4PeripheralRetrievedByUUID(
    const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4Error(int, const std::string&) {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4DidWriteData() {}
void CH3_BTv4ScanAndConnectionDelegate::onBTv4RawDataReceived(const platform::Bytes&) {}

}  // namespace trovix
