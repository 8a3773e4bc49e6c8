// The details of a platform answer: {"requestID": text, "page": {...},
// "totals": any}. "totals" is never read. "page" is read leniently: when it
// cannot be read (no object, a member of another kind) `page` stays absent
// and the answer is read on. Shared by whoever keeps the answer; main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelResponseDetailsPage.h"
#include "Mobrel/Utility/MobrelJSONReader.h"

#include <memory>
#include <optional>
#include <string>

namespace mobrel {

class MobrelResponseDetails {
public:
    MobrelResponseDetails() = default;

    const std::optional<std::string>& requestID() const { return requestID_; }
    void setRequestID(std::optional<std::string> requestID) { requestID_ = std::move(requestID); }
    const std::shared_ptr<MobrelResponseDetailsPage>& page() const { return page_; }
    void setPage(std::shared_ptr<MobrelResponseDetailsPage> page) { page_ = std::move(page); }

    // Reads "page" (leniently), then "requestID".
    static std::shared_ptr<MobrelResponseDetails> initFrom(const MobrelJSONReader::Value& decoder);

private:
    std::optional<std::string> requestID_;
    std::shared_ptr<MobrelResponseDetailsPage> page_;
};

}  // namespace mobrel
