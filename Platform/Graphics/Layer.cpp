/*
 * Keeps a tree of layers and paints it depth first. Marking a layer only sets a flag; the next
 * render pass runs the draw hook into a bitmap, caches it and paints from the cache. Parent links
 * are raw pointers, so every change to a sublayer list must update them too.
 */
#include "Platform/Graphics/Layer.h"

#include "Platform/Graphics/ImageContext.h"
#include "Platform/Graphics/Screen.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

Layer::~Layer() {
    for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
}

void Layer::setFrame(const Rect& frame) {
    // A move alone keeps the cached bitmap, since contents are drawn relative to the bounds.
    if (frame.size != frame_.size) needsDisplay_ = true;
    frame_ = frame;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    if (!layer) throw std::invalid_argument("addSublayer: null layer");
    for (const Layer* l = this; l; l = l->superlayer_) {
        if (l == layer.get()) throw std::invalid_argument("addSublayer: a layer cannot contain itself");
    }
    // The shared pointer parameter keeps the layer alive while its old parent lets go. Adding an
    // existing sublayer again moves it to the top.
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.push_back(std::move(layer));
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    superlayer_ = nullptr;
    auto& list = parent->sublayers_;
    // Erasing may drop the last reference to this layer: touch nothing after.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }),
               list.end());
}

void Layer::setDrawHook(DrawHook hook) {
    drawHook_ = std::move(hook);
    if (drawHook_) {
        needsDisplay_ = true;
    } else {
        contents_.reset();
        needsDisplay_ = false;
    }
}

void Layer::display() {
    // Cleared before the hook runs; clearing it afterwards would lose a mark the hook makes.
    needsDisplay_ = false;
    if (!drawHook_) return;
    ImageContext bitmap(frame_.size, false, Screen::mainScreenScale());
    const Rect rect = bounds();
    // The hook may mark the layer again (a view that wants another drawing).
    drawHook_(bitmap.context(), rect);
    contents_ = bitmap.makeImage();
}

void Layer::drawContents(GraphicsContext& context) {
    if (contents_) context.drawImage(*contents_, bounds());
}

void Layer::renderInContext(GraphicsContext& context) { renderTree(context); }

void Layer::renderTree(GraphicsContext& context) {
    displayIfNeeded();
    context.saveState();
    drawContents(context);
    // A copy: drawing a sublayer must not see the list change under it.
    const auto subs = sublayers_;
    for (const auto& sub : subs) {
        context.saveState();
        // Each sublayer paints from its own origin, and the restore stops this shift from adding
        // up across siblings.
        context.translateBy(sub->frame_.origin.x, sub->frame_.origin.y);
        sub->renderTree(context);
        context.restoreState();
    }
    if (borderWidth_ > 0.0) {
        // A stroke straddles its path, so the inset of half the width keeps it inside: width 4 on
        // 100 by 50 strokes a 96 by 46 rectangle at (2, 2).
        context.strokeRect(bounds().insetBy(borderWidth_ / 2, borderWidth_ / 2), borderColor_, borderWidth_);
    }
    context.restoreState();
}

}  // namespace platform
