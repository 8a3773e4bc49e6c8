/*
 * Gives the optional reports empty bodies, so a delegate overrides just those it needs. The
 * constructor's default set answers all operations, so for a subclass that neither narrows the set
 * nor overrides a report, answers() still says yes and the call ends here without effect. Nothing
 * here touches state or takes a lock.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothControllerDelegate.h"

namespace trovix {

using D = EmvDevice3_BluetoothControllerDelegate;

D::~EmvDevice3_BluetoothControllerDelegate() = default;
void D::onBTControllerBTDeviceListRefresh(const platform::Array&, const std::optional<platform::Array>&) {}
void D::onBTControllerBTConnected(const platform::Value&) {}
void D::onBTControllerBTDisconnected() {}
void D::onBTControllerBTScanTimeout() {}
void D::onBTControllerBTv2DeviceListRefresh(const platform::Array&) {}
void D::onBTControllerBTv2Connected() {}
void D::onBTControllerBTv2Disconnected() {}
void D::onBTControllerBTv2ScanTimeout() {}
void D::onBTControllerBTv4DeviceListRefresh(const platform::Array&) {}
void D::onBTControllerBTv4Connected() {}
void D::onBTControllerBTv4Disconnected() {}
void D::onBTControllerBTv4ScanTimeout() {}
void D::onBTControllerBTv4ConnectTimeout() {}
void D::onBTControllerRequestEnableBluetoothInSettings() {}
void D::onBTControllerReturnError(int, const std::string&) {}
void D::onBTControllerRequestPrintDebugLog(const std::string&) {}

}  // namespace trovix
