#pragma once
// The lines a one-line message is shown in where the room is narrower than the message: broken between
// words, a word wider than the room broken between characters, and past the last line allowed cut at a
// word with an ellipsis. Widget-free: the width of a text comes from the caller (a font's metrics).
#include <QString>
#include <QStringList>

#include <functional>

namespace messagelines {

struct Shown
{
    QStringList lines;
    bool whole = true; // false where the lines end in an ellipsis and the rest is left out
};

// `width` gives the width of a text in the units of `room`; `maxLines` at least 1.
Shown fit(const QString& text, const std::function<int(const QString&)>& width, int room, int maxLines);

} // namespace messagelines
