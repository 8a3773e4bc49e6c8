/*
 * Gives the delegate's reports empty default bodies, so an implementer overrides just those it
 * wants; the destructor is defined here as well.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_EADSessionControllerDelegate.h"

namespace trovix {

CH3_BT2_EADSessionControllerDelegate::~CH3_BT2_EADSessionControllerDelegate() = default;
void CH3_BT2_EADSessionControllerDelegate::onBTv2Error(int) {}
void CH3_BT2_EADSessionControllerDelegate::onBTv2RawDataSent(const platform::Bytes&) {}
void CH3_BT2_EADSessionControllerDelegate::onBTv2RawDataReceived(const platform::Bytes&) {}

}  // namespace trovix
