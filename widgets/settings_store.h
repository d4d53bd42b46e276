#pragma once

#include "model/setting_ranges.h"

#include <QString>

class App_settings;
class QSettings;
class QStringList;

// The settings store: organisation "KRN", application "Quorvex"; the main window's keys lie in the group
// "Quorvex". These functions move the preferences record between the store and memory; the caller has
// begun the group. Keys are read in the store's documented order, and a missing key gives the default of a
// freshly constructed record (the one place where defaults live).
namespace settingsstore {

inline const char* organisationName() { return "KRN"; }
inline const char* organisationDomain() { return "quorvex.invalid"; }
inline const char* applicationName() { return "Quorvex"; }
inline const char* group() { return "Quorvex"; }

// Sets the application's organisation and application names, so default-constructed QSettings open the store.
void setIdentity();

// The range a number of the store is kept in, which the settings window's box of the field has too.
using Range = settingranges::Range;
Range rangeOf(int App_settings::*field);
Range rangeOf(double App_settings::*field);

// Every preference key from "general/automaticUpdateCheck" to "recentFiles/file5" into `p`. A number that
// is none or lies outside its range gives the default; *notes (optional) gets one line per such key.
void readPreferences(QSettings& s, App_settings& p, QStringList* notes = nullptr);
// The same keys from `p`, "refinement/maxiter" before "refinement/convcrit", recent files last (empty
// strings for unused positions), the font size as a floating-point value.
void writePreferences(QSettings& s, const App_settings& p);

} // namespace settingsstore
