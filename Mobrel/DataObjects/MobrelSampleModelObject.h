// The pattern for a new resource type, at "/": one own member "CHANGEME"
// (a text) that is neither read nor written. It reads the base members and
// writes an empty object. No operation uses it. A shared record; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/Requests/MobrelResource.h"

#include <memory>
#include <optional>
#include <string>

namespace mobrel {

class MobrelSampleModelObject : public MobrelBase, public MobrelResource<MobrelSampleModelObject> {
public:
    static constexpr std::string_view kMethodPath = methodPathOf("MobrelSampleModelObject");

    MobrelSampleModelObject() = default;
    explicit MobrelSampleModelObject(std::string id);

    const std::string& methodPath() const override;

    const std::optional<std::string>& CHANGEME() const { return CHANGEME_; }
    void setCHANGEME(std::optional<std::string> value) { CHANGEME_ = std::move(value); }

    static std::shared_ptr<MobrelSampleModelObject> initFrom(const MobrelJSONReader::Value& decoder);
    void encode(MobrelJSONWriter& to) const override;

private:
    std::optional<std::string> CHANGEME_;
};

}  // namespace mobrel
