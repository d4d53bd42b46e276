/*
 * Copies a fit result and shows one of its two matrices as text cells, then colours them in a
 * separate pass. The selector decides which rule the colouring uses, so setData sets it before it
 * calls restyle. A new threshold or theme goes through the colouring alone and leaves the texts as
 * they are.
 */
#include "viewcorrelations_window.h"

#include "correlation_table.h"
#include "ui_viewcorrelations_window.h"

#include <QCloseEvent>
#include <QSettings>
#include <QSignalBlocker>

ViewCorrelations_window::ViewCorrelations_window(QWidget* parent, const App_settings& preferences)
    : QDialog(parent), ui(new Ui::ViewCorrelations_window), prefs(preferences)
{
    ui->setupUi(this);
    setData(QStringLiteral("correlation"));
    // Copies the spin box's starting value into markThreshold, so that the two agree before the
    // user changes anything.
    on_markValue_valueChanged(ui->markValue->value());
}

ViewCorrelations_window::~ViewCorrelations_window()
{
    delete ui;
}

// Stores copies without touching the table, which keeps its old content until setData runs.
void ViewCorrelations_window::setResult(const fitresults& r, const QStringList& parameterNames)
{
    result = r;
    names = parameterNames;
}

void ViewCorrelations_window::setData(const QString& type)
{
    QTableWidget* t = ui->tableWidget;
    t->clear();
    const Eigen::MatrixXd& corr = result.correlation;
    t->setRowCount(int(corr.rows()));
    t->setColumnCount(int(corr.cols()));
    const QStringList labels = correlations::headerLabels(result.freeFlags, names);
    t->setHorizontalHeaderLabels(labels);
    t->setVerticalHeaderLabels(labels);

    const Eigen::MatrixXd* shown = nullptr;
    {
        // Without the blocker setCurrentIndex could run on_matrix_currentIndexChanged, which calls
        // setData again in the middle of this one.
        const QSignalBlocker block(ui->matrix);
        if (type == QLatin1String("correlation")) {
            shown = &result.correlation;
            ui->matrix->setCurrentIndex(0);
        } else if (type == QLatin1String("covariance")) {
            shown = &result.covariance;
            ui->matrix->setCurrentIndex(1);
        }
    }
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) {
            // Each cell gets an item, even one without text, because the colouring pass skips
            // cells that have none.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            // A covariance of another size than the correlation leaves the cells it lacks empty.
            if (shown && r < shown->rows() && c < shown->cols()) item->setText(correlations::cellText((*shown)(r, c)));
            t->setItem(r, c, item);
        }
    restyle();
}

void ViewCorrelations_window::restyle()
{
    // The theme is read from the settings at each call, so a refill takes up a theme stored since
    // the last one; without stored values it is Blue and light.
    QSettings s;
    setStylesheet(s.value(QStringLiteral("Quorvex/view/themeColor"), QStringLiteral("Blue")).toString(),
                  s.value(QStringLiteral("Quorvex/view/darkMode"), false).toBool());
}

void ViewCorrelations_window::setStylesheet(const QString& themeColor, bool dark)
{
    const QColor marked = correlations::markColour(prefs, themeColor, dark);
    const QColor plain = correlations::plainColour(dark);
    const bool correlation = ui->matrix->currentIndex() == 0;
    const double p = ui->markValue->value();
    QTableWidget* t = ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            if (QTableWidgetItem* item = t->item(r, c))
                item->setBackground(correlations::isMarked(item->text(), p, correlation) ? marked : plain);
}

void ViewCorrelations_window::on_matrix_currentIndexChanged(int index)
{
    setData(index == 0 ? QStringLiteral("correlation") : QStringLiteral("covariance"));
    for (QWidget* w : {static_cast<QWidget*>(ui->markLabel1), static_cast<QWidget*>(ui->markLabel2),
                       static_cast<QWidget*>(ui->markValue)})
        w->setEnabled(index == 0);
}

void ViewCorrelations_window::on_markValue_valueChanged(double value)
{
    markThreshold = value;
    restyle();
}

void ViewCorrelations_window::closeEvent(QCloseEvent* event)
{
    // closed() goes out before the event is accepted, so directly connected receivers run before
    // the window is hidden.
    emit closed();
    event->accept();
}
