#pragma once

// The correlation viewer: the correlation or covariance matrix of the refined parameters of one fit,
// headed by the parameter names of that run, with strong (anti)correlations marked in the accent colour.
// It computes nothing and writes nothing back.
//
// Calling order: construct (parent: the fit window), setResult with the run's result and names, then
// setData("correlation"); the fit window refills it after each fit the same way and recolours it on a
// theme change with setStylesheet. Closing hides it and emits closed().

#include "widgets/app_settings.h"
#include "model/fitresults.h"

#include <QDialog>
#include <QStringList>

namespace Ui {
class ViewCorrelations_window;
}

class ViewCorrelations_window : public QDialog
{
    Q_OBJECT

public:
    // `preferences` gives the accent colours of the theme.
    ViewCorrelations_window(QWidget* parent, const App_settings& preferences);
    ~ViewCorrelations_window() override;

    void setResult(const fitresults& result, const QStringList& parameterNames);
    // "correlation" or "covariance"; any other word leaves the cells empty.
    void setData(const QString& type);
    void setStylesheet(const QString& themeColor, bool dark);

    double markThreshold = 70.0; // percent; the fit run reads it
    Ui::ViewCorrelations_window* ui;

signals:
    void closed();

public slots:
    void on_matrix_currentIndexChanged(int index);
    void on_markValue_valueChanged(double value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void restyle();

    App_settings prefs;
    fitresults result;
    QStringList names;
};
