// A headless view: a rectangle (its frame, in the coordinates of the window
// or superview the host app shows it in) backed by a layer. Subclasses draw
// in drawRect; the drawing is cached in the layer until setNeedsDisplay marks
// the view again, and the host app's display pass (displayIfNeeded) or a
// snapshot redraws it. Gesture recognisers attached to a view deliver the
// touch events the host app feeds them. Any value can be attached to a view
// under a key (associated values), kept as long as the view lives.
//
// Owned by the host app. Main thread only; not locked.
#pragma once

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/Layer.h"
#include "Platform/Graphics/PanGestureRecognizer.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class View : public Object {
public:
    View() : View(Rect()) {}
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect frame() const { return layer_->frame(); }
    void setFrame(const Rect& frame) { layer_->setFrame(frame); }
    Rect bounds() const { return layer_->bounds(); }
    const std::shared_ptr<Layer>& layer() const { return layer_; }

    void setNeedsDisplay() { layer_->setNeedsDisplay(); }
    bool needsDisplay() const { return layer_->needsDisplay(); }
    // Runs drawRect when the view is marked for redrawing.
    void displayIfNeeded() { layer_->displayIfNeeded(); }

    // Draws the view's own contents into `context` (the view's coordinates);
    // `rect` is the area to draw, the bounds. The base draws nothing.
    virtual void drawRect(GraphicsContext& context, const Rect& rect);

    // Attaches the recogniser (taking it from another view it was on).
    void addGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<PanGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // An image of the layer as it looks now (redrawn first when marked), at
    // the bounds' size and the given scale (0 or less: the main screen's).
    std::shared_ptr<Image> snapshotImage(double scale, bool opaque);

    // Values attached to this view under a key; nullptr when none is.
    const Value* associatedValue(const std::string& key) const { return associated_.get(key); }
    void setAssociatedValue(const std::string& key, Value value);

private:
    std::shared_ptr<Layer> layer_;
    std::vector<std::shared_ptr<PanGestureRecognizer>> recognizers_;
    Dictionary associated_;
};

}  // namespace platform
