// The gateway's reply to a terminal settings update. Read only to learn
// that the gateway answered without an error: each of "settingCreate" and
// "settingUpdate", when present, becomes a one-element list read from its
// value, "settingDelete" is kept as it comes; absent keys leave the fields
// unset. Never written or chained.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTipOrTax.h"

#include <memory>
#include <optional>
#include <vector>

namespace trovix {

class GDRLTerminalUpdateResponse : public GDRLProtectedMethod {
public:
    using Entries = std::optional<std::vector<std::shared_ptr<GDRLTipOrTax>>>;

    void deserialize(const platform::Value& json) override;

    const Entries& settingCreate() const { return settingCreate_; }
    const Entries& settingUpdate() const { return settingUpdate_; }
    GD_FIELD(settingDelete, setSettingDelete)

private:
    Entries settingCreate_;
    Entries settingUpdate_;
    Field settingDelete_;
};

}  // namespace trovix
