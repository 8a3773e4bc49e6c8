/*
 * Reads the two page numbers of an answer into a shared record.
 */
#include "Mobrel/DataObjects/MobrelResponseDetailsPage.h"

namespace mobrel {

std::shared_ptr<MobrelResponseDetailsPage> MobrelResponseDetailsPage::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelResponseDetailsPage");
    if (!container) return nullptr;
    auto page = std::make_shared<MobrelResponseDetailsPage>();
    page->current_ = container->integerIfPresent("current");
    page->last_ = container->integerIfPresent("last");
    // An absent number is no failure, so {} gives a page with both numbers empty; a value of
    // another kind gives null.
    if (container->failed()) return nullptr;
    return page;
}

}  // namespace mobrel
