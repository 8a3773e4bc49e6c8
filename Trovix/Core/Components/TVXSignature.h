// A cardholder's captured signature: the touch steps in the order they were
// recorded (what the gateway edition sends) and the smoothed drawing path
// (what the signature view shows), plus two fields free for the host app.
// The step list and the path are made empty on first read when unset.
//
// Held by the signature view while it captures and by the card transaction
// it is handed to. Main thread, like the view; not locked.
#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Components/TVXDrawPath.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class TVXSignature : public platform::Object {
public:
    using Steps = std::vector<std::shared_ptr<TVXDrawPath>>;

    Steps& signaturePointsArray() { return signaturePointsArray_; }
    const Steps& signaturePointsArray() const { return signaturePointsArray_; }
    void setSignaturePointsArray(Steps steps) { signaturePointsArray_ = std::move(steps); }

    // Never nullptr: an empty path (line width 1.0) is made when none is set.
    const std::shared_ptr<platform::BezierPath>& signaturePath() const;
    void setSignaturePath(std::shared_ptr<platform::BezierPath> path) { signaturePath_ = std::move(path); }

    const std::optional<std::string>& details() const { return details_; }
    void setDetails(std::optional<std::string> details) { details_ = std::move(details); }
    const platform::Value& info() const { return info_; }
    void setInfo(platform::Value info) { info_ = std::move(info); }

private:
    Steps signaturePointsArray_;
    mutable std::shared_ptr<platform::BezierPath> signaturePath_;
    std::optional<std::string> details_;
    platform::Value info_;
};

}  // namespace trovix
