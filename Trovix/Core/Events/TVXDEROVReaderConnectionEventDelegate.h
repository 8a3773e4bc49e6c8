// The connection listener: hears the reader's power and presence reports,
// audio-jack, Bluetooth and USB link changes and the device information.
// Its other callbacks are answered only where a handler is attached to the
// instance.
//
// Made by the step that waits for the reader, which attaches its handlers and
// subscribes it to the reader event bus; main thread.
#pragma once

#include "Trovix/Core/Events/TVXDEROVEventListener.h"

namespace trovix {

class TVXDEROVReaderConnectionEventDelegate : public TVXDEROVEventListener {
public:
    TVXDEROVReaderConnectionEventDelegate();
    // The callbacks of the class.
    static const Operations& callbacks();
};

}  // namespace trovix
