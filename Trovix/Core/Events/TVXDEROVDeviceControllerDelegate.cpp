/*
 * Builds a listener whose class row is the set that the reader event bus names as forwarded.
 */
#include "Trovix/Core/Events/TVXDEROVDeviceControllerDelegate.h"

#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"

namespace trovix {

TVXDEROVDeviceControllerDelegate::TVXDEROVDeviceControllerDelegate()
    : TVXDEROVEventListener(DEROVDeviceEventDispatch::forwardedCallbacks()) {}

}  // namespace trovix
