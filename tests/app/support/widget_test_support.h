#pragma once

#include <QSize>
#include <QString>
#include <QTemporaryDir>

class QWidget;

// The temporary folder that holds the settings store of this test run.
QString testSettingsFolder();
// Empties the store, so a test starts as a first run.
void clearTestSettings();
// The folder where tests leave the pictures they grab: inside this run's temporary folder (never the
// build tree), made on first use and removed with it at the end of the run.
QString testPictureFolder();
// The screen's available area less the frame of `w` (the one it has once shown, else the one the windows'
// placement assumes before a first show): the most a window's client area opens at.
QSize roomOnScreen(const QWidget& w);
// A size a person could give the window `w` on this screen: halfway between its least size and the
// screen's available area, so it is neither of them nor a first-open size cut to the screen (on a side
// where the least size passes the screen: that least length).
QSize sizeWithinScreen(const QWidget& w);
