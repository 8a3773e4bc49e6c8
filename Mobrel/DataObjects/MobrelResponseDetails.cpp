/*
 * Reads the details of an answer into a shared record, forgiving a bad page but not a bad request
 * id.
 */
#include "Mobrel/DataObjects/MobrelResponseDetails.h"

namespace mobrel {

std::shared_ptr<MobrelResponseDetails> MobrelResponseDetails::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelResponseDetails");
    if (!container) return nullptr;
    auto details = std::make_shared<MobrelResponseDetails>();
    const auto page = (*container)["page"];
    // `attempt` confines a failed read to this member, so `page_` stays null and the `failed()`
    // check below does not see it.
    details->page_ = page.attempt([&] { return container->recordIfPresent<MobrelResponseDetailsPage>("page"); });
    details->requestID_ = container->textIfPresent("requestID");
    if (container->failed()) return nullptr;
    return details;
}

}  // namespace mobrel
