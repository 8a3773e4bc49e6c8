/*
 * Holds one process-wide scale in an atomic, so reads and writes may come from different threads.
 */
#include "Platform/Graphics/Screen.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace platform {

namespace {
std::atomic<double>& scaleSetting() {
    static std::atomic<double> scale{1.0};
    return scale;
}
}  // namespace

double Screen::mainScreenScale() { return scaleSetting().load(); }

void Screen::setMainScreenScale(double scale) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(scale > 0.0) || !std::isfinite(scale)) throw std::invalid_argument("screen scale must be a positive number");
    scaleSetting().store(scale);
}

}  // namespace platform
