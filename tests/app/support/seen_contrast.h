#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>

namespace seencontrast {

// WCAG 2 contrast of two colours: relative luminances of the linear sRGB channels.
inline double contrast(QRgb a, QRgb b)
{
    const auto lum = [](QRgb c) {
        const auto lin = [](int v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast a person sees in `area` of a picture where a text is drawn: its commonest colour is the
// ground the text stands on, the colour farthest from it the text's ink (the glyphs' full pixels). 0 where
// the area holds nothing to measure.
inline double of(const QImage& shot, const QRect& area)
{
    const QRect r = area.intersected(shot.rect());
    if (r.width() < 2 || r.height() < 2) return 0;
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    QRgb ground = 0;
    int most = -1;
    for (const auto& [c, n] : counts)
        if (n > most) most = n, ground = c;
    double best = 1;
    for (const auto& [c, n] : counts)
        best = std::max(best, contrast(c, ground));
    return best;
}

// The same for the part `inW` (in window coordinates) of `window` as it is drawn now.
inline double ofWindow(QWidget& window, const QRect& inW)
{
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = window.devicePixelRatioF();
    return of(shot, QRect(QPoint(qRound(inW.left() * dpr), qRound(inW.top() * dpr)), inW.size() * dpr));
}

} // namespace seencontrast
