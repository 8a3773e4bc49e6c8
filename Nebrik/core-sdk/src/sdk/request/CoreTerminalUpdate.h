// A change to the terminal's gateway settings: the entries (taxes and tips)
// for the gateway to create, change and delete. A new update holds three
// empty lists.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSetting.h"

namespace trovix {

class CoreTerminalUpdate : public CorePropertyObject {
public:
    CORE_PROPERTY(std::vector<std::shared_ptr<CoreSetting>>, settingsCreate, setSettingsCreate)
    CORE_PROPERTY(std::vector<std::shared_ptr<CoreSetting>>, settingsUpdate, setSettingsUpdate)
    CORE_PROPERTY(std::vector<std::shared_ptr<CoreSetting>>, settingsDelete, setSettingsDelete)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::vector<std::shared_ptr<CoreSetting>> settingsCreate_{};
    std::vector<std::shared_ptr<CoreSetting>> settingsUpdate_{};
    std::vector<std::shared_ptr<CoreSetting>> settingsDelete_{};
};

}  // namespace trovix
