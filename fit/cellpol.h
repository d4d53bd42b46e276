#pragma once

// The calibration points of one 3He cell of the fit window's current polarimetry set against time, with
// the fitted decay and the cell's name and parameters. Built anew on every request as a child of the fit
// window; it reads the cells at every drawing and copies nothing.

#include <QDialog>
#include <QPointer>
#include <QVector>

class Fit_window;
class He3Cell;
class QCPItemText;

namespace Ui {
class CellPol;
}

// The decay curve of a cell at wavelength lambda over [0, 1.05 max t] of its calibration points, in
// hours: 101 points; empty without points or decay parameters.
void cellCurve(const He3Cell& cell, double lambda, QVector<double>& t, QVector<double>& p);

class CellPol : public QDialog
{
    Q_OBJECT

public:
    explicit CellPol(QWidget* parent);
    ~CellPol() override;

    QCPItemText* infoText = nullptr;
    Ui::CellPol* ui;

public slots:
    void on_cellnum_currentIndexChanged(int);

private:
    QPointer<Fit_window> fit;
};
