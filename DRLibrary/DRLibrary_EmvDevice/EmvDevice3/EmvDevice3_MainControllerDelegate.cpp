/*
 * Gives both optional callbacks empty bodies, so a subclass overrides just those it needs.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"

namespace trovix {

EmvDevice3_MainControllerDelegate::~EmvDevice3_MainControllerDelegate() = default;
// Can run without an override, since `answered` defaults to `all()`.
void EmvDevice3_MainControllerDelegate::onEmvDeviceGenericCallback(const platform::Dictionary&) {}
void EmvDevice3_MainControllerDelegate::onEmvDeviceReturnBT2Data(const platform::Bytes&) {}

}  // namespace trovix
