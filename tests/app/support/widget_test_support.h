#pragma once

#include <QString>
#include <QTemporaryDir>

// The temporary folder that holds the settings store of this test run.
QString testSettingsFolder();
// Empties the store, so a test starts as a first run.
void clearTestSettings();
