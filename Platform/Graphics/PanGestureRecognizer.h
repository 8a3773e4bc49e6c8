// A pan (drag) gesture recogniser. There is no touch screen on a headless
// host: the host app (or a test) feeds it touch events, each a gesture state
// with a location in the attached view's coordinates and a touch count, and
// it calls its targets at once, on the calling thread (the main thread, where
// every view lives).
//
// Feeding rules: a gesture starts with Began (from any state but Began or
// Changed) and its touch count must lie within the minimum and maximum
// number of touches, or the recogniser fails and calls nobody; Changed,
// Ended and Cancelled count only inside a started gesture and with a touch
// count in range; Failed and Possible outside a gesture just set the state.
// Events that do not count are ignored and reported as not delivered. A
// recogniser that is not attached to a view delivers nothing.
//
// Owned by the view it is attached to (and by whoever else holds it); knows
// that view without owning it. Main thread only; not locked.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/Records/Object.h"

#include <functional>
#include <limits>
#include <vector>

namespace platform {

class View;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };

class PanGestureRecognizer : public Object {
public:
    using Action = std::function<void(PanGestureRecognizer&)>;

    PanGestureRecognizer() = default;
    explicit PanGestureRecognizer(Action action) { addTarget(std::move(action)); }
    ~PanGestureRecognizer() override;
    PanGestureRecognizer(const PanGestureRecognizer&) = delete;
    PanGestureRecognizer& operator=(const PanGestureRecognizer&) = delete;

    // Targets are called in the order they were added.
    void addTarget(Action action);

    unsigned minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(unsigned n) { minimumTouches_ = n; }
    unsigned maximumNumberOfTouches() const { return maximumTouches_; }
    void setMaximumNumberOfTouches(unsigned n) { maximumTouches_ = n; }

    GestureRecognizerState state() const { return state_; }
    unsigned numberOfTouches() const { return touches_; }
    // The view the recogniser is attached to, or nullptr.
    View* view() const { return view_; }
    // The last location fed, in the given view's coordinates (views are taken
    // as siblings in one window); nullptr asks for window coordinates.
    Point locationInView(const View* view) const;

    // Feeds one touch event; true when the targets were called.
    bool handleTouchEvent(GestureRecognizerState state, Point location, unsigned numberOfTouches = 1);

private:
    friend class View;
    bool inGesture() const {
        return state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed;
    }

    std::vector<Action> targets_;
    unsigned minimumTouches_ = 1;
    unsigned maximumTouches_ = std::numeric_limits<unsigned>::max();
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    Point location_;
    unsigned touches_ = 0;
    View* view_ = nullptr;
};

}  // namespace platform
