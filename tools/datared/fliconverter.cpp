#include "fliconverter.h"

#include "ui_fliconverter.h"

#include "fli_converter_calc.h"

#include "app/app_host.h"
#include "app/calculation_progress.h"
#include "fit/datasets/savefile.h"
#include "widgets/messages.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <optional>

#include <vector>

std::function<QStringList()> FliConverter::openAnswer;
std::function<QString()> FliConverter::saveAnswer;

namespace {

const QStringList kHeaders = {"Numor", "h", "k", "l", "Date", "Time", "T", "Pi", "Pf", "pol", "dpol", "R", "dR"};

void addToTable(QTableWidget* t, const std::vector<fliconv::Pal>& settings)
{
    int row = t->rowCount();
    t->setRowCount(row + int(settings.size()));
    for (const fliconv::Pal& p : settings) {
        const fliconv::Row r = fliconv::rowOf(p);
        const QString cells[] = {r.numor, r.h, r.k, r.l, r.date, r.time, r.T, r.Pi, r.Pf, r.pol, r.dpol, r.R, r.dR};
        for (int c = 0; c < 13; ++c)
            t->setItem(row, c, new QTableWidgetItem(cells[c]));
        ++row;
    }
}

QString text(const QTableWidget* t, int row, int column)
{
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

FliConverter::FliConverter(QWidget* parent, const QString& startPath)
    : QDialog(parent), ui(new Ui::FliConverter), startPath(startPath)
{
    ui->setupUi(this);
}

FliConverter::~FliConverter()
{
    delete ui;
}

void FliConverter::on_load_clicked()
{
    const QStringList files =
        openAnswer ? openAnswer() : QFileDialog::getOpenFileNames(this, QStringLiteral("Open files"), startPath, QStringLiteral("NUMORs (*)"));
    if (files.isEmpty()) {
        raise();
        return;
    }
    QTableWidget* t = ui->tableWidget;
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(kHeaders.size());
    t->setHorizontalHeaderLabels(kHeaders);
    const fliconv::Layout layout =
        ui->instrument->currentIndex() == 1 ? fliconv::Layout::Polarimetry : fliconv::Layout::TripleAxis;
    std::optional<CalculationProgress> progress;
    if (layout == fliconv::Layout::Polarimetry) progress.emplace(*this, QStringLiteral("Converting files..."), int(files.size()));
    QString messageLog;
    for (int i = 0; i < files.size(); ++i) {
        QByteArray bytes;
        QString why;
        if (!datasets::readBytes(files[i], bytes, &why)) {
            if (progress) progress->dialog().close();
            if (!progress || !progress->windowEnding()) messages::error(this, QStringLiteral("Could not open file\n") + why);
            return;
        }
        const fliconv::ScanRead read = fliconv::readScan(bytes, layout);
        messageLog += read.log;
        addToTable(t, read.settings);
        if (progress && progress->advance(i + 1)) break;
    }
    if (progress) {
        progress->dialog().close();
        if (progress->windowEnding()) return;
    }
    t->resizeColumnsToContents();
    resize(t->horizontalHeader()->length() + t->verticalHeader()->width() + 2 * t->frameWidth() + 40, height());
    if (!messageLog.isEmpty()) QMessageBox::warning(this, QStringLiteral("Error"), messageLog);
    raise();
}

void FliConverter::on_export_2_clicked()
{
    const QString file = saveAnswer ? saveAnswer()
                                    : QFileDialog::getSaveFileName(this, QStringLiteral("Save fli-file..."), startPath,
                                                                   QStringLiteral("*.fli"));
    if (file.isEmpty()) return;
    const QTableWidget* t = ui->tableWidget;
    std::vector<fliconv::Row> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        fliconv::Row row;
        QString* cells[] = {&row.numor, &row.h, &row.k, &row.l, &row.date, &row.time, &row.T,
                            &row.Pi, &row.Pf, &row.pol, &row.dpol, &row.R, &row.dR};
        for (int c = 0; c < 13; ++c)
            *cells[c] = text(t, r, c);
        rows.push_back(row);
    }
    QByteArray bytes;
    QString why;
    if (!fliconv::writeFli(rows, bytes, &why) || !datasets::saveBytes(file, bytes, &why)) messages::error(this, why);
}

void FliConverter::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
