/*
 * Runs a small state machine over fed touch events and calls the targets for each accepted one.
 * State, location and touch count change together before the targets run, so a target reads the
 * current event from the recogniser it receives.
 */
#include "Platform/Graphics/PanGestureRecognizer.h"

#include "Platform/Graphics/View.h"

namespace platform {

PanGestureRecognizer::~PanGestureRecognizer() = default;

void PanGestureRecognizer::addTarget(Action action) {
    if (action) targets_.push_back(std::move(action));
}

Point PanGestureRecognizer::locationInView(const View* view) const {
    Point p = location_;
    // Goes through window coordinates: location (5, 5) in a view at (10, 20) is (15, 25), which a
    // view at (100, 0) sees as (-85, 25).
    if (view_) {
        p.x += view_->frame().origin.x;
        p.y += view_->frame().origin.y;
    }
    if (view) {
        p.x -= view->frame().origin.x;
        p.y -= view->frame().origin.y;
    }
    return p;
}

bool PanGestureRecognizer::handleTouchEvent(GestureRecognizerState state, Point location, unsigned numberOfTouches) {
    if (!view_) return false;
    const bool touchesInRange = numberOfTouches >= minimumTouches_ && numberOfTouches <= maximumTouches_;
    switch (state) {
        case GestureRecognizerState::Began:
            if (inGesture()) return false;
            if (!touchesInRange) {
                // Later Changed events are then dropped too, until a Began with an accepted count.
                state_ = GestureRecognizerState::Failed;
                return false;
            }
            break;
        case GestureRecognizerState::Changed:
        case GestureRecognizerState::Ended:
        case GestureRecognizerState::Cancelled:
            if (!inGesture() || !touchesInRange) return false;
            break;
        case GestureRecognizerState::Failed:
        case GestureRecognizerState::Possible:
            if (!inGesture()) state_ = state;
            return false;
    }
    state_ = state;
    location_ = location;
    touches_ = numberOfTouches;
    // A copy: a target may add targets while it runs.
    const auto targets = targets_;
    for (const auto& target : targets) target(*this);
    return true;
}

}  // namespace platform
