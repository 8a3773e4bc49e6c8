// The common base of the reader event listeners: a small object that hears
// reader callbacks from the reader event bus (DEROVDeviceEventDispatch) and
// does nothing with them by itself. Its class answers a fixed row of
// callbacks; a handler attached to one instance makes that instance answer
// its callback too, and runs when the callback is delivered to it.
//
// A step of the SDK that waits for the reader creates a listener, attaches a
// handler per awaited callback, subscribes it to the bus and unsubscribes it
// when its answer has come. A handler gets the listener first and the
// callback's arguments after it, in their delivered form (texts,
// dictionaries, arrays and objects as they are, null where the facade gave
// none; flags as bool values; enumerations as unsigned numbers; int
// arguments as signed numbers).
//
// The listener owns its handlers (platform::InstanceHandlers); a handler that
// needs its creator holds it weakly (the `attachHandler` overload with a
// creator). Main thread, like the bus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "DRLibrary/Wrapper/ZAZezovaControllerDelegate.h"
#include "Platform/Handlers/InstanceHandlers.h"
#include "Platform/Records/Value.h"

namespace trovix {

class TVXDEROVEventListener : public platform::Object {
public:
    using Operation = ZAZezovaControllerDelegate::Operation;
    using Operations = ZAZezovaControllerDelegate::Operations;
    using Handler = std::function<void(TVXDEROVEventListener& listener, const platform::Array& arguments)>;

    // Attaches a handler for the callback; answers its key (a fresh UUID
    // text). The latest handler attached for a callback is the one that runs.
    std::string attachHandler(Operation callback, Handler handler);
    // As above, with the creator held weakly: the handler runs only while the
    // creator lives, and gets it first.
    template <class Creator>
    std::string attachHandler(
        Operation callback, const std::shared_ptr<Creator>& creator,
        std::function<void(Creator& creator, TVXDEROVEventListener& listener, const platform::Array& arguments)>
            handler) {
        if (!handler) return {};
        return handlers_.attachWeak<Creator>(
            std::string(ZAZezovaControllerDelegate::selectorName(callback)), creator,
            [handler = std::move(handler)](Creator& c, platform::Object& self, const platform::Array& args) {
                handler(c, static_cast<TVXDEROVEventListener&>(self), args);
            });
    }
    void detachHandler(const std::string& key) { handlers_.detach(key); }

    // Whether the listener answers the callback: its class lists it, or a
    // handler for it is attached to this instance.
    bool answers(Operation callback) const;
    // Whether the listener's class lists the callback.
    bool classAnswers(Operation callback) const { return classRow_.answers(callback); }
    bool hasHandler(Operation callback) const;

    // The listener's callback operation: runs the attached handler, if any,
    // with the listener and the arguments; nothing without one.
    void perform(Operation callback, const platform::Array& arguments);

protected:
    explicit TVXDEROVEventListener(Operations classRow) : classRow_(classRow) {}

private:
    Operations classRow_;
    platform::InstanceHandlers handlers_;
};

}  // namespace trovix
