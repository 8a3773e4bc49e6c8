// The transaction-notification listener: hears what a card transaction tells
// the cardholder and asks of the host along the way (terminal time, waiting
// for a card, online process, batch data, display texts, PIN entry).
// Its other callbacks are answered only where a handler is attached to the
// instance.
//
// Made by the step that waits for the reader, which attaches its handlers and
// subscribes it to the reader event bus; main thread.
#pragma once

#include "Trovix/Core/Events/TVXDEROVEventListener.h"

namespace trovix {

class TVXDEROVTransactionNotificationEventDelegate : public TVXDEROVEventListener {
public:
    TVXDEROVTransactionNotificationEventDelegate();
    // The callbacks of the class.
    static const Operations& callbacks();
};

}  // namespace trovix
