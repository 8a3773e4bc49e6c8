// The transaction-completion listener: hears the requests and results of a
// card transaction's steps (amount, application, online process, card
// check, EMV data, PIN and data encryption, chip, APDU, NFC and VAS).
// Its other callbacks are answered only where a handler is attached to the
// instance.
//
// Made by the step that waits for the reader, which attaches its handlers and
// subscribes it to the reader event bus; main thread.
#pragma once

#include "Trovix/Core/Events/TVXDEROVEventListener.h"

namespace trovix {

class TVXDEROVTransactionCompletionEventDelegate : public TVXDEROVEventListener {
public:
    TVXDEROVTransactionCompletionEventDelegate();
    // The callbacks of the class.
    static const Operations& callbacks();
};

}  // namespace trovix
