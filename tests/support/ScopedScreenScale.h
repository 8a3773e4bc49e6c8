// For a test that sets the main screen's scale: the scale it found is put
// back when the object goes, on a failed assertion too.
#pragma once

#include "Platform/Graphics/Screen.h"

namespace testsupport {

class ScopedScreenScale {
public:
    explicit ScopedScreenScale(double scale) { platform::Screen::setMainScreenScale(scale); }
    ScopedScreenScale(const ScopedScreenScale&) = delete;
    ScopedScreenScale& operator=(const ScopedScreenScale&) = delete;
    ~ScopedScreenScale() { platform::Screen::setMainScreenScale(saved_); }

private:
    const double saved_ = platform::Screen::mainScreenScale();
};

}  // namespace testsupport
