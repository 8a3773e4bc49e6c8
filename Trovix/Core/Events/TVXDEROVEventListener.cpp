/*
 * Maps reader callbacks to handlers by selector name and combines them with the class row to
 * decide what the listener answers. The row affects only that decision: perform goes straight to
 * the handlers.
 */
#include "Trovix/Core/Events/TVXDEROVEventListener.h"

namespace trovix {

std::string TVXDEROVEventListener::attachHandler(Operation callback, Handler handler) {
    if (!handler) return {};
    return handlers_.attach(std::string(ZAZezovaControllerDelegate::selectorName(callback)),
                            [handler = std::move(handler)](platform::Object& self, const platform::Array& args) {
                                handler(static_cast<TVXDEROVEventListener&>(self), args);
                            });
}

bool TVXDEROVEventListener::hasHandler(Operation callback) const {
    return handlers_.answers(std::string(ZAZezovaControllerDelegate::selectorName(callback)));
}

// A callback outside the row still counts once it has a handler: an error listener with one for
// onBTConnected_ fails the first test and passes the second.
bool TVXDEROVEventListener::answers(Operation callback) const { return classAnswers(callback) || hasHandler(callback); }

void TVXDEROVEventListener::perform(Operation callback, const platform::Array& arguments) {
    handlers_.invoke(std::string(ZAZezovaControllerDelegate::selectorName(callback)), *this, arguments);
}

}  // namespace trovix
