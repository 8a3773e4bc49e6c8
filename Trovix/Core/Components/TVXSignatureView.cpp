/*
 * Turns one-finger pan events into two records of the same stroke, a list of touch steps and a
 * smoothed path, and draws that path. Panning, erasing and the two show methods change the state
 * and then mark the view for redrawing; drawRect reads the state later. The previous touch point
 * carries over from one pan event to the next, so events must arrive in order.
 */
#include "Trovix/Core/Components/TVXSignatureView.h"

#include "Platform/Graphics/ShapeLayer.h"
#include "Trovix/Core/Components/TVXViewExtension.h"

namespace trovix {

using platform::GestureRecognizerState;
using platform::Point;

namespace {
constexpr double kStrokeLineWidth = 4.0;
constexpr double kBorderWidth = 2.0;
}  // namespace

TVXSignatureView::TVXSignatureView(const platform::Rect& frame) : View(frame) { awakeFromNib(); }

void TVXSignatureView::awakeFromNib() {
    hasSignature_ = false;
    // Reading the signature here also creates it and its path; a signature set later brings its
    // own line width.
    signature()->signaturePath()->setLineWidth(kStrokeLineWidth);
    layer()->setBorderWidth(kBorderWidth);
    layer()->setBorderColor(borderColor());
    if (!panRecognizer_) {
        // The view owns the recogniser; a recogniser the view has left
        // delivers nothing, so `this` is alive whenever the target runs.
        panRecognizer_ = std::make_shared<platform::PanGestureRecognizer>(
            [this](platform::PanGestureRecognizer& recognizer) { pan(recognizer); });
        panRecognizer_->setMinimumNumberOfTouches(1);
        panRecognizer_->setMaximumNumberOfTouches(1);
        addGestureRecognizer(panRecognizer_);
    }
}

const std::shared_ptr<TVXSignature>& TVXSignatureView::signature() {
    if (!signature_) signature_ = std::make_shared<TVXSignature>();
    return signature_;
}

void TVXSignatureView::setBorderColor(std::optional<platform::Color> color) {
    borderColor_ = color;
    layer()->setBorderColor(borderColor());
}

void TVXSignatureView::pan(platform::PanGestureRecognizer& recognizer) {
    hasSignature_ = true;
    auto step = std::make_shared<TVXDrawPath>();
    const Point location = recognizer.locationInView(this);
    // The midpoint ends the curve and the previous touch is its control: from (10, 10) to (20, 30)
    // the curve ends at (15, 20). Neighbouring curves meet at midpoints, which keeps the joins
    // smooth.
    const Point mid((previousPoint_.x + location.x) / 2, (previousPoint_.y + location.y) / 2);
    const auto& path = signature()->signaturePath();
    switch (recognizer.state()) {
        case GestureRecognizerState::Began:
            step->setStart(location);
            path->moveToPoint(location);
            break;
        case GestureRecognizerState::Changed:
            step->setMove(location);
            path->addQuadCurveToPoint(mid, previousPoint_);
            break;
        case GestureRecognizerState::Ended:
            step->setEnd(location);
            path->addQuadCurveToPoint(mid, previousPoint_);
            break;
        default:
            break;
    }
    // Must follow the switch, since the curves still need the old point; after a begin it holds
    // the stroke's start.
    previousPoint_ = location;
    signature()->signaturePointsArray().push_back(std::move(step));
    setNeedsDisplay();
}

void TVXSignatureView::erase() {
    hasSignature_ = false;
    // A new path starts at width 1.0, so the width is set again. The signature object itself
    // stays, and whoever shares it sees its steps cleared too.
    auto path = platform::BezierPath::bezierPath();
    path->setLineWidth(kStrokeLineWidth);
    signature()->setSignaturePath(std::move(path));
    signature()->signaturePointsArray().clear();
    setNeedsDisplay();
}

std::shared_ptr<platform::Image> TVXSignatureView::signatureAsImage() { return TVXViewExtension::snapshot(*this); }

void TVXSignatureView::drawImage(std::shared_ptr<platform::Image> image) {
    hasSignature_ = true;
    isDrawingImage_ = true;
    imageToDraw_ = std::move(image);
    setNeedsDisplay();
}

void TVXSignatureView::drawSignature(std::shared_ptr<TVXSignature> signature) {
    hasSignature_ = true;
    auto shape = std::make_shared<platform::ShapeLayer>();
    if (signature) shape->setPath(signature->signaturePath());
    shape->setFillColor(platform::Color::clearColor());
    shape->setStrokeColor(std::nullopt);
    // Moved only after the shape has taken the path. With nullptr, the next read of the signature
    // makes an empty one.
    signature_ = std::move(signature);
    layer()->addSublayer(std::move(shape));
    // The view strokes the new signature's path in its next drawing.
    setNeedsDisplay();
}

void TVXSignatureView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    if (isDrawingImage_) {
        if (imageToDraw_) context.drawImage(*imageToDraw_, rect);
        // Cleared after one drawing, so the next one strokes the signature again; the image itself
        // stays held.
        isDrawingImage_ = false;
    } else {
        context.strokePath(*signature()->signaturePath(), strokeColor());
    }
}

}  // namespace trovix
