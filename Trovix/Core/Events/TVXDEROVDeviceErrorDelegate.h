// The error listener: hears the reader's battery warning, reader and session
// errors and the request to switch Bluetooth on.
// Its other callbacks are answered only where a handler is attached to the
// instance.
//
// Made by the step that waits for the reader, which attaches its handlers and
// subscribes it to the reader event bus; main thread.
#pragma once

#include "Trovix/Core/Events/TVXDEROVEventListener.h"

namespace trovix {

class TVXDEROVDeviceErrorDelegate : public TVXDEROVEventListener {
public:
    TVXDEROVDeviceErrorDelegate();
    // The callbacks of the class.
    static const Operations& callbacks();
};

}  // namespace trovix
