// EmvDevice3_OldProtocl_LegacyControllers: the process's implementation of
// EmvDevice3_LegacyControllers, which the protocol controller takes at its
// creation: each forwarded operation goes by name to the controller of its
// API-core format (1: EmvDevice3_ZIOldProtocl_MainController, 3:
// EmvDevice3_ZROldProtocl_MainController). The binding operations of a switch
// are served; a host request of old firmware that no controller serves yet
// ends with error 60 "<operation> is not available", as when none is
// registered.
//
// One process-wide instance (`sharedInstance`), living until the process
// ends; called on the requesting thread.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_LegacyControllers.h"

#include <memory>

namespace trovix {

class EmvDevice3_OldProtocl_LegacyControllers : public EmvDevice3_LegacyControllers {
public:
    static constexpr int kApiCoreFormat_ZodIdiza0 = 1;
    static constexpr int kApiCoreFormat_ZodeRer0 = 3;

    static std::shared_ptr<EmvDevice3_OldProtocl_LegacyControllers> sharedInstance();
    bool perform(int apiCoreFormat, const std::string& operation, const platform::Value& input) override;

private:
    bool performZodeRer0(const std::string& operation, const platform::Value& input);
    bool performZodIdiza0(const std::string& operation, const platform::Value& input);
    static void reportNotAvailable(const std::string& operation);
};

}  // namespace trovix
