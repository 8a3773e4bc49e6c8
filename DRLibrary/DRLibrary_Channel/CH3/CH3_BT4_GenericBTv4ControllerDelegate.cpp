/*
 * Supplies the do-nothing bodies behind the optional events of the link's delegate. A delegate
 * built without an argument answers every operation, so an event it does not override ends in one
 * of these empty bodies and is dropped. One that passes a narrower set is screened out earlier
 * through answers(), before the virtual call.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4ControllerDelegate.h"

namespace trovix {

// Defined out of line as the class's first non-inline virtual, which under the Itanium C++ ABI
// puts the vtable in this translation unit rather than in each includer.
CH3_BT4_GenericBTv4ControllerDelegate::~CH3_BT4_GenericBTv4ControllerDelegate() = default;

void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4ScanTimeout(
    const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>&, const std::vector<int>&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DeviceConnected() {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DeviceDisconnectedWithDict(
    const std::optional<platform::Dictionary>&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DeviceDisconnected(const std::string&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DataReceived(const platform::Bytes&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4RawDataReceived(const platform::Bytes&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4Error(int, const std::string&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DeviceListRefreshWithDict(const platform::Dictionary&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DeviceListRefresh(
    const std::shared_ptr<platform::BluetoothPeripheral>&,
    const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>&, const std::vector<int>&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4ReceivedRSSI(int) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DidWriteValue() {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4DidUpdateState(int) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4WillRestoreState(const platform::Dictionary&) {}
void CH3_BT4_GenericBTv4ControllerDelegate::onBTv4PeripheralRetrievedByUUID(
    const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>&) {}

}  // namespace trovix
