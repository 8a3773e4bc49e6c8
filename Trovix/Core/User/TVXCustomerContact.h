// A customer's receipt contacts, as the host app carries them: phone and
// e-mail. A plain record; no behaviour.
#pragma once

#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class TVXCustomerContact : public platform::Object {
public:
    using Text = std::optional<std::string>;

    const Text& phone() const { return phone_; }
    void setPhone(Text v) { phone_ = std::move(v); }
    const Text& email() const { return email_; }
    void setEmail(Text v) { email_ = std::move(v); }

private:
    Text phone_;
    Text email_;
};

}  // namespace trovix
