// What the host app implements to hear the outcome of a reader sale: one of
// the two is called once per submission, on the main thread.
#pragma once

#include "Mobrel/PublicInterface/CoreStatus.h"
#include "Mobrel/PublicInterface/MobrelTransResponse.h"

#include <memory>
#include <string>
#include <vector>

namespace mobrel {

class MobrelRDRTransMgrDelegate {
public:
    virtual ~MobrelRDRTransMgrDelegate() = default;

    // The sale was created; status `transactionSuccessful`.
    virtual void didCompleteRDRTransaction(std::shared_ptr<MobrelTransResponse> response, CoreStatus status) = 0;
    // It was not; the error texts, status `transactionFailed`.
    virtual void didFailRDRTransaction(std::vector<std::string> errors, CoreStatus status) = 0;
};

}  // namespace mobrel
