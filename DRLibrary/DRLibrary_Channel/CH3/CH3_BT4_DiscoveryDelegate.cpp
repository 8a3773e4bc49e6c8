/*
 * Gives the discovery events bodies that do nothing, so a delegate overrides just those it cares
 * about and the rest return without effect. Arguments are left unnamed because nothing here reads
 * them. A delegate can further limit what it is sent through the set of answered operations it is
 * constructed with.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_DiscoveryDelegate.h"

namespace trovix {

CH3_BT4_DiscoveryDelegate::~CH3_BT4_DiscoveryDelegate() = default;

void CH3_BT4_DiscoveryDelegate::onPeripheralDiscoveryDidRefresh() {}
void CH3_BT4_DiscoveryDelegate::onPeripheralDiscoveryDidRefreshWithRssiUpdated() {}
void CH3_BT4_DiscoveryDelegate::onPeripheralConnected() {}
void CH3_BT4_DiscoveryDelegate::onPeripheralDisconnectedWithDict(const platform::Dictionary&) {}
void CH3_BT4_DiscoveryDelegate::onPeripheralDisconnected(const std::string&, const std::string&) {}
void CH3_BT4_DiscoveryDelegate::onBTv4Error_Discovery(int, const std::string&) {}
void CH3_BT4_DiscoveryDelegate::clearFoundPeripherals() {}
void CH3_BT4_DiscoveryDelegate::onBTv4DidUpdateState(int) {}
void CH3_BT4_DiscoveryDelegate::onBTv4WillRestoreState(const platform::Dictionary&) {}
void CH3_BT4_DiscoveryDelegate::onPeripheralRetrievedByUUID(
    const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>&) {}

}  // namespace trovix
