/*
 * Collects touch points into two parallel lists and turns them into the compact base 28 text.
 * startTouch, moveTouch and upTouch append to both lists under the property lock, so index i in
 * each belongs to the same point. signatureText and isReady both run encodeLocked, which shifts
 * the drawing to its smallest coordinates, scales it, clamps it and writes the digits through
 * base. Encoding leaves the points in place, so it can be repeated until clearSignature empties
 * them.
 */
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace trovix {

namespace {

// Two digits reach 28 * 28 - 1 = 783, so both limits fit: 240 is "8G" and 80 is "2O".
constexpr int kRadix = 28;
constexpr int kMaxX = 240;
constexpr int kMaxY = 80;

// Also false for fractions such as 0.5 or -0.5, which are therefore treated like the zeros of a
// pen-up.
bool hasIntegerPart(float v) { return std::trunc(v) != 0.0f; }

float largest(const std::vector<float>& values) {
    float max = -std::numeric_limits<float>::infinity();
    for (float v : values) {
        // A NaN fails this comparison and is passed over.
        if (v > max) max = v;
    }
    return max;
}

// One coordinate as the whole number the text carries: truncated toward
// zero and held to 0..limit (NaN as 0).
int encodedValue(float v, int limit) {
    // Written as a negation so that a NaN ends here too.
    if (!(v > 0.0f)) return 0;
    // Must come before the cast, because converting a float too large for int is undefined.
    if (v >= static_cast<float>(limit)) return limit;
    return static_cast<int>(v);
}

}  // namespace

void CoreSignature::startTouch(float x, float y) {
    std::lock_guard lock(propertyLock());
    painting_ = true;
    mX_ = x;
    mY_ = y;
    sigX_.push_back(x);
    sigY_.push_back(y);
}

void CoreSignature::moveTouch(float x, float y) {
    std::lock_guard lock(propertyLock());
    if (!painting_) return;
    mX_ = x;
    mY_ = y;
    sigX_.push_back(x);
    sigY_.push_back(y);
}

void CoreSignature::upTouch() {
    std::lock_guard lock(propertyLock());
    sigX_.push_back(0.0f);
    sigY_.push_back(0.0f);
    painting_ = false;
}

void CoreSignature::clearSignature() {
    std::lock_guard lock(propertyLock());
    sigX_.clear();
    sigY_.clear();
    mX_ = 0.0f;
    mY_ = 0.0f;
    // Emptied so that isReady answers false after a clear: with no points the encoder leaves this
    // text alone.
    signature_ = std::string();
}

void CoreSignature::signatureText() {
    std::lock_guard lock(propertyLock());
    encodeLocked();
}

// Encodes again on each call, so points added since the last encoding count. With no points, a
// text set earlier still makes it true.
bool CoreSignature::isReady() {
    std::lock_guard lock(propertyLock());
    encodeLocked();
    return signature_ && !signature_->empty();
}

bool CoreSignature::checkSignature() const {
    std::lock_guard lock(propertyLock());
    return !sigX_.empty() && !sigY_.empty();
}

// The caller must hold the property lock. Example: with x from 100 to 300 and y from 50 to 90, 300
// / 3 >= 90 gives the scale 240 / 300 = 0.8. The point (300, 90) becomes (160, 32) and is written
// as "5K14".
void CoreSignature::encodeLocked() {
    if (sigX_.empty() || sigY_.empty()) return;
    const float minX = findMinNoZero(sigX_);
    const float minY = findMinNoZero(sigY_);
    const float maxX = largest(sigX_);
    const float maxY = largest(sigY_);
    // A wide signature is scaled to the width, a tall one to the height; the
    // scale uses the raw maxima.
    const float scale = (maxX / 3.0f >= maxY) ? 240.0f / maxX : 80.0f / maxY;

    // The two lists have one entry per point; a caller that set them apart
    // gets the points both lists hold.
    const std::size_t count = std::min(sigX_.size(), sigY_.size());
    std::string text;
    text.reserve(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        float x = sigX_[i];
        float y = sigY_[i];
        // Pen-up zeros skip the shift and scale, so they stay "00" and keep marking the end of a
        // stroke.
        if (hasIntegerPart(x)) x = (x - minX) * scale;
        if (hasIntegerPart(y)) y = (y - minY) * scale;
        text += base(encodedValue(x, kMaxX));
        text += base(encodedValue(y, kMaxY));
    }
    signature_ = std::move(text);
}

bool CoreSignature::validatePoints(float x, float y) { return x >= 0.0f && y >= 0.0f; }

float CoreSignature::findMinNoZero(const std::vector<float>& values) {
    float min = 1000.0f;
    bool found = false;
    for (float v : values) {
        if (!hasIntegerPart(v) || std::isnan(v)) continue;
        // The first usable value replaces the 1000 even when it is larger, so 1200 and 1500 give
        // 1200.
        if (!found || v < min) min = v;
        found = true;
    }
    return min;
}

std::string CoreSignature::base(int value) {
    std::string digits = convertToBase(value, kRadix);
    // Fixed width lets the text be split without separators; 5 becomes "05".
    if (digits.size() == 1) digits.insert(digits.begin(), '0');
    return digits;
}

std::string CoreSignature::convertToBase(int value, int radix) {
    if (radix < 2 || radix > 36) throw std::invalid_argument("convertToBase: radix must be 2 to 36");
    if (value == 0) return "0";
    // Work on the magnitude as unsigned so that the most negative int has one.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // Digits come out least significant first: 160 in base 28 collects "K5", which is reversed to
    // "5K". The sign is appended last so that it ends up in front.
    std::string collected;
    while (magnitude > 0) {
        const unsigned digit = magnitude % static_cast<unsigned>(radix);
        collected += static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
        magnitude /= static_cast<unsigned>(radix);
    }
    if (value < 0) collected += '-';
    return reverseString(collected);
}

std::string CoreSignature::reverseString(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

const platform::ClassDescription& CoreSignature::describedClass() {
    using C = CoreSignature;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSignature", NSObjectHelper::kSDKLibrary, nullptr)
            .property("signature", &C::signature, &C::setSignature)
            .property("sigX", &C::sigX, &C::setSigX)
            .property("sigY", &C::sigY, &C::setSigY)
            .property("mX", &C::mX, &C::setMX)
            .property("mY", &C::mY, &C::setMY)
            .build();
    return table;
}

}  // namespace trovix
