#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>

namespace Ui {
class Color_window;
}
#include <QToolButton>

// What a window that opens the colour dialog does with the chosen colour. The dialog finds it as its
// parent; `caller` is the tag the window gave ("mainwindow", "powderwindow", ...) and `title` the dialog's
// window title, which some callers use to say which of their colours the button stands for.
class ColorTarget
{
public:
    virtual ~ColorTarget() = default;
    virtual void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) = 0;
};

// "Set color": red, green and blue of a tool button's colour, each with a spin box and a slider, and a
// preview. OK restyles the button and hands the colour to the calling window; Cancel changes nothing.
class Color_window : public QDialog
{
    Q_OBJECT
public:
    Color_window(QWidget* parent, QToolButton* button, QString caller);
    ~Color_window() override;

    void setGrooveColor(int r, int g, int b);
    QColor colour() const { return chosen; }

    // The style sheet OK gives the button.
    static QString buttonStyle(const QColor& colour, bool dark);
    // The 0-based phase a "powderwindow" title names: the number from its first digit 1-9 to its end, minus 1
    // (-1 when there is none).
    static int phaseIndexFromTitle(const QString& title);

private slots:
    void on_R_val_valueChanged(int);
    void on_G_val_valueChanged(int);
    void on_B_val_valueChanged(int);
    void on_buttonBox_accepted();

private:
    Ui::Color_window* ui;
    QPointer<QToolButton> button; // the caller may rebuild its rows while the dialog is open
    QColor chosen;
    QColor border;
    bool dark = false; // the calling window's mode, for the button's and the preview's frame
    QString caller;

    void channelChanged();
    QString frameStyle(int r, int g, int b) const;
};
