// The scan converter on a document's host, made as the program's "-> fli file" makes it: two synthetic
// scans loaded, a cell edited, the table exported, and the list read by the polarimetry reader the fit
// window loads it with. (The launcher's one-at-a-time: tests/app/main_window.)
#include "tools/datared/fliconverter.h"
#include "ui_fliconverter.h"

#include "fit/datasets/datasets_common.h"
#include "fit/datasets/fli_io.h"
#include "fit/datasets/savefile.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "widget_test_support.h"
#include "first_pass.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString pad(double v, int width)
{
    return QString::number(v, 'f', 4).rightJustified(width);
}

// A triple-axis scan of one setting zz at (h 0 0): backgrounds 10/30 and 20/20 around 1010 and 220.
QByteArray scan(int numor, double h)
{
    QString s = QStringLiteral("FILE_: %1\nDATE_: 05-Mar-24 12:34:56\nCOMND: sc qh 1 0 0 0 np 3\n").arg(numor);
    s += "POSQE: QH=" + pad(h, 9) + " QK= " + pad(0, 9) + " QL= " + pad(0, 9) + "\n";
    s += "PARAM: TT=    2.0000\nDATA_:\nPNT PAL PX1 PY1 PZ1 PX2 PY2 PZ2 I9 I10 CNTS\n";
    const int same[3] = {10, 1010, 30}, opposite[3] = {20, 220, 20};
    for (int i = 0; i < 3; ++i)
        s += QStringLiteral("%1 1 0 0 1 0 0 1 1 1 %2\n%1 1 0 0 1 0 0 1 1 -1 %3\n").arg(i + 1).arg(same[i]).arg(opposite[i]);
    return s.toUtf8();
}

TEST(FliConverterWindow, ScansBecomeAPolarimetryListTheFitWindowLoads)
{
    QTemporaryDir dir;
    clearTestSettings();
    ProjectHost host;
    // Im-3m, a = 2.8665, Fe at the origin, the wavelength 1.2 typed, as the apply step commits them.
    phaseedit::PhaseEdit record =
        host.recordOfGroup(QStringLiteral("Im-3m"), (structurecalc::Cell() << 2.8665, 2.8665, 2.8665, 90, 90, 90).finished());
    record.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), {0, 0, 0}, 0.35)};
    record.wavelength = 1.2;
    record.verticalAxis = Eigen::Vector3d::UnitZ();
    ASSERT_TRUE(host.applyTyped(QStringLiteral("Im-3m"), record).isEmpty());
    QStringList files;
    for (int n : {101, 102}) {
        files << dir.filePath(QString::number(n));
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(scan(n, n == 101 ? 1 : 2));
    }
    // As the program's factory makes it: its dialogs start at the document's polarimetry file.
    QPointer<FliConverter> w = new FliConverter(&host, host.project.fliFile());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Fli converter"));

    FliConverter::openAnswer = [files] { return files; };
    EXPECT_TRUE(boxesShownBy([w] { QTest::mouseClick(w->ui->load, Qt::LeftButton); }).empty());
    QTableWidget* t = w->ui->tableWidget;
    ASSERT_EQ(t->rowCount(), 2);
    ASSERT_EQ(t->columnCount(), 13);
    EXPECT_EQ(t->item(1, 0)->text(), QStringLiteral("102"));
    EXPECT_EQ(t->item(0, 7)->text(), QStringLiteral("+z"));
    EXPECT_EQ(t->item(0, 11)->text(), QStringLiteral("4.95"));
    // An edit reaches the file.
    t->item(1, 8)->setText(QStringLiteral("-y"));

    const QString out = dir.filePath(QStringLiteral("scans.fli"));
    FliConverter::saveAnswer = [out] { return out; };
    EXPECT_TRUE(boxesShownBy([w] { QTest::mouseClick(w->ui->export_2, Qt::LeftButton); }).empty());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].simplified().split(' ').at(8), QByteArray("-y"));

    // An unreadable cell is refused before anything is written.
    t->item(0, 9)->setText(QStringLiteral("x"));
    const std::vector<ShownBox> shown = boxesShownBy([w] { QTest::mouseClick(w->ui->export_2, Qt::LeftButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Row 1: pol"))) << shown[0].text.toStdString();
    FliConverter::openAnswer = nullptr;
    FliConverter::saveAnswer = nullptr;

    // The cell typed since the export is held: the close asks, and No lets it go.
    const std::vector<ShownBox> asked = boxesShownBy([w] { w->close(); }, QMessageBox::No);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Converted scans not saved"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(host.forgotten.empty()); // it told its host it is gone

    // The list as the fit window's polarimetry loader reads it, with the document's values.
    QByteArray bytes;
    QString why;
    ASSERT_TRUE(datasets::readBytes(out, bytes, &why)) << why.toStdString();
    MainValues main;
    main.wavelength = host.project.wavelength();
    main.firstPhase = main.currentPhase = host.phaseList().front();
    SetValues set;
    bool fresh = false;
    ASSERT_TRUE(datasets::polarisationSetValues(0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, main, set,
                                                fresh, &why))
        << why.toStdString();
    const FliRead read = datasets::readFli(bytes, out, set, main.currentPhase);
    ASSERT_TRUE(read.outcome.ok) << read.outcome.message.toStdString();
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_DOUBLE_EQ(read.records[0].R, 4.95);
    EXPECT_EQ(read.records[1].Pout, Eigen::Vector3d(0, -1, 0));
}

// Converting polarimetry scans lets events through; a close, Esc or deletion given at its first pass
// waits until it has returned: the window goes (or hides) then.
TEST(FliConverterWindow, ConvertingOutlivesEachEndingGivenAtItsFirstPass)
{
    QTemporaryDir dir;
    clearTestSettings();
    ProjectHost host;
    QStringList files;
    for (int n : {201, 202, 203}) {
        files << dir.filePath(QString::number(n));
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(scan(n, 1));
    }
    FliConverter::openAnswer = [files] { return files; };
    for (const WindowEnding& ending : windowEndings()) {
        QPointer<FliConverter> w = new FliConverter(&host, host.project.fliFile());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->ui->instrument->setCurrentIndex(1); // polarimetry: converted under a progress dialog
        {
            AtFirstPass at([&](QWidget& window) { ending.give(window); });
            boxesShownBy([w] { QTest::mouseClick(w->ui->load, Qt::LeftButton); }, QMessageBox::No);
            EXPECT_TRUE(at.done) << ending.name;
        }
        boxesShownBy(settleEndings, QMessageBox::No);
        EXPECT_TRUE(!w || !w->isVisible()) << ending.name << ": the window stays";
        EXPECT_TRUE(w.isNull()) << ending.name << ": not deleted";
        delete w.data();
    }
    FliConverter::openAnswer = nullptr;
}

} // namespace
