/*
 * Paints a path's fill first and its stroke over it, skipping unset or fully transparent colours.
 */
#include "Platform/Graphics/ShapeLayer.h"

namespace platform {

void ShapeLayer::drawContents(GraphicsContext& context) {
    if (!path_) return;
    if (fillColor_ && fillColor_->alpha() > 0.0) context.fillPath(*path_, *fillColor_);
    if (strokeColor_ && strokeColor_->alpha() > 0.0) {
        // The copy leaves the stored path's line width alone.
        BezierPath stroked = *path_;
        stroked.setLineWidth(lineWidth_);
        context.strokePath(stroked, *strokeColor_);
    }
}

}  // namespace platform
