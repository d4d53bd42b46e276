#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

// A message box as the user saw it.
struct ShownBox
{
    QString title, text;
    QMessageBox::Icon icon;
    Qt::TextFormat format;
    QString shown() const; // the text as read on screen (rich text rendered to plain)
};

// Every message box that opens while `run` runs, each closed with OK as a person would.
std::vector<ShownBox> boxesShownBy(const std::function<void()>& run);
