// A ready-made listener for host code that answers every callback the reader
// event bus forwards. Nothing in the SDK creates one; like the other
// listeners it does nothing without attached handlers.
//
// Made and subscribed by the host app; main thread.
#pragma once

#include "Trovix/Core/Events/TVXDEROVEventListener.h"

namespace trovix {

class TVXDEROVDeviceControllerDelegate : public TVXDEROVEventListener {
public:
    TVXDEROVDeviceControllerDelegate();
};

}  // namespace trovix
