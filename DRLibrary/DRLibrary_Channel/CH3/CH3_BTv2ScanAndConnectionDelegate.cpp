/*
 * Gives each event an empty body, so a subclass overrides just the ones it handles. The
 * constructor marks all operations as answered by default, so an event left alone ends here
 * without effect.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv2ScanAndConnectionDelegate.h"

namespace trovix {

CH3_BTv2ScanAndConnectionDelegate::~CH3_BTv2ScanAndConnectionDelegate() = default;

void CH3_BTv2ScanAndConnectionDelegate::onBTv2ScanTimeout() {}
void CH3_BTv2ScanAndConnectionDelegate::onBTv2DeviceConnected() {}
void CH3_BTv2ScanAndConnectionDelegate::onBTv2DeviceDisconnected() {}
void CH3_BTv2ScanAndConnectionDelegate::onBTv2DeviceListRefresh(const platform::ObjectRef&,
                                                                const std::vector<platform::ObjectRef>&) {}
void CH3_BTv2ScanAndConnectionDelegate::onBTv2Error(int) {}

}  // namespace trovix
