// The signature capture view. The cardholder signs with one finger; every
// pan event the host app feeds the view's gesture recogniser records one
// touch step in the signature and extends its smoothed path (quadratic
// curves through the midpoints of successive touch points, with the touch
// points as controls), and the view strokes that path when it draws. It can
// also show a stored signature or, for one drawing, an image.
//
// Created by the host app (in code, or by its interface loader followed by
// awakeFromNib) and owned by it; owns its signature until the host app takes
// it for the transaction. Main thread only, like every view.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/PanGestureRecognizer.h"
#include "Platform/Graphics/View.h"
#include "Trovix/Core/Components/TVXSignature.h"

#include <memory>
#include <optional>

namespace trovix {

class TVXSignatureView : public platform::View {
public:
    // Both constructors end in the common set-up (see awakeFromNib).
    TVXSignatureView() : TVXSignatureView(platform::Rect()) {}
    explicit TVXSignatureView(const platform::Rect& frame);

    // The common set-up, for a view an interface loader made: no signature,
    // line width 4.0 on the signature path, the layer's border 2.0 wide in
    // `borderColor`, and a one-finger pan recogniser whose events go to pan.
    // Running it again re-applies these but adds no second recogniser.
    void awakeFromNib();

    // Records one touch step from the recogniser's state and location.
    void pan(platform::PanGestureRecognizer& recognizer);
    // Clears the signature: a new empty path (line width 4.0), no steps.
    void erase();
    // The view as it looks now.
    std::shared_ptr<platform::Image> signatureAsImage();
    // Shows the image in the next drawing only.
    void drawImage(std::shared_ptr<platform::Image> image);
    // Shows the given signature: it becomes the view's signature and a shape
    // layer with its path (clear fill, no stroke of its own) goes on top.
    void drawSignature(std::shared_ptr<TVXSignature> signature);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

    // Never nullptr: a new signature is made when none is set.
    const std::shared_ptr<TVXSignature>& signature();
    void setSignature(std::shared_ptr<TVXSignature> signature) { signature_ = std::move(signature); }
    bool hasSignature() const { return hasSignature_; }
    void setHasSignature(bool has) { hasSignature_ = has; }
    // Dark grey until one is set (setting nothing brings the default back).
    platform::Color strokeColor() const { return strokeColor_.value_or(platform::Color::darkGrayColor()); }
    void setStrokeColor(std::optional<platform::Color> color) { strokeColor_ = color; }
    // Light grey until one is set; setting one also recolours the border.
    platform::Color borderColor() const { return borderColor_.value_or(platform::Color::lightGrayColor()); }
    void setBorderColor(std::optional<platform::Color> color);
    platform::Point previousPoint() const { return previousPoint_; }
    void setPreviousPoint(platform::Point point) { previousPoint_ = point; }
    const std::shared_ptr<platform::Image>& imageToDraw() const { return imageToDraw_; }
    void setImageToDraw(std::shared_ptr<platform::Image> image) { imageToDraw_ = std::move(image); }
    bool isDrawingImage() const { return isDrawingImage_; }
    void setIsDrawingImage(bool drawing) { isDrawingImage_ = drawing; }

private:
    std::shared_ptr<TVXSignature> signature_;
    bool hasSignature_ = false;
    std::optional<platform::Color> strokeColor_;
    std::optional<platform::Color> borderColor_;
    platform::Point previousPoint_;
    std::shared_ptr<platform::Image> imageToDraw_;
    bool isDrawingImage_ = false;
    std::shared_ptr<platform::PanGestureRecognizer> panRecognizer_;
};

}  // namespace trovix
