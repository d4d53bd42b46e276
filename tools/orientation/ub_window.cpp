#include "ub_window.h"

#include "calcub_window.h"
#include "ub_calc.h"
#include "ui_ub_window.h"

#include "app/app_host.h"
#include "model/magmode.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

const char* const kPasteTexts[] = {"paste value", "paste row (3 values)", "paste column (3 values)",
                                   "paste UB matrix (9 values)", "paste transposed UB matrix (9 values)"};
const ubcalc::Paste kPasteKinds[] = {ubcalc::Paste::Value, ubcalc::Paste::Row, ubcalc::Paste::Column,
                                     ubcalc::Paste::Matrix, ubcalc::Paste::Transposed};

} // namespace

UB_window::UB_window(QWidget* parent) : QDialog(parent), ui(new Ui::UB_window)
{
    ui->setupUi(this);
    AppHost* host = appHostOf(parent);
    cell << 1, 1, 1, 90, 90, 90;
    if (host) {
        const MagMode* phase = host->phaseList()[size_t(host->currentPhase())];
        const std::array<double, 6> c = phase->cell();
        for (int i = 0; i < 6; ++i)
            cell(i) = c[size_t(i)];
        UB = host->currentOrientation();
    }
    Eigen::Vector3d z, x;
    if (!UB.isZero(0.0) && ubcalc::startDirections(UB, z, x)) {
        ui->vec1H->setValue(z.x());
        ui->vec1K->setValue(z.y());
        ui->vec1L->setValue(z.z());
        ui->vec2H->setValue(x.x());
        ui->vec2K->setValue(x.y());
        ui->vec2L->setValue(x.z());
    }
    ui->UB_table->setRowCount(3);
    ui->UB_table->setColumnCount(3);
    ui->UB_table->horizontalHeader()->hide();
    ui->UB_table->verticalHeader()->hide();
    ui->UB_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->UB_table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            ui->UB_table->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1").arg(UB(r, c), 0, 'g', 7)));
    const QChar delta(0x0394);
    ui->omegaLabel->setText(delta + QString(QChar(0x03c9)) + QStringLiteral(" :"));
    ui->chiLabel->setText(delta + QString(QChar(0x03c7)) + QStringLiteral(" :"));
    ui->phiLabel->setText(delta + QString(QChar(0x03c6)) + QStringLiteral(" :"));
    ui->UB_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->UB_table, &QWidget::customContextMenuRequested, this, &UB_window::on_customTableContextMenuRequested);
    resize(50, 550);
}

UB_window::~UB_window() { delete ui; }

void UB_window::setUB(const Eigen::Matrix3d& M)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = ui->UB_table->item(r, c);
            if (!item) ui->UB_table->setItem(r, c, item = new QTableWidgetItem);
            item->setText(ubcalc::cellText(M(r, c)));
        }
}

Eigen::Matrix3d UB_window::getUB() const
{
    Eigen::Matrix3d M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QTableWidgetItem* item = ui->UB_table->item(r, c);
            bool ok = false;
            const double v = item ? item->text().toDouble(&ok) : 0.0;
            M(r, c) = ok && std::isfinite(v) ? v : 0.0;
        }
    return M;
}

void UB_window::takeRefined(const Eigen::Matrix3d& M)
{
    UB = M;
    setUB(M);
}

void UB_window::on_getUB_clicked()
{
    calcUBWindow = new calcUB_window(this);
    if (windowTitle().contains(QLatin1String("Cryocradle")))
        calcUBWindow->setWindowTitle(QStringLiteral("Calculate UB matrix"));
    calcUBWindow->show();
    calcUBWindow->raise();
    calcUBWindow->activateWindow();
}

void UB_window::on_calcUB_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    const QString geometry = host ? host->preferences().instrument.scattGeom : QString();
    const ubcalc::Direction z{Eigen::Vector3d(ui->vec1H->value(), ui->vec1K->value(), ui->vec1L->value()),
                              ui->vec1type->currentIndex() == 1};
    const ubcalc::Direction x{Eigen::Vector3d(ui->vec2H->value(), ui->vec2K->value(), ui->vec2L->value()),
                              ui->vec2type->currentIndex() == 1};
    Eigen::Matrix3d M;
    QString why;
    if (!ubcalc::fromOrientation(cell, z, x, geometry, M, &why)) return messages::warn(this, why);
    UB = M;
    setUB(UB);
    for (QObject* o : std::initializer_list<QObject*>{ui->omegaOffset, ui->chiOffset, ui->phiOffset, ui->omegaSlider,
                                                      ui->chiSlider, ui->phiSlider}) {
        const QSignalBlocker quiet(o);
        if (auto* box = qobject_cast<QDoubleSpinBox*>(o)) box->setValue(0.0);
        if (auto* slider = qobject_cast<QSlider*>(o)) slider->setValue(0);
    }
}

void UB_window::offsetsChanged()
{
    rotateUB(ui->omegaOffset->value(), ui->chiOffset->value(), ui->phiOffset->value());
}

namespace {

void follow(QSlider* slider, double value)
{
    const QSignalBlocker quiet(slider);
    slider->setValue(int(std::trunc(value)));
}

void follow(QDoubleSpinBox* box, int value)
{
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

} // namespace

void UB_window::on_omegaOffset_valueChanged(double v)
{
    follow(ui->omegaSlider, v);
    offsetsChanged();
}

void UB_window::on_chiOffset_valueChanged(double v)
{
    follow(ui->chiSlider, v);
    offsetsChanged();
}

void UB_window::on_phiOffset_valueChanged(double v)
{
    follow(ui->phiSlider, v);
    offsetsChanged();
}

void UB_window::on_omegaSlider_valueChanged(int v)
{
    follow(ui->omegaOffset, v);
    offsetsChanged();
}

void UB_window::on_chiSlider_valueChanged(int v)
{
    follow(ui->chiOffset, v);
    offsetsChanged();
}

void UB_window::on_phiSlider_valueChanged(int v)
{
    follow(ui->phiOffset, v);
    offsetsChanged();
}

void UB_window::rotateUB(double omega, double chi, double phi)
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    setUB(ubcalc::withOffsets(UB, host->preferences().instrument, omega, chi, phi));
}

void UB_window::on_customTableContextMenuRequested(const QPoint& point)
{
    menuPoint = point;
    const int n = int(ubcalc::clipboardNumbers(QApplication::clipboard()->text()).size());
    auto* menu = new QMenu(ui->UB_table);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu->addAction(QLatin1String(kPasteTexts[i]));
        a->setData(i);
        a->setEnabled(ubcalc::pasteAllowed(kPasteKinds[i], n));
        connect(a, &QAction::triggered, this, &UB_window::pasteValues);
    }
    menu->popup(ui->UB_table->viewport()->mapToGlobal(point));
}

void UB_window::pasteValues()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const int kind = action->data().toInt();
    if (kind < 0 || kind > 4) return;
    const QModelIndex at = ui->UB_table->indexAt(menuPoint);
    const std::vector<double> values = ubcalc::clipboardNumbers(QApplication::clipboard()->text());
    for (const ubcalc::PastedCell& c : ubcalc::pasteCells(kPasteKinds[kind], values, at.row(), at.column()))
        ui->UB_table->item(c.row, c.column)->setText(QString::number(c.value, 'g', 6));
}

void UB_window::on_buttonBox_accepted()
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    const Eigen::Matrix3d M = getUB();
    QString why;
    // a refusal has shown its message already
    if (host->changeOrientation(nullptr, &M, &why)) close();
}

void UB_window::reject() { close(); }

void UB_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    QDialog::closeEvent(event);
}
