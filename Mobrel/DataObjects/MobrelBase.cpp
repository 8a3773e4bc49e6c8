/*
 * Reads and writes the members that resource records have in common. A derived reader calls the
 * base decoding on its own container, so failures in its own members and in the base members
 * gather in one place and one later check covers both.
 */
#include "Mobrel/DataObjects/MobrelBase.h"

#include "Mobrel/DataObjects/MobrelLogin.h"

namespace mobrel {

void MobrelBase::setCreator(std::shared_ptr<MobrelLogin> creator) { creator_ = std::move(creator); }
void MobrelBase::setModifier(std::shared_ptr<MobrelLogin> modifier) { modifier_ = std::move(modifier); }

std::shared_ptr<MobrelBase> MobrelBase::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelBase");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelBase>();
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

// Returns nothing: a missing "creator" shows only in the container, so the caller must test
// `failed()` after this call and before handing the record out.
void MobrelBase::decodeBaseFields(const MobrelJSONReader::Object& container) {
    id_ = container.textIfPresent("id");
    created_ = container.dateIfPresent("created");
    modified_ = container.dateIfPresent("modified");
    creator_ = container.reference<MobrelLogin>("creator");
    modifier_ = container.reference<MobrelLogin>("modifier");
}

void MobrelBase::encode(MobrelJSONWriter& to) const {
    to.textIfPresent("id", id_);
    to.dateIfPresent("created", created_);
    to.dateIfPresent("modified", modified_);
    to.recordIfPresent("creator", creator_);
    to.recordIfPresent("modifier", modifier_);
}

}  // namespace mobrel
