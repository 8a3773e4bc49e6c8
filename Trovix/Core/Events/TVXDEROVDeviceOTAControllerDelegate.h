// The update listener: a small object that hears the reader update
// controller's callbacks from the update bus (DEROVDeviceOTAEventDispatch).
// Its class answers all nine update callbacks and does nothing with them; a
// handler attached to one instance runs when its callback is delivered to
// that instance. A handler gets the listener first and the delivered
// arguments after it (the result as an unsigned number, texts, data and
// lists as they are or null, the progress as a double).
//
// An update step of the card-reader controller makes one, attaches its
// handlers, subscribes it to the update bus and unsubscribes it when its
// answer has come. The listener owns its handlers (platform::InstanceHandlers);
// main thread, like the bus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerDelegate.h"
#include "Platform/Handlers/InstanceHandlers.h"
#include "Platform/Records/Value.h"

namespace trovix {

class TVXDEROVDeviceOTAControllerDelegate : public platform::Object,
                                            public std::enable_shared_from_this<TVXDEROVDeviceOTAControllerDelegate> {
public:
    using Operation = ZAZezovaOTAControllerDelegate::Operation;
    using Handler =
        std::function<void(TVXDEROVDeviceOTAControllerDelegate& listener, const platform::Array& arguments)>;

    // Attaches a handler for the callback; answers its key (a fresh UUID
    // text). The latest handler attached for a callback is the one that runs.
    std::string attachHandler(Operation callback, Handler handler);
    void detachHandler(const std::string& key) { handlers_.detach(key); }

    // The class answers every update callback.
    bool answers(Operation) const { return true; }
    bool hasHandler(Operation callback) const;
    // Runs the attached handler, if any, with the listener and the arguments.
    void perform(Operation callback, const platform::Array& arguments);

private:
    platform::InstanceHandlers handlers_;
};

}  // namespace trovix
