// Base of the SDK's named exceptions. They are raised only for caller
// mistakes (an abstract operation called on a base class, amounts asked for
// before a subtotal is given, ...); everything else reaches the host app as
// a TVXMeaningfulError in a handler. Nothing in the SDK catches them.
#pragma once

#include <stdexcept>
#include <string>

namespace trovix {

class TVXException : public std::runtime_error {
public:
    TVXException(std::string name, std::string reason);

    // The exception's name, e.g. "SubtotalNotProvidedException".
    const std::string& name() const { return name_; }
    // Why it was raised; may be empty.
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace trovix
