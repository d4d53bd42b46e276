// The guides-to-the-eye list and its editor driven as a person would on a document's host: opened as the
// tool-window table builds it, guides made, duplicated, deleted, refused, kept through closing and
// reopening the list, and a phase switch that must not redirect the list.
#include "tools/view3d_editors/globjectedit_window.h"
#include "tools/view3d_editors/guidestotheeye_window.h"

#include "app/tool_windows.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "tools/view3d_editors/editor_windows.h"
#include "widget_test_support.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QDial>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

QStringList texts(const std::vector<ShownBox>& boxes)
{
    QStringList out;
    for (const ShownBox& b : boxes)
        out << b.text;
    return out;
}

// Im-3m bcc iron (a = 2.8665 A) with an iron on the 2a site, as a person enters it into phase `index`.
QString enterBccIron(ProjectHost& doc, int index)
{
    phaseedit::PhaseEdit record =
        doc.recordOfGroup(QStringLiteral("Im-3m"), (structurecalc::Cell() << 2.8665, 2.8665, 2.8665, 90, 90, 90).finished());
    record.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), Eigen::Vector3d::Zero(), 0.35)};
    return doc.commitPhase(record, index);
}

class Guides : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        addEditorWindows(table);
        const QString refused = enterBccIron(*doc, 0);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        QObject::connect(&doc->project.notifier(), &ModelNotifier::changed, doc.get(),
                         [this](const ModelChange& c) { announced.insert(announced.end(), c.phases.begin(), c.phases.end()); });
    }
    // As the launcher opens the "Guides to the eye" kind: made on the host and shown.
    GuidesToTheEye_window* open()
    {
        const toolwindows::Kind* kind = table.find(QStringLiteral("actionGuides_to_the_eye"));
        EXPECT_NE(kind, nullptr);
        if (!kind) return nullptr;
        auto* w = qobject_cast<GuidesToTheEye_window*>(kind->make(doc.get(), 0));
        w->show();
        return w;
    }
    QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }
    QDoubleSpinBox* box(QWidget* w, const char* name) { return w->findChild<QDoubleSpinBox*>(QLatin1String(name)); }
    QListWidget* list(GuidesToTheEye_window* w) { return w->findChild<QListWidget*>("listWidget"); }
    // New, the type, the editor.
    GLObjectEdit_window* newGuide(GuidesToTheEye_window* w, const QString& type)
    {
        const WhenShown<QInputDialog> choose([&type](QInputDialog& d) {
            d.setTextValue(type);
            d.accept();
        });
        QTest::mouseClick(button(w, "newButton"), Qt::LeftButton);
        return w->lastEditor();
    }
    QStringList ok(GLObjectEdit_window* e)
    {
        return texts(boxesShownBy([e] {
            QTest::mouseClick(e->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }));
    }
    const std::vector<GuideToTheEye>& guides(int phase = 0) const
    {
        return doc->project.phases()[std::size_t(phase)]->plotControls.guides;
    }
    // A duplicate of the phase (it holds no guides yet), shown as the phase menu shows it.
    void duplicatePhase()
    {
        ASSERT_TRUE(guides().empty());
        const QString refused = enterBccIron(*doc, 1);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        doc->showPhase(1);
    }

    toolwindows::Factories table;
    std::unique_ptr<ProjectHost> doc;
    std::vector<int> announced;
};

TEST_F(Guides, ANewSphereReachesThePhase)
{
    // One at a time, kept on top: a request while it is open does nothing (the launcher, tests/app).
    EXPECT_EQ(table.find(QStringLiteral("actionGuides_to_the_eye"))->instances, toolwindows::Instances::KeepOpen);
    GuidesToTheEye_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(windowplace::keptOnTop(*w));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Guides to the eye"));
    EXPECT_FALSE(button(w, "editButton")->isEnabled());
    EXPECT_TRUE(button(w, "newButton")->isEnabled());

    announced.clear();
    GLObjectEdit_window* e = newGuide(w, "sphere");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("New sphere"));
    EXPECT_DOUBLE_EQ(box(e, "radius")->value(), 10);
    EXPECT_FALSE(box(e, "dirX")->isVisible());
    box(e, "posX")->setValue(0.5);
    box(e, "posY")->setValue(0.25);
    box(e, "radius")->setValue(12);
    EXPECT_TRUE(announced.empty()); // nothing reaches the phase before OK
    EXPECT_TRUE(ok(e).isEmpty());
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(guides()[0].type, QStringLiteral("sphere"));
    EXPECT_EQ(guides()[0].position, Eigen::Vector3d(0.5, 0.25, 0));
    EXPECT_DOUBLE_EQ(guides()[0].number1, 12);
    EXPECT_EQ(guides()[0].color1, RgbaColor(0, 0, 255));
    EXPECT_EQ(list(w)->item(0)->text(), QStringLiteral("sphere at (0.5 0.25 0)"));
    // one change of the phase, which every view redraws from (the main view: tests/app/main_window)
    EXPECT_EQ(announced, std::vector<int>{0});
    EXPECT_TRUE(button(w, "editButton")->isEnabled());
}

TEST_F(Guides, DuplicateAndDeleteChangeThePhaseAtOnce)
{
    GuidesToTheEye_window* w = open();
    for (const char* type : {"arrow", "box", "text"}) {
        GLObjectEdit_window* e = newGuide(w, type);
        box(e, "posZ")->setValue(0.5);
        ASSERT_TRUE(ok(e).isEmpty()) << type;
    }
    ASSERT_EQ(guides().size(), 3u);
    list(w)->setCurrentRow(1);
    QTest::mouseClick(button(w, "duplicateButton"), Qt::LeftButton);
    ASSERT_EQ(guides().size(), 4u);
    EXPECT_EQ(guides()[2].type, QStringLiteral("box"));
    EXPECT_EQ(guides()[2].planes.size(), 6u);
    EXPECT_EQ(list(w)->currentRow(), 2);
    QTest::mouseClick(button(w, "deleteButton"), Qt::LeftButton);
    QTest::mouseClick(button(w, "deleteButton"), Qt::LeftButton);
    ASSERT_EQ(guides().size(), 2u);
    EXPECT_EQ(guides()[0].type, QStringLiteral("arrow"));
    EXPECT_EQ(guides()[1].type, QStringLiteral("text"));
    EXPECT_EQ(list(w)->count(), 2);
}

TEST_F(Guides, ACollinearPlaneIsRefusedAndTheEditorStaysOpen)
{
    GuidesToTheEye_window* w = open();
    GLObjectEdit_window* e = newGuide(w, "plane");
    auto* points = e->findChild<QSpinBox*>("points");
    auto* table = e->findChild<QTableWidget*>("pointsTable");
    EXPECT_EQ(points->value(), 3);
    EXPECT_EQ(points->minimum(), 3);
    points->setValue(6);
    points->setValue(3); // one step back down: three rows again
    ASSERT_EQ(table->rowCount(), 3);
    qobject_cast<QDoubleSpinBox*>(table->cellWidget(2, 0))->setValue(2);
    qobject_cast<QDoubleSpinBox*>(table->cellWidget(2, 2))->setValue(0);
    EXPECT_EQ(ok(e), QStringList{"First 3 points do not define a plane!"});
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(guides().empty());
    EXPECT_EQ(list(w)->count(), 0);
    // a box with an edge 0 likewise
    GLObjectEdit_window* b = newGuide(w, "box");
    box(b, "dirY")->setValue(0);
    EXPECT_EQ(ok(b), QStringList{"A box needs three edges longer than 0 (L x W x H)."});
    EXPECT_TRUE(guides().empty());
}

// An editor names its guide, not a row: after that guide is deleted its OK changes nothing; an editor
// of another guide still edits that guide after rows shifted.
TEST_F(Guides, AnEditorOfADeletedGuideChangesNothing)
{
    GuidesToTheEye_window* w = open();
    for (double x : {0.1, 0.2}) {
        GLObjectEdit_window* e = newGuide(w, "sphere");
        box(e, "posX")->setValue(x);
        ASSERT_TRUE(ok(e).isEmpty());
    }
    list(w)->setCurrentRow(1);
    QTest::mouseClick(button(w, "editButton"), Qt::LeftButton);
    QPointer<GLObjectEdit_window> second = w->lastEditor();
    list(w)->setCurrentRow(0);
    QTest::mouseClick(button(w, "editButton"), Qt::LeftButton);
    QPointer<GLObjectEdit_window> first = w->lastEditor();
    QTest::mouseClick(button(w, "deleteButton"), Qt::LeftButton);
    ASSERT_EQ(guides().size(), 1u);

    box(first, "posX")->setValue(0.9);
    EXPECT_EQ(ok(first), QStringList{"This guide was deleted after the editor opened; nothing was changed."});
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_DOUBLE_EQ(guides()[0].position.x(), 0.2);

    box(second, "posX")->setValue(0.7);
    EXPECT_TRUE(ok(second).isEmpty());
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_DOUBLE_EQ(guides()[0].position.x(), 0.7);
}

TEST_F(Guides, APhaseSwitchNeverAltersTheOtherPhasesGuides)
{
    duplicatePhase();
    ASSERT_EQ(doc->project.phases().size(), 2u);
    const int shown = doc->currentPhase();
    const int other = 1 - shown;
    GuidesToTheEye_window* w = open();
    GLObjectEdit_window* e = newGuide(w, "sphere");
    ASSERT_TRUE(ok(e).isEmpty());
    doc->showPhase(other);
    ASSERT_EQ(doc->currentPhase(), other);
    QTest::mouseClick(button(w, "duplicateButton"), Qt::LeftButton);
    EXPECT_EQ(guides(shown).size(), 2u);
    EXPECT_TRUE(guides(other).empty());
    GLObjectEdit_window* later = newGuide(w, "arrow");
    ASSERT_TRUE(ok(later).isEmpty());
    EXPECT_EQ(guides(shown).size(), 3u);
    EXPECT_TRUE(guides(other).empty());
}

TEST_F(Guides, GuidesComeBackWhenTheListIsOpenedAgain)
{
    QPointer<GuidesToTheEye_window> w = open();
    GLObjectEdit_window* e = newGuide(w, "arrow");
    box(e, "posX")->setValue(0.25);
    box(e, "dirX")->setValue(1);
    box(e, "coneRadius")->setValue(0.4);
    ASSERT_TRUE(ok(e).isEmpty());
    e = newGuide(w, "ellipse");
    box(e, "dirX")->setValue(0.8);
    e->findChild<QDial*>("alpha")->setValue(200);
    ASSERT_TRUE(ok(e).isEmpty());
    e = newGuide(w, "plane");
    ASSERT_TRUE(ok(e).isEmpty());
    e = newGuide(w, "text");
    e->findChild<QLineEdit*>("text")->setText(QStringLiteral("Fe site"));
    e->findChild<QSpinBox*>("textSize")->setValue(20);
    ASSERT_TRUE(ok(e).isEmpty());
    ASSERT_EQ(guides().size(), 4u);
    GuidesToTheEye_window* shut = w.data();
    w->close();
    EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{shut});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // Saving and opening the file: tests/app/main_window.

    // the reopened list shows them, and an ellipse opens with the axes it stores
    GuidesToTheEye_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(list(again)->count(), 4);
    list(again)->setCurrentRow(1);
    QTest::mouseClick(button(again, "editButton"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(box(again->lastEditor(), "dirX")->value(), 0.8);
    list(again)->setCurrentRow(3);
    QTest::mouseClick(button(again, "editButton"), Qt::LeftButton);
    EXPECT_EQ(again->lastEditor()->findChild<QSpinBox*>("textSize")->value(), 20);
    EXPECT_EQ(again->lastEditor()->findChild<QLineEdit*>("text")->text(), QStringLiteral("Fe site"));
}

} // namespace
