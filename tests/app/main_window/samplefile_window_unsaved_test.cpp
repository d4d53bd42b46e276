// Reset, Open and quitting over a model changed since it was last opened or saved ask Save / Discard /
// Cancel, as a person meets the question; over an unchanged model they ask nothing.
#include "structure_fixture.h"
#include "tests/fixture_path.h"
#include "widget_test_support.h"

#include "app/document/model_change.h"
#include "model/magmode.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kQuestion = QStringLiteral("The model was changed since it was last opened or saved.");

class UnsavedChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        leave();
        s = std::make_unique<StructureWindow>();
        main().unsavedChangesAnswer = nullptr; // the real question
        main().askFileName = [this](const QString&, const QString&, const QString&, bool save) {
            return save ? savedPath() : otherFile;
        };
        main().show();
        otherFile = dir.filePath(QStringLiteral("other.xml"));
        // The file Open reads: a copper phase written by another window.
        StructureWindow other;
        other.typeGroup(QStringLiteral("Fm-3m"));
        other.typeCell(3.615, 3.615, 3.615, 90, 90, 90);
        other.typeSites({{QStringLiteral("Cu"), {0, 0, 0}, 0.5, 1}});
        ASSERT_TRUE(other.apply().isEmpty());
        ASSERT_TRUE(other.window().saveSampleFile(otherFile));
    }
    void TearDown() override { leave(); }
    // A case that starts again on a new main window leaves the last one first.
    void leave() { leaveSession(s); }
    MainWindowUnderTest& main() { return s->window(); }
    QString savedPath() const { return dir.filePath(QStringLiteral("saved.xml")); }
    void edit()
    {
        s->typeBccIron();
        ASSERT_TRUE(s->apply().isEmpty());
        ironLabel = shownLabel();
    }
    // The command as a person gives it, each box answered with `answer`; the boxes' texts.
    std::vector<ShownBox> run(const QString& command, QMessageBox::StandardButton answer)
    {
        return boxesShownBy(
            [&] {
                if (command == QLatin1String("Close")) {
                    main().close(); // the title bar's close button
                    return;
                }
                const char* action = command == QLatin1String("Reset")  ? "actionReset"
                                     : command == QLatin1String("Quit") ? "actionQuit"
                                                                        : "actionLoad";
                main().findChild<QAction*>(QLatin1String(action))->trigger();
            },
            answer);
    }
    QString shownLabel()
    {
        const MagMode& p = s->phase();
        return !p.sites.empty() && p.sites.front() ? QString::fromStdString(p.sites.front()->label) : QString();
    }
    bool holdsIron() { return !s->phase().cellAtoms.empty() && shownLabel() == ironLabel; }
    QString ironLabel;

    QTemporaryDir dir;
    QString otherFile;
    std::unique_ptr<StructureWindow> s;
};

TEST_F(UnsavedChanges, AfterAnEditEachCommandAsksAndDoesWhatTheAnswerSays)
{
    const char* const commands[] = {"Reset", "Open", "Quit", "Close"};
    const QMessageBox::StandardButton answers[] = {QMessageBox::Cancel, QMessageBox::Discard, QMessageBox::Save};
    for (const char* c : commands)
        for (QMessageBox::StandardButton answer : answers) {
            SetUp();
            edit();
            const QString command = QLatin1String(c);
            const std::string what = std::string(c) + " answered " + std::to_string(int(answer));
            const std::vector<ShownBox> boxes = run(command, answer);
            ASSERT_EQ(boxes.size(), 1u) << what;
            EXPECT_EQ(boxes[0].text, kQuestion) << what;
            EXPECT_EQ(boxes[0].owner, &main()) << what;
            EXPECT_EQ(QFile::exists(savedPath()), answer == QMessageBox::Save) << what;
            const bool wentOn = answer != QMessageBox::Cancel;
            const bool ends = command == QLatin1String("Quit") || command == QLatin1String("Close");
            if (ends) {
                EXPECT_EQ(main().isVisible(), !wentOn) << what;
                EXPECT_TRUE(holdsIron()) << what;
            } else if (command == QLatin1String("Reset")) {
                EXPECT_EQ(holdsIron(), !wentOn) << what;
                EXPECT_TRUE(!wentOn || s->phase().cellAtoms.empty()) << what;
            } else {
                EXPECT_EQ(holdsIron(), !wentOn) << what;
                EXPECT_TRUE(!wentOn || shownLabel().startsWith(QLatin1String("Cu"), Qt::CaseInsensitive)) << what;
            }
            // Quitting without saving leaves the model as changed as it was; a save clears the mark.
            const bool discardedQuit = ends && answer == QMessageBox::Discard;
            EXPECT_EQ(main().modified, !wentOn || discardedQuit) << what;
            QFile::remove(savedPath());
        }
}

TEST_F(UnsavedChanges, FileQuitIsTheLastEntryOfTheFileMenuUnderCtrlQ)
{
    auto* file = main().findChild<QMenu*>(QStringLiteral("menuFile"));
    ASSERT_NE(file, nullptr);
    ASSERT_FALSE(file->actions().isEmpty());
    QAction* quit = file->actions().last();
    EXPECT_EQ(quit->objectName(), QStringLiteral("actionQuit"));
    EXPECT_EQ(quit->text(), QStringLiteral("Quit"));
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(quit->isEnabled());
}

TEST_F(UnsavedChanges, NothingIsAskedBeforeAnEditAfterASaveOrAfterAnOpenedFileIsAppliedAsItIs)
{
    for (const char* c : {"Reset", "Open", "Quit", "Close"}) {
        const QString command = QLatin1String(c);
        SetUp();
        EXPECT_TRUE(run(command, QMessageBox::Cancel).empty()) << c << " on a fresh window";

        SetUp();
        edit();
        main().findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger();
        ASSERT_TRUE(QFile::exists(savedPath()));
        EXPECT_TRUE(run(command, QMessageBox::Cancel).empty()) << c << " after Save as";
        QFile::remove(savedPath());

        SetUp();
        ASSERT_TRUE(main().loadSampleFile(otherFile));
        EXPECT_FALSE(main().modified);
        ASSERT_TRUE(s->apply().isEmpty()); // the panels as the file filled them
        EXPECT_TRUE(run(command, QMessageBox::Cancel).empty()) << c << " after Open and Apply";
    }
}

TEST_F(UnsavedChanges, AnApplyOfTheWavelengthOrTheVerticalAxisAloneMarksTellsAndIsSaved)
{
    // Values of the model rather than of the phase: the phase record is the same before and after.
    struct Case
    {
        const char* box;
        double value;
    };
    for (const Case c : {Case{"lambda", 1.5}, Case{"vert_x", 0.3}, Case{"vert_z", 0.7}}) {
        SetUp();
        ASSERT_TRUE(main().loadSampleFile(otherFile));
        ASSERT_TRUE(s->apply().isEmpty());
        ASSERT_FALSE(main().modified) << c.box;
        const double wavelength = main().wavelength;
        const Eigen::Vector3d axis = main().contents.verticalSampleAxis;
        std::vector<ModelChange> told;
        QObject::connect(&main().project.notifier(), &ModelNotifier::changed,
                         [&told](const ModelChange& t) { told.push_back(t); });
        s->number(c.box)->setValue(c.value);
        ASSERT_TRUE(s->apply().isEmpty()) << c.box;
        EXPECT_TRUE(main().modified) << c.box;
        ASSERT_EQ(told.size(), 1u) << c.box;
        EXPECT_TRUE(told[0].has(ModelChange::Orientation)) << c.box;
        const bool isWavelength = std::string(c.box) == "lambda";
        EXPECT_EQ(main().wavelength, isWavelength ? c.value : wavelength) << c.box;
        EXPECT_EQ(main().contents.verticalSampleAxis == axis, isWavelength) << c.box;
        // Open asks; Save writes the opened file, which Open then reads back.
        const std::vector<ShownBox> boxes = run(QStringLiteral("Open"), QMessageBox::Save);
        ASSERT_EQ(boxes.size(), 1u) << c.box;
        EXPECT_EQ(boxes[0].text, kQuestion) << c.box;
        EXPECT_FALSE(main().modified) << c.box;
        if (isWavelength) EXPECT_EQ(main().wavelength, c.value);
        else EXPECT_FALSE(main().contents.verticalSampleAxis == axis) << c.box;
    }
}

TEST_F(UnsavedChanges, ACancelledSaveKeepsTheModelAndTheCommandWaits)
{
    edit();
    main().askFileName = [](const QString&, const QString&, const QString&, bool) { return QString(); };
    const std::vector<ShownBox> boxes = run(QStringLiteral("Reset"), QMessageBox::Save);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(holdsIron());
    EXPECT_TRUE(main().modified);
}

// A file the open reads other than it holds (a domain named on another arm than its operation gives is read
// on that arm, with a note): the model is not what the file holds, so it is marked changed and closing asks;
// a file read as it is opens unchanged.
TEST_F(UnsavedChanges, AnOpenThatReadsAValueOtherThanTheFileHoldsLeavesTheModelChanged)
{
    const QString moved = fixturePath(QStringLiteral("formats/data/domains_named_on_another_arm.xml"));
    main().askFileName = [&moved](const QString&, const QString&, const QString&, bool) { return moved; };
    const std::vector<ShownBox> opened = run(QStringLiteral("Open"), QMessageBox::Ok);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].text.contains(QStringLiteral("the domain is read on q2"))) << opened[0].text.toStdString();
    ASSERT_EQ(main().project.fileName(), moved);
    EXPECT_TRUE(main().modified);
    for (const char* c : {"Reset", "Open", "Quit", "Close"}) {
        const std::vector<ShownBox> boxes = run(QLatin1String(c), QMessageBox::Cancel);
        ASSERT_EQ(boxes.size(), 1u) << c;
        EXPECT_EQ(boxes[0].text, kQuestion) << c;
        EXPECT_TRUE(main().modified) << c;
    }
    // Saved, the file holds what the model holds: opened again, it is read as it is.
    main().askFileName = [this](const QString&, const QString&, const QString&, bool) { return savedPath(); };
    main().findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger();
    ASSERT_TRUE(QFile::exists(savedPath()));
    EXPECT_FALSE(main().modified);
    EXPECT_TRUE(run(QStringLiteral("Open"), QMessageBox::Ok).empty());
    EXPECT_FALSE(main().modified);
}

} // namespace
