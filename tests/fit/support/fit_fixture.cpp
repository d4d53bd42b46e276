#include "fit_fixture.h"

#include "tests/widgets/support/table_cells.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "samplefile_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QAbstractSpinBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace fitfixture {

std::unique_ptr<MainWindowUnderTest> mainWindow(bool fullModel)
{
    auto m = std::make_unique<MainWindowUnderTest>();
    m->wavelength = 1.2;
    if (!fullModel) return m;
    SampleFile s = samplefile_fixture::fullModel();
    m->phases.clear();
    for (auto& p : s.phases) {
        p->gencell();
        p->genmagcell();
        m->phases.push_back(std::move(p));
    }
    for (auto& p : s.powderPatterns) {
        p->phases = m->phasePointers();
        m->powderPatterns.push_back(p.release());
    }
    m->fitConstraints = s.fitConstraints;
    m->fliFile = s.fliFile;
    m->intFile = s.intFile;
    m->fitWeight = s.fitWeight;
    m->refineNuclear = s.refineNuclear;
    return m;
}

QByteArray sampleBytes(const MainWindowUnderTest& m)
{
    SampleFile s;
    for (const std::unique_ptr<MagMode>& p : m.phases)
        s.phases.push_back(std::make_unique<MagMode>(*p));
    for (const PowderPattern* p : m.powderPatterns)
        s.powderPatterns.push_back(std::make_unique<PowderPattern>(*p));
    s.linkPatterns();
    s.fitConstraints = m.fitConstraints;
    s.fliFile = m.fliFile;
    s.intFile = m.intFile;
    s.fitWeight = m.fitWeight;
    s.refineNuclear = m.refineNuclear;
    s.purelyMagnetic = m.purelyMagnetic;
    s.refineFlippingRatios = m.refineFlippingRatios;
    s.useMultipoles = m.useMultipoles;
    s.wavelength = m.wavelength;
    return writeSampleFile(s);
}

QStringList answering(const std::function<void()>& run, int answer)
{
    QStringList shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&shown, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown << box->windowTitle() + QStringLiteral(": ") + box->text();
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                if (yes && answer)
                    box->done(answer);
                else if (box->defaultButton())
                    box->defaultButton()->click();
                else
                    box->done(QMessageBox::Ok);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                shown << QStringLiteral("file dialog: ") + dialog->windowTitle();
                dialog->reject();
            }
        }
        (void)modal;
    });
    poll.start();
    run();
    poll.stop();
    return shown;
}

FitWindowUnderTest* openFit(MainWindowUnderTest& m, QStringList* shown)
{
    const QStringList boxes =
        answering([&m] { m.findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    if (shown) *shown = boxes;
    return m.fitWindowUnderTest();
}

void polarisationOnly(FitWindowUnderTest& fit)
{
    fit.ui->weightPolar->setMaximum(1);
    fit.ui->weightPolar->setEnabled(true);
    fit.ui->weightPolar->setValue(1);
    fit.ui->weightInts->setValue(0);
    fit.ui->weightPatterns->setValue(0);
    fit.ui->fitButton->setEnabled(true);
}

bool typeIntoCell(QTableWidget* table, int row, int column, const QString& text)
{
    return tablecells::typeInto(table, row, column, text);
}

bool toggleCellCheck(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable)) return false;
    const Qt::CheckState before = item->checkState();
    table->setCurrentItem(item);
    QTest::keyClick(table, Qt::Key_Space);
    QCoreApplication::processEvents();
    return item->checkState() != before;
}

} // namespace fitfixture
