#pragma once

#include <QString>

// The template of the application style sheet, with the placeholders %1 to %52 unfilled (see theme.h for
// what fills them). The forms and the template agree on class names (CustomSpinBox, CustomDoubleSpinBox,
// CustomLineEdit, CustomListWidget) and object names (labelSection0..12, scrollArea, styledFrame...,
// bgrFrame...).
QString getStyleSheetString();
