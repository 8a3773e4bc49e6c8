// A colour of the graphics layer: red, green, blue and alpha components from
// 0 to 1 (not premultiplied). The named colours are the platform's standard
// values: dark grey is white 1/3, grey white 1/2, light grey white 2/3, clear
// is black with alpha 0. Value type; any thread.
#pragma once

namespace platform {

class Color {
public:
    constexpr Color() = default;  // opaque black
    constexpr Color(double red, double green, double blue, double alpha)
        : red_(clamp(red)), green_(clamp(green)), blue_(clamp(blue)), alpha_(clamp(alpha)) {}

    static constexpr Color colorWithRGBA(double red, double green, double blue, double alpha) {
        return Color(red, green, blue, alpha);
    }
    static constexpr Color colorWithWhite(double white, double alpha) { return Color(white, white, white, alpha); }

    static constexpr Color blackColor() { return colorWithWhite(0.0, 1.0); }
    static constexpr Color darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1.0); }
    static constexpr Color grayColor() { return colorWithWhite(0.5, 1.0); }
    static constexpr Color lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1.0); }
    static constexpr Color whiteColor() { return colorWithWhite(1.0, 1.0); }
    static constexpr Color clearColor() { return colorWithWhite(0.0, 0.0); }

    constexpr double red() const { return red_; }
    constexpr double green() const { return green_; }
    constexpr double blue() const { return blue_; }
    constexpr double alpha() const { return alpha_; }

    bool operator==(const Color&) const = default;

private:
    // Out-of-range components are pinned to 0..1 (NaN reads as 0).
    static constexpr double clamp(double v) { return v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0; }

    double red_ = 0.0;
    double green_ = 0.0;
    double blue_ = 0.0;
    double alpha_ = 1.0;
};

}  // namespace platform
