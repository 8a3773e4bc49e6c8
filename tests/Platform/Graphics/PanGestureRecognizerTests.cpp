/*
 * Feeds hand-made touch events to a pan recogniser and checks what handleTouchEvent returns, which
 * state is left and what the callback reads back. The table test sends a whole sequence through
 * one recogniser per row, so each event is judged against the state left by those before it. The
 * other tests cover location conversion and the link to the view, without which no event is
 * delivered.
 */
#include "Platform/Graphics/PanGestureRecognizer.h"
#include "Platform/Graphics/View.h"

#include <gtest/gtest.h>

using namespace platform;
using S = GestureRecognizerState;

namespace {
// The first two fields go in, the last two are expected back. A refused event can still move the
// state: Began with 2 touches returns false yet leaves Failed.
struct Fed {
    S state;
    unsigned touches;
    bool delivered;
    S stateAfter;
};
}  // namespace

// Events count only in a started gesture with a touch count in range.
TEST(PanGestureRecognizer, HandleTouchEvent_Sequences_DeliversOnlyValidEvents) {
    struct Case {
        const char* name;
        std::vector<Fed> events;
    };
    // An extra finger at Began fails the gesture, but during a stroke that Changed is dropped and
    // the state stays Began.
    const Case cases[] = {
        {"stroke", {{S::Began, 1, true, S::Began}, {S::Changed, 1, true, S::Changed}, {S::Ended, 1, true, S::Ended}}},
        {"cancelled", {{S::Began, 1, true, S::Began}, {S::Cancelled, 1, true, S::Cancelled}}},
        {"no began", {{S::Changed, 1, false, S::Possible}, {S::Ended, 1, false, S::Possible}}},
        {"two fingers", {{S::Began, 2, false, S::Failed}, {S::Changed, 2, false, S::Failed}}},
        {"no fingers", {{S::Began, 0, false, S::Failed}}},
        {"second finger mid-stroke", {{S::Began, 1, true, S::Began}, {S::Changed, 2, false, S::Began}}},
        {"began twice", {{S::Began, 1, true, S::Began}, {S::Began, 1, false, S::Began}}},
        {"failed mid-stroke", {{S::Began, 1, true, S::Began}, {S::Failed, 1, false, S::Began}}},
        {"after end", {{S::Began, 1, true, S::Began}, {S::Ended, 1, true, S::Ended}, {S::Changed, 1, false, S::Ended},
                       {S::Began, 1, true, S::Began}}},
        {"failed then possible", {{S::Failed, 1, false, S::Failed}, {S::Possible, 1, false, S::Possible}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View view(Rect(0, 0, 100, 100));
        std::vector<S> seen;
        // Reading the state inside the callback proves it is updated before the callback runs.
        auto pan = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& r) { seen.push_back(r.state()); });
        pan->setMaximumNumberOfTouches(1);
        view.addGestureRecognizer(pan);
        std::vector<S> expectedSeen;
        for (const Fed& f : c.events) {
            EXPECT_EQ(pan->handleTouchEvent(f.state, {1, 1}, f.touches), f.delivered);
            EXPECT_EQ(pan->state(), f.stateAfter);
            // Only delivered steps are expected, so a missing, repeated or unwanted callback
            // breaks the final comparison.
            if (f.delivered) expectedSeen.push_back(f.state);
        }
        EXPECT_EQ(seen, expectedSeen);
    }
}

// Locations are given in the view's coordinates and convert between siblings.
TEST(PanGestureRecognizer, LocationInView_OtherView_ConvertedByFrames) {
    View view(Rect(10, 20, 100, 100));
    View other(Rect(5, 5, 10, 10));
    Point seen;
    auto pan = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& r) { seen = r.locationInView(&view); });
    view.addGestureRecognizer(pan);
    ASSERT_TRUE(pan->handleTouchEvent(S::Began, {3, 4}));
    EXPECT_EQ(seen, Point(3, 4));
    // Null adds the view's frame origin: (3, 4) + (10, 20) = (13, 24).
    EXPECT_EQ(pan->locationInView(nullptr), Point(13, 24));
    // Subtracting the other view's origin (5, 5) from that gives (8, 19).
    EXPECT_EQ(pan->locationInView(&other), Point(8, 19));
}

// A recogniser off any view, or whose view is gone, calls nobody.
TEST(PanGestureRecognizer, HandleTouchEvent_NoView_NotDelivered) {
    int calls = 0;
    auto pan = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer&) { ++calls; });
    EXPECT_FALSE(pan->handleTouchEvent(S::Began, {0, 0}));
    {
        View view;
        view.addGestureRecognizer(pan);
        EXPECT_EQ(pan->view(), &view);
        View second;
        second.addGestureRecognizer(pan);  // moves over
        EXPECT_TRUE(view.gestureRecognizers().empty());
        EXPECT_EQ(pan->view(), &second);
    }
    // The shared pointer outlives both views, so the recogniser must not keep a dangling view
    // pointer.
    EXPECT_EQ(pan->view(), nullptr);
    EXPECT_FALSE(pan->handleTouchEvent(S::Began, {0, 0}));
    EXPECT_EQ(calls, 0);
}
