// The cardholder's signature as touch points, and the short text the
// gateway receives for it with a sale or a transaction update. The gateway
// edition replays the captured strokes (starts, moves, ends); the gateway
// terminal asks isReady before it accepts an update; the REST connector asks
// signatureText, sends `signature` and then calls clearSignature.
//
// The text holds 4 characters per recorded point, in order: x then y, each
// a whole number (x 0 to 240, y 0 to 80) in base 28 ("0"-"9", "A"-"R"),
// two digits, most significant first. A pen-up point (0, 0) is "0000".
// Coordinates are in the capturing view's own units; the arithmetic is
// single precision.
//
// Properties and operations run under the object's lock, so the points
// recorded on one thread and encoded on the gateway worker stay consistent.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

#include <string>
#include <vector>

namespace trovix {

class CoreSignature : public CorePropertyObject {
public:
    CoreSignature() = default;

    // startTouch:andY: starts a stroke at the point and records it.
    void startTouch(float x, float y);
    // moveTouch:andY: records the point while a stroke is in progress;
    // ignored otherwise.
    void moveTouch(float x, float y);
    // Records the pen-up point (0, 0) and ends the stroke.
    void upTouch();
    // Forgets every point; mX and mY become 0 and `signature` an empty text.
    void clearSignature();
    // Encodes the points into `signature`; with no points `signature` stays
    // as it was. Encoded values are held to 0-240 (x) and 0-80 (y), a NaN as
    // 0, so stray points cannot put a digit outside base 28 into the text.
    void signatureText();
    // signatureText, then whether `signature` holds a text.
    bool isReady();
    // Whether both point lists hold at least one point.
    bool checkSignature() const;

    // Both coordinates are 0 or more.
    static bool validatePoints(float x, float y);
    // The smallest value whose integer part is not 0; 1000 when there is none.
    static float findMinNoZero(const std::vector<float>& values);
    // The value in base 28, padded with "0" to two characters.
    static std::string base(int value);
    // The value's digits in `radix` (2 to 36), most significant first, "0"-"9"
    // then "A", "B", ...; "0" for 0; a "-" in front of a negative value.
    // Raises std::invalid_argument for another radix.
    static std::string convertToBase(int value, int radix);
    static std::string reverseString(const std::string& text);

    CORE_PROPERTY(Text, signature, setSignature)
    CORE_PROPERTY(std::vector<float>, sigX, setSigX)
    CORE_PROPERTY(std::vector<float>, sigY, setSigY)
    CORE_PROPERTY(float, mX, setMX)
    CORE_PROPERTY(float, mY, setMY)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    void encodeLocked();

    Text signature_{};
    std::vector<float> sigX_{};
    std::vector<float> sigY_{};
    float mX_{};
    float mY_{};
    bool painting_ = false;
};

}  // namespace trovix
