// A layer that draws a path: filled in its fill colour (opaque black for a
// new layer; none when unset) and stroked in its stroke colour (none for a
// new layer) with its own line width (1.0), under its sublayers and border.
// The layer keeps its own copy of the path given to it.
//
// Main thread only, like every layer.
#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Layer.h"

#include <optional>

namespace platform {

class ShapeLayer : public Layer {
public:
    ShapeLayer() = default;

    const std::shared_ptr<BezierPath>& path() const { return path_; }
    void setPath(const std::shared_ptr<BezierPath>& path) { path_ = path ? path->copy() : nullptr; }
    const std::optional<Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<Color> color) { fillColor_ = color; }
    const std::optional<Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<Color> color) { strokeColor_ = color; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }

protected:
    void drawContents(GraphicsContext& context) override;

private:
    std::shared_ptr<BezierPath> path_;
    std::optional<Color> fillColor_ = Color::blackColor();
    std::optional<Color> strokeColor_;
    double lineWidth_ = 1.0;
};

}  // namespace platform
