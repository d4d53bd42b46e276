/*
 * Drives a fit window without a person: file questions are answered through the hook all fit
 * windows share, message boxes through their buttons, and table cells through simulated keys. The
 * hook is replaced for the life of a FileAnswers and then put back, so nested ones must end in
 * reverse order.
 */
#include "fit_fixture.h"

#include "message_boxes.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "tests/widgets/support/table_cells.h"
#include "ui_fit_window.h"
#include "widgets/file_question.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace fitfixture {

FileAnswers::FileAnswers(QStringList answers, QStringList* asked)
    : answers_(std::move(answers)), asked_(asked), before_(Fit_window::fileQuestion.askFileName)
{
    Fit_window::fileQuestion.askFileName = [this](const QString& caption, const QString&, const QString&,
                                                  bool) {
        if (asked_) *asked_ << QStringLiteral("file dialog: ") + caption;
        // A null string stands for a cancelled dialog.
        return answers_.isEmpty() ? QString() : answers_.takeFirst();
    };
}

FileAnswers::~FileAnswers()
{
    Fit_window::fileQuestion.askFileName = before_;
}

QStringList answering(const std::function<void()>& run, int answer)
{
    QStringList shown;
    std::unique_ptr<FileAnswers> cancel;
    // Installed only when no hook is set, so an outer FileAnswers keeps answering and recording in
    // its own list.
    if (!Fit_window::fileQuestion.askFileName) cancel = std::make_unique<FileAnswers>(QStringList(), &shown);
    boxesAnswered(run, [&shown, answer](QMessageBox& box) {
        shown << box.windowTitle() + QStringLiteral(": ") + box.text();
        // An answer of 0 means the default button, even where Yes is offered.
        if (box.button(QMessageBox::Yes) && answer)
            box.done(answer);
        else if (box.defaultButton())
            box.defaultButton()->click();
    });
    return shown;
}

void polarisationOnly(FitWindowUnderTest& fit)
{
    // The maximum is raised first because a spin box clamps its value to the range.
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
    // Reports whether the key really changed the check, not merely that it was sent.
    return item->checkState() != before;
}

} // namespace fitfixture
