// A reader model added outside the SDK's own list, as the reader layer adds
// its models: an Orrin reader with its own display name and a firmware text.
// Registered with the store by StoreEditionClasses. Main thread.
#pragma once

#include "Trovix/Core/Reader/TVXOrrin.h"

#include <optional>
#include <string>

namespace storeedition {

class TVXEditionReader : public trovix::TVXOrrin {
public:
    std::string name() const override { return "Orrin ZR9"; }

    const std::optional<std::string>& firmwareVersion() const { return firmwareVersion_; }
    void setFirmwareVersion(std::optional<std::string> v) { firmwareVersion_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::optional<std::string> firmwareVersion_;
};

}  // namespace storeedition
