#include "scale_window.h"

#include "ui_scale_window.h"

#include "app_host.h"

#include <QCloseEvent>

Scale_window::Scale_window(QWidget* parent) : QDialog(parent), ui(new Ui::Scale_window)
{
    ui->setupUi(this);
    ui->label_L2->setText(QString(QChar(0x03BB)) + QStringLiteral("/2 ratio:"));
}

Scale_window::~Scale_window() { delete ui; }

void Scale_window::disp_scale(double scale, double lambdaHalf)
{
    ui->scale->setValue(scale);
    ui->L2->setValue(lambdaHalf);
}

void Scale_window::on_set_scale_accepted()
{
    if (AppHost* host = appHostOf(parentWidget())) host->set_scale(ui->scale->value(), ui->L2->value());
    close();
}

void Scale_window::on_set_scale_rejected() { close(); }

void Scale_window::reject() { on_set_scale_rejected(); }

void Scale_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
