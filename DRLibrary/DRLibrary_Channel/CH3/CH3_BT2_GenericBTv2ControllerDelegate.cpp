/*
 * Gives each report of the Bluetooth classic link an empty body, so an implementer overrides just
 * what it handles.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2ControllerDelegate.h"

namespace trovix {

CH3_BT2_GenericBTv2ControllerDelegate::~CH3_BT2_GenericBTv2ControllerDelegate() = default;

// An operation that is marked as answered but not overridden ends up here and does nothing. The
// default operation set answers all, so an implementer that skips some needs no further setup.
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2ScanTimeout() {}
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2DeviceListRefresh(const platform::ObjectRef&,
                                                                    const std::vector<platform::ObjectRef>&) {}
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2DeviceConnectedAndOpenedSession() {}
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2DeviceDisconnected() {}
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2RawDataSent(const platform::Bytes&) {}
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2RawDataReceived(const platform::Bytes&) {}
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2DataReceived(const platform::Bytes&) {}
void CH3_BT2_GenericBTv2ControllerDelegate::onBTv2Error(int) {}

}  // namespace trovix
