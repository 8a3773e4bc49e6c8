// A layer of the graphics layer: a rectangle that shows contents drawn by
// its owner (through a draw hook, cached as a bitmap until marked for
// redrawing), its sublayers on top of them and a border on top of all.
// Every view has one; shape layers (ShapeLayer) draw a path instead.
//
// Layers form a tree: a layer owns its sublayers, a sublayer knows its
// superlayer without owning it. Main thread only, like views; not locked.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Records/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Layer : public Object {
public:
    Layer() = default;
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Position in the superlayer's coordinates and size; changing the size
    // marks the layer for redrawing.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(Point(), frame_.size); }

    // Border drawn inside the bounds, above contents and sublayers; opaque
    // black and 0 wide (no border) for a new layer.
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color) { borderColor_ = color; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    // Adds the layer on top of the others, taking it from its former
    // superlayer. Throws std::invalid_argument for a null layer, this layer
    // or one of its superlayers.
    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();
    Layer* superlayer() const { return superlayer_; }

    // The owner's drawing of the contents, in the layer's coordinates, given
    // the rectangle to draw (the bounds). Setting one marks the layer for
    // redrawing; an empty hook leaves the layer without contents.
    using DrawHook = std::function<void(GraphicsContext&, const Rect&)>;
    void setDrawHook(DrawHook hook);

    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    // Redraws the contents through the draw hook, at the main screen's scale.
    void display();
    void displayIfNeeded() {
        if (needsDisplay_) display();
    }
    // The last drawing of the draw hook, or nullptr.
    const std::shared_ptr<Image>& contents() const { return contents_; }

    // Renders the layer into a context whose origin is the layer's top-left
    // corner: redraws the contents when marked, then draws the contents, the
    // sublayers (each at its frame) and the border.
    void renderInContext(GraphicsContext& context);

protected:
    // Draws what the layer shows under its sublayers: the cached contents.
    virtual void drawContents(GraphicsContext& context);

private:
    void renderTree(GraphicsContext& context);

    Rect frame_;
    Color borderColor_ = Color::blackColor();
    double borderWidth_ = 0.0;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    DrawHook drawHook_;
    bool needsDisplay_ = false;
    std::shared_ptr<Image> contents_;
};

}  // namespace platform
