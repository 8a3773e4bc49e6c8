// The base of every platform resource record: the five members the platform
// gives every resource, "id", "created", "modified", "creator" and
// "modifier" (who created the resource and who changed it last, both logins).
//
// Reading (`decodeBaseFields`, called by each resource's reader on its own
// object after its own members): "id" an optional text; "created" and
// "modified" optional dates (any of the four date forms); "creator" and
// "modifier" required references to logins: an expanded login object, or the
// login's id as text. A missing or null "creator" or "modifier", or one that
// reads neither way, fails the record.
//
// Writing: no resource writes the base members (a record's identity travels
// in the URL). The base's own writer, which no resource uses, writes "id",
// "created" and "modified" when present and "creator" and "modifier" as
// whole logins.
//
// Records are shared objects: the caller, a completion and another record
// that refers to one may hold it at once. Main thread.
#pragma once

#include "Mobrel/Utility/MobrelJSONReader.h"
#include "Mobrel/Utility/MobrelJSONWriter.h"

#include "Platform/Text/Date.h"

#include <memory>
#include <optional>
#include <string>

namespace mobrel {

class MobrelLogin;

class MobrelBase {
public:
    MobrelBase() = default;
    virtual ~MobrelBase() = default;

    const std::optional<std::string>& id() const { return id_; }
    void setId(std::optional<std::string> id) { id_ = std::move(id); }
    const std::optional<platform::Date>& created() const { return created_; }
    void setCreated(std::optional<platform::Date> created) { created_ = created; }
    const std::optional<platform::Date>& modified() const { return modified_; }
    void setModified(std::optional<platform::Date> modified) { modified_ = modified; }
    const std::shared_ptr<MobrelLogin>& creator() const { return creator_; }
    void setCreator(std::shared_ptr<MobrelLogin> creator);
    const std::shared_ptr<MobrelLogin>& modifier() const { return modifier_; }
    void setModifier(std::shared_ptr<MobrelLogin> modifier);

    // A base record read from a JSON object (base members only); null when
    // it does not read (the reader keeps the failure).
    static std::shared_ptr<MobrelBase> initFrom(const MobrelJSONReader::Value& decoder);

    // The record's members into the object being written. Each resource
    // writes its own members and none of these.
    virtual void encode(MobrelJSONWriter& to) const;

protected:
    // Reads the five base members from the record's own object.
    void decodeBaseFields(const MobrelJSONReader::Object& container);

private:
    std::optional<std::string> id_;
    std::optional<platform::Date> created_;
    std::optional<platform::Date> modified_;
    std::shared_ptr<MobrelLogin> creator_;
    std::shared_ptr<MobrelLogin> modifier_;
};

}  // namespace mobrel
