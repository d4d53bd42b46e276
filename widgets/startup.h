#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTime>
#include <vector>

class QSettings;
class QSplashScreen;

// The pieces of the program's start-up that follow from the store alone, kept apart from `main` so they
// can be checked without starting the program.
namespace startup {

// Top-left corner of the splash: centred on the stored window, for a splash 500 x 660 pixels.
QPoint splashPosition(QPoint windowPos, QSize windowSize);

// Dark or light for this start: with the automatic mode on, the dark period at `now` decides and the
// result is written to "Quorvex/view/darkMode"; otherwise the stored flag decides and nothing is written.
bool decideDark(QSettings& s, QTime now);

// Resource name of splash frame n (1..21); frame 21 has a dark variant.
QString splashFrameName(int n, bool dark);

// Plays the 21 frames on `splash` at `at`, 50 ms each, or only the last one when not animated; each
// frame is read as it is shown.
void playSplash(QSplashScreen& splash, bool dark, QPoint at, bool animated);

} // namespace startup
