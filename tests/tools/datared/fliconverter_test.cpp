// The scan converter opened from the main window's "-> fli file": two synthetic scans loaded, a cell
// edited, the table exported, and the list loaded by the fit window's polarimetry loader.
#include "tools/datared/fliconverter.h"
#include "ui_fliconverter.h"

#include "fit/fit_window.h"
#include "message_boxes.h"
#include "structure_fixture.h"

#include <QAction>
#include <QFile>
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
    StructureWindow s;
    s.typeBccIron();
    ASSERT_TRUE(s.apply().isEmpty());
    MainWindowUnderTest& m = s.window();
    QStringList files;
    for (int n : {101, 102}) {
        files << dir.filePath(QString::number(n));
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(scan(n, n == 101 ? 1 : 2));
    }
    QAction* action = m.findChild<QAction*>(QStringLiteral("action_fli_file_2"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    FliConverter* w = m.fliConverter;
    ASSERT_NE(w, nullptr);
    action->trigger();
    EXPECT_EQ(m.fliConverter, w); // raised, not made twice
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

    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m.fliConverter, nullptr);

    // The fit window loads the list.
    m.wavelength = 1.2;
    boxesShownBy([&m] { m.findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    ASSERT_NE(m.fitWindow, nullptr);
    bool loaded = false;
    boxesShownBy([&] { loaded = m.fitWindow->loadfli(out, 0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, -1); });
    EXPECT_TRUE(loaded);
    ASSERT_EQ(m.fitWindowUnderTest()->fliData.size(), 1u);
    ASSERT_EQ(m.fitWindowUnderTest()->fliData[0].size(), 2u);
    EXPECT_DOUBLE_EQ(m.fitWindowUnderTest()->fliData[0][0].R, 4.95);
    EXPECT_EQ(m.fitWindowUnderTest()->fliData[0][1].Pout, Eigen::Vector3d(0, -1, 0));
}

} // namespace
