#pragma once

#include <QString>
#include <QTemporaryDir>

// The temporary folder that holds the settings store of this test run.
QString testSettingsFolder();
// Empties the store, so a test starts as a first run.
void clearTestSettings();
// The folder where tests leave the pictures they grab: inside this run's temporary folder (never the
// build tree), made on first use and removed with it at the end of the run.
QString testPictureFolder();
