/*
 * Shows converted scans in an editable table and writes that table as a polarimetry list. A load
 * passes each file through readScan() and appends its settings as rows; an export reads the cells
 * back as texts, so edits count, and hands them to writeFli(). The flag `unsaved` ties the two
 * together: conversions and edits set it, a successful export clears it, and settleTable() asks
 * about it before the table is replaced or the window ends.
 */
#include "fliconverter.h"

#include "ui_fliconverter.h"

#include "fli_converter_calc.h"

#include "app/app_host.h"
#include "app/calculation_progress.h"
#include "fit/datasets/savefile.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <optional>

#include <vector>

std::function<QStringList()> FliConverter::openAnswer;
std::function<QString()> FliConverter::saveAnswer;

namespace {

// This order is repeated in the cell arrays of addToTable() and exportTable(), along with the
// count of 13; a new column has to be added in all three.
const QStringList kHeaders = {"Numor", "h", "k", "l", "Date", "Time", "T", "Pi", "Pf", "pol", "dpol", "R", "dR"};

// Appends below the rows already there, so several files add up. The table takes ownership of the
// items.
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
    // A cell that was never filled has no item and reads as empty.
    return item ? item->text() : QString();
}

} // namespace

FliConverter::FliConverter(QWidget* parent, const QString& startPath)
    : QDialog(parent), ui(new Ui::FliConverter), startPath(startPath)
{
    // Has to come before the connection, which needs the table widget. It also connects the
    // on_..._clicked slots by object name, so renaming a slot or its button breaks the link
    // without a compile error.
    ui->setupUi(this);
    // A typed cell is work of its own until exported.
    connect(ui->tableWidget, &QTableWidget::itemChanged, this, [this] { unsaved = ui->tableWidget->rowCount() > 0; });
}

FliConverter::~FliConverter()
{
    delete ui;
}

void FliConverter::on_load_clicked()
{
    // A new load replaces the table.
    if (!settleTable(QStringLiteral("No drops them with the table; Cancel keeps the table."))) return;
    const QStringList files =
        openAnswer ? openAnswer() : QFileDialog::getOpenFileNames(this, QStringLiteral("Open files"), startPath, QStringLiteral("NUMORs (*)"));
    // Nothing has been cleared yet: without a chosen file the table and `unsaved` stay, even after
    // an answer of No.
    if (files.isEmpty()) {
        raise();
        return;
    }
    QTableWidget* t = ui->tableWidget;
    // Without this, each inserted cell would emit itemChanged and count as an edit; `unsaved` is
    // therefore set by hand below.
    const QSignalBlocker filling(t);
    // clear() removes the header labels too, so they are set again below, after the column count
    // that gives them their places.
    t->clear();
    t->setRowCount(0);
    unsaved = false;
    t->setColumnCount(kHeaders.size());
    t->setHorizontalHeaderLabels(kHeaders);
    const fliconv::Layout layout =
        ui->instrument->currentIndex() == 1 ? fliconv::Layout::Polarimetry : fliconv::Layout::TripleAxis;
    // Stays empty for the triple-axis layout, so each use has to test it first.
    std::optional<CalculationProgress> progress;
    if (layout == fliconv::Layout::Polarimetry) progress.emplace(*this, QStringLiteral("Converting files..."), int(files.size()));
    QString messageLog;
    for (int i = 0; i < files.size(); ++i) {
        QByteArray bytes;
        QString why;
        if (!datasets::readBytes(files[i], bytes, &why)) {
            if (progress) progress->dialog().close();
            unsaved = t->rowCount() > 0; // the files before it were converted
            if (!progress || !progress->windowEnding()) messages::error(this, QStringLiteral("Could not open file\n") + why);
            return;
        }
        const fliconv::ScanRead read = fliconv::readScan(bytes, layout);
        messageLog += read.log;
        addToTable(t, read.settings);
        // Leaving the loop early keeps the rows of the files converted so far.
        if (progress && progress->advance(i + 1)) break;
    }
    if (progress) {
        progress->dialog().close();
        if (progress->windowEnding()) return;
    }
    unsaved = t->rowCount() > 0;
    t->resizeColumnsToContents();
    // Relies on the column widths just fitted to their contents; the height stays as it is.
    resize(t->horizontalHeader()->length() + t->verticalHeader()->width() + 2 * t->frameWidth() + 40, height());
    if (!messageLog.isEmpty()) QMessageBox::warning(this, QStringLiteral("Error"), messageLog);
    raise();
}

void FliConverter::on_export_2_clicked()
{
    exportTable();
}

// True only when the file was written. settleTable() passes this on, so a cancelled dialog, a
// refused row or a failed save keeps the rows and the window.
bool FliConverter::exportTable()
{
    const QString file = saveAnswer ? saveAnswer()
                                    : QFileDialog::getSaveFileName(this, QStringLiteral("Save fli-file..."), startPath,
                                                                   QStringLiteral("*.fli"));
    if (file.isEmpty()) return false;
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
    // The whole list is built before anything is saved, so a refused row leaves an existing file
    // as it was. Whichever step fails supplies the text in `why`.
    if (!fliconv::writeFli(rows, bytes, &why) || !datasets::saveBytes(file, bytes, &why)) {
        messages::error(this, why);
        return false;
    }
    unsaved = false;
    return true;
}

bool FliConverter::settleHeldWork()
{
    return settleTable(QStringLiteral("No drops them with this window; Cancel keeps the window open."));
}

// True means the caller may go on and lose the table.
bool FliConverter::settleTable(const QString& answers)
{
    if (!unsaved) return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Converted scans not saved"),
                    QStringLiteral("The %1 rows of the converted scans were not exported since they were "
                                   "converted or edited.")
                        .arg(ui->tableWidget->rowCount()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Do you want to export them to a polarimetry list, as Export does? ") +
                           answers);
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return exportTable(); // no file chosen or written: the rows stay
    case QMessageBox::No:
        // `unsaved` stays set here: a load clears it together with the table, and the closing
        // paths rely on closeAsked instead.
        return true;
    default:
        return false;
    }
}

void FliConverter::reject()
{
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) return;
    // Keeps a close event that follows from asking a second time after an answer of No.
    closeAsked = true;
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    QDialog::reject();
}

void FliConverter::closeEvent(QCloseEvent* event)
{
    // A command of the main window that closes it asked first (and marked it), and so did Esc.
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) {
        // An ignored close event leaves the window open with its rows.
        event->ignore();
        return;
    }
    closeAsked = true;
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
