// The main screen of the host: its scale (device pixels per point), which
// images made "at the screen's scale" use. There is no display on a headless
// host, so the scale is a process-wide setting: 1.0 until the host app (or a
// test) sets another. Thread-safe.
#pragma once

namespace platform {

class Screen {
public:
    static double mainScreenScale();
    // Throws std::invalid_argument for a scale that is not a positive number.
    static void setMainScreenScale(double scale);
};

}  // namespace platform
