#include "scale_window.h"

#include "ui_scale_window.h"

#include "app_host.h"
#include "model/setting_ranges.h"
#include "widgets/shown_value.h"

#include <QCloseEvent>

Scale_window::Scale_window(QWidget* parent) : QDialog(parent), ui(new Ui::Scale_window)
{
    ui->setupUi(this);
    ui->label_L2->setText(QString(QChar(0x03BB)) + QStringLiteral("/2 ratio:"));
    // The ranges the fit window's boxes and the sample file keep.
    ui->scale->setRange(settingranges::phaseScale.lo, settingranges::phaseScale.hi);
    ui->L2->setRange(settingranges::lambdaHalfRatio.lo, settingranges::lambdaHalfRatio.hi);
}

Scale_window::~Scale_window() { delete ui; }

void Scale_window::disp_scale(double scale, double lambdaHalf)
{
    shownScale = scale;
    shownLambdaHalf = lambdaHalf;
    ui->scale->setValue(scale);
    ui->L2->setValue(lambdaHalf);
}

void Scale_window::on_set_scale_accepted()
{
    // A box still showing the phase's value stands for it in full: a refined scale keeps its digits.
    if (AppHost* host = appHostOf(parentWidget()))
        host->set_scale(boxValue(ui->scale, shownScale), boxValue(ui->L2, shownLambdaHalf));
    close();
}

void Scale_window::on_set_scale_rejected() { close(); }

void Scale_window::reject() { on_set_scale_rejected(); }

void Scale_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
