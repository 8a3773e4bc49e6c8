/*
 * Stores handlers under the callback's selector name; attaching, asking and performing all build
 * that key through nameOf, so they must keep using the same one.
 */
#include "Trovix/Core/Events/TVXDEROVDeviceOTAControllerDelegate.h"

namespace trovix {

namespace {

std::string nameOf(ZAZezovaOTAControllerDelegate::Operation callback) {
    return std::string(ZAZezovaOTAControllerDelegate::selectorName(callback));
}

}  // namespace

std::string TVXDEROVDeviceOTAControllerDelegate::attachHandler(Operation callback, Handler handler) {
    // An empty function is turned away with an empty key, since calling it later would throw
    // std::bad_function_call.
    if (!handler) return {};
    return handlers_.attach(nameOf(callback),
                            [handler = std::move(handler)](platform::Object& self, const platform::Array& args) {
                                // The downcast holds because perform passes *this as the object.
                                handler(static_cast<TVXDEROVDeviceOTAControllerDelegate&>(self), args);
                            });
}

bool TVXDEROVDeviceOTAControllerDelegate::hasHandler(Operation callback) const {
    return handlers_.answers(nameOf(callback));
}

void TVXDEROVDeviceOTAControllerDelegate::perform(Operation callback, const platform::Array& arguments) {
    handlers_.invoke(nameOf(callback), *this, arguments);
}

}  // namespace trovix
