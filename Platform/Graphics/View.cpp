/*
 * Connects a view to its layer: the layer's draw hook calls drawRect, and a snapshot renders the
 * layer tree into a fresh bitmap. Views and recognisers point at each other, so attaching,
 * detaching and destruction update both sides.
 */
#include "Platform/Graphics/View.h"

#include "Platform/Graphics/ImageContext.h"

#include <algorithm>

namespace platform {

// Installing the hook only marks the layer. The first drawRect therefore comes after construction,
// when a subclass override can be reached.
View::View(const Rect& frame) : layer_(std::make_shared<Layer>()) {
    layer_->setFrame(frame);
    // The layer may outlive the view (anyone can hold it): the destructor
    // takes the hook away before `this` goes.
    layer_->setDrawHook([this](GraphicsContext& context, const Rect& rect) { drawRect(context, rect); });
}

View::~View() {
    layer_->setDrawHook(nullptr);
    // Recognisers may be held elsewhere and outlive the view, so their raw back pointers are
    // cleared.
    for (auto& r : recognizers_) r->view_ = nullptr;
}

void View::drawRect(GraphicsContext&, const Rect&) {}

void View::addGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer) {
    if (!recognizer || recognizer->view_ == this) return;
    if (recognizer->view_) recognizer->view_->removeGestureRecognizer(recognizer);
    recognizer->view_ = this;
    recognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<PanGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

std::shared_ptr<Image> View::snapshotImage(double scale, bool opaque) {
    ImageContext bitmap(bounds().size, opaque, scale);
    layer_->renderInContext(bitmap.context());
    return bitmap.makeImage();
}

void View::setAssociatedValue(const std::string& key, Value value) {
    // Null is not stored: setting it removes the key.
    if (value.isNull()) associated_.remove(key);
    else associated_.set(key, std::move(value));
}

}  // namespace platform
