/*
 * Gives the delegate's operations empty default bodies, so an implementer overrides just those it
 * needs. Overriding does not change what answers() reports: that comes from the set passed to the
 * constructor, all() by default.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/PeripheralDelegate.h"

namespace trovix {

// Defined out of line, which gives the class's vtable one home here under the Itanium ABI.
PeripheralDelegate::~PeripheralDelegate() = default;

void PeripheralDelegate::onPeripheralConnectivityChanged(const std::shared_ptr<CH3_BT4_PeripheralService>&) {}
void PeripheralDelegate::onCentralManagerDidReset() {}
void PeripheralDelegate::onReceivedBTv4Data(const platform::Bytes&, const std::shared_ptr<CH3_BT4_PeripheralService>&) {
}
void PeripheralDelegate::onReceivedRSSI(int) {}
void PeripheralDelegate::onBTv4Error_PeripheralService(int) {}
void PeripheralDelegate::onCharacteristicFound_SendData() {}
void PeripheralDelegate::onCharacteristicFound_SendDataWithoutResponse() {}
void PeripheralDelegate::onCharacteristicFound_ReceiveData() {}
void PeripheralDelegate::onDidWriteValue() {}
void PeripheralDelegate::onCharacteristicFound_SendData_RestoreState() {}
void PeripheralDelegate::onCharacteristicFound_ReceiveData_RestoreState() {}

}  // namespace trovix
