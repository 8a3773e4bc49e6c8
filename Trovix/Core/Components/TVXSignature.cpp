/*
 * Makes the drawing path on first read, so callers can extend it unchecked.
 */
#include "Trovix/Core/Components/TVXSignature.h"

namespace trovix {

const std::shared_ptr<platform::BezierPath>& TVXSignature::signaturePath() const {
    if (!signaturePath_) signaturePath_ = platform::BezierPath::bezierPath();
    return signaturePath_;
}

}  // namespace trovix
