/*
 * Shows the least a resource type has to define: an id constructor, a path, a reader that fills
 * the base members and a writer.
 */
#include "Mobrel/DataObjects/MobrelSampleModelObject.h"

namespace mobrel {

MobrelSampleModelObject::MobrelSampleModelObject(std::string id) { setId(std::move(id)); }

const std::string& MobrelSampleModelObject::methodPath() const {
    static const std::string path(kMethodPath);
    return path;
}

std::shared_ptr<MobrelSampleModelObject> MobrelSampleModelObject::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelSampleModelObject");
    if (!container) return nullptr;
    auto record = std::make_shared<MobrelSampleModelObject>();
    record->decodeBaseFields(*container);
    if (container->failed()) return nullptr;
    return record;
}

// The writer is not touched, so a `CHANGEME` or an id that was set does not reach the output.
void MobrelSampleModelObject::encode(MobrelJSONWriter&) const {}

}  // namespace mobrel
