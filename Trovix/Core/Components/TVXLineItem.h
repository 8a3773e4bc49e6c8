// One named line of a transaction's amounts. The surcharge subclasses (tax,
// tip, fee) compute their amount from a rate; a transaction finds, replaces
// and removes its items by `name`.
//
// Owned by the transaction's item lists (and by the host app that built it);
// used on the transaction's thread, not locked.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/KeyValueObject.h"
#include "Trovix/Core/Components/TVXAmount.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXLineItem : public platform::KeyValueObject {
public:
    using Text = std::optional<std::string>;

    TVXLineItem() = default;
    // initWithName:type:amount: `ID` becomes the current time.
    TVXLineItem(Text name, Text type, std::shared_ptr<TVXAmount> amount);

    // Creation time in seconds since 1970, with fractions.
    double ID() const { return ID_; }
    void setID(double v) { ID_ = v; }
    const Text& name() const { return name_; }
    void setName(Text v) { name_ = std::move(v); }
    // "tax", "tip" or "fee" for the surcharge items.
    const Text& type() const { return type_; }
    void setType(Text v) { type_ = std::move(v); }
    // The computed money amount; nullptr until known.
    const std::shared_ptr<TVXAmount>& amount() const { return amount_; }
    void setAmount(std::shared_ptr<TVXAmount> v) { amount_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    double ID_ = 0;
    Text name_;
    Text type_;
    std::shared_ptr<TVXAmount> amount_;
};

}  // namespace trovix
