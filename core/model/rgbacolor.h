#pragma once

// A colour as plain numbers, so that records of the core layer need no GUI module. Default-constructed it
// is invalid ("no colour chosen"), like an unset widget colour; channels are 0..255.
struct RgbaColor
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;
    bool valid = false;

    RgbaColor() = default;
    RgbaColor(int red, int green, int blue, int alpha = 255)
        : red(red), green(green), blue(blue), alpha(alpha), valid(true)
    {
    }

    bool isValid() const { return valid; }
    bool operator==(const RgbaColor& o) const
    {
        return valid == o.valid && red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const RgbaColor& o) const { return !(*this == o); }
};
