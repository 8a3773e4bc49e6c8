// One touch step of a captured signature, as the signature view records it:
// where a stroke began (`start`), a point the finger moved through (`move`)
// or where the stroke ended (`end`). The view sets at most one of the three;
// a step recorded for any other gesture event has none. Points are in the
// signature view's coordinates.
//
// Owned by the signature's step list; main thread, like the view.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/Records/Value.h"

#include <optional>

namespace trovix {

class TVXDrawPath : public platform::Object {
public:
    const std::optional<platform::Point>& start() const { return start_; }
    void setStart(std::optional<platform::Point> point) { start_ = point; }
    const std::optional<platform::Point>& move() const { return move_; }
    void setMove(std::optional<platform::Point> point) { move_ = point; }
    const std::optional<platform::Point>& end() const { return end_; }
    void setEnd(std::optional<platform::Point> point) { end_ = point; }

private:
    std::optional<platform::Point> start_;
    std::optional<platform::Point> move_;
    std::optional<platform::Point> end_;
};

}  // namespace trovix
