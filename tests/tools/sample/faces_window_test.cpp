// The crystal-faces window on a document's host, as a person drives it: a cubic phase with its orientation
// matrix, a 5 mm block of six faces opened, a distance typed, a row deleted from its header menu, the zoom
// at its minimum, a photo series generated, loaded, played and reloaded from its index, bad series refused
// with the faces kept, a colour chosen through the colour dialog, and OK writing the crystal through the
// model operation. The view is drawn under Xvfb and saved for a person to look at.
#include "tools/sample/faces_window.h"

#include "app/color_window.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "tools/sample/crystal_frames.h"
#include "tools/sample/glwidget2.h"
#include "widget_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QOpenGLContext>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class FacesWindowFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        // P1, a = b = c = 5, one Fe at the origin (B 0.3), as the structure panels commit it.
        phaseedit::PhaseEdit record;
        record.groupSymbol = QStringLiteral("P1");
        record.groupKnown = true;
        record.cell << 5.0, 5.0, 5.0, 90.0, 90.0, 90.0;
        record.operators.emplace_back();
        phaseedit::SiteRow fe;
        fe.label = QStringLiteral("Fe");
        fe.recognised = true;
        fe.B = 0.3;
        record.sites.push_back(fe);
        const QString refused = doc->commitPhase(record);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        const Eigen::Matrix3d UB = 0.2 * Eigen::Matrix3d::Identity();
        QString why;
        ASSERT_TRUE(app().changeOrientation(nullptr, &UB, &why)) << why.toStdString();
        host = facesHostOf(app());
    }
    AppHost& app() { return *doc; }
    const AbsorptionCorrection& crystal() { return app().phaseList().front()->absorption; }

    // The six faces of a block da × db × dc (mm) perpendicular to a*, b*, c*, as "Initialize" stores them.
    void storeBlock(double da, double db, double dc)
    {
        ASSERT_TRUE(app().changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            Eigen::MatrixXd f(6, 5);
            f << 1, 0, 0, da / 2, 0, -1, 0, 0, da / 2, 0, 0, 1, 0, db / 2, 0, 0, -1, 0, db / 2, 0, 0, 0, 1, dc / 2, 0,
                0, 0, -1, dc / 2, 0;
            phases.front()->absorption.faces = f;
            changed.push_back(0);
            return true;
        }));
    }
    std::unique_ptr<Faces_window> open()
    {
        accepted = 0;
        auto w = std::make_unique<Faces_window>(*host, "sampleinfo", [this] { ++accepted; }, doc.get());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    static QTableWidget* table(Faces_window& w) { return w.findChild<QTableWidget*>("tableWidget"); }
    static GLWidget2* view(Faces_window& w) { return w.findChild<GLWidget2*>("widget"); }
    static QStringList column(Faces_window& w, int c)
    {
        QStringList out;
        for (int r = 0; r < table(w)->rowCount(); ++r)
            out << table(w)->item(r, c)->text();
        return out;
    }
    static void ok(Faces_window& w)
    {
        QTest::mouseClick(w.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    QStringList images(const QString& dir, int n)
    {
        QStringList files;
        for (int i = 0; i < n; ++i) {
            QImage im(320, 240, QImage::Format_RGB32);
            im.fill(QColor(40 + 20 * i, 60, 90));
            QPainter p(&im);
            p.fillRect(120, 80, 80, 80, Qt::lightGray); // the crystal
            p.end();
            files << dir + QStringLiteral("/frame %1.jpg").arg(i);
            EXPECT_TRUE(im.save(files.back()));
        }
        return files;
    }

    std::unique_ptr<ProjectHost> doc;
    std::unique_ptr<FacesHost> host;
    int accepted = 0;
};

// The photo player shows the accent's pictures, no captions, in light and dark mode (the dark accent
// pictures where the accent has them); the rotation buttons take the mode's colours.
TEST_F(FacesWindowFlow, PlayerButtonsAreThemedPictures)
{
    const struct
    {
        bool dark;
        const char* accent;
        const char* suffix;
        const char* background;
    } modes[] = {{false, "Blue", "", "#ffffff"}, {true, "Red", "_dark", "#313337"}, {true, "Green", "", "#313337"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.accent);
        {
            QSettings settings;
            settings.setValue("Quorvex/view/darkMode", m.dark);
            settings.setValue("Quorvex/view/themeColor", QString::fromLatin1(m.accent));
        }
        auto w = open();
        for (const char* name : {"play", "playback", "stop", "next", "previous"}) {
            SCOPED_TRACE(name);
            const QString path = QStringLiteral(":/resources/icons/") + m.accent + "/icon_" + name + m.suffix + ".png";
            ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        }
        for (const char* button : {"playPushButton", "playbackPushButton", "stopPushButton", "nextFramePushButton",
                                   "previousFramePushButton"}) {
            QPushButton* b = w->findChild<QPushButton*>(button);
            ASSERT_NE(b, nullptr) << button;
            EXPECT_TRUE(b->text().isEmpty()) << button;
            EXPECT_FALSE(b->icon().pixmap(27, 27).isNull()) << button;
            EXPECT_FALSE(b->toolTip().isEmpty()) << button;
        }
        EXPECT_FALSE(w->findChild<QPushButton*>("stopPushButton")->isEnabled());
        for (const char* button : {"plus90", "plus180", "minus90", "minus180"})
            EXPECT_TRUE(w->findChild<QToolButton*>(button)->styleSheet().contains(m.background)) << button;
    }
}

TEST_F(FacesWindowFlow, BlockOpensEditsAndIsStoredOnOk)
{
    storeBlock(5, 5, 5);
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Set crystal faces");
    EXPECT_EQ(column(*w, 3), QStringList({"2.5", "2.5", "2.5", "2.5", "2.5", "2.5"}));
    EXPECT_EQ(column(*w, 4), QStringList({"yes", "yes", "yes", "yes", "yes", "yes"}));
    EXPECT_EQ(view(*w)->edgeLines.size(), 24u);

    // a distance typed into row 1 moves that face out to 3 mm
    QTableWidget* t = table(*w);
    t->setCurrentCell(0, 3);
    t->editItem(t->item(0, 3));
    QLineEdit* editor = t->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "3");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on the next turn of the event loop
    EXPECT_TRUE(w->isVisible()); // Return ends the edit, not the dialog
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(t->item(0, 3)->text(), "3");
    EXPECT_NEAR(-view(*w)->planes[0].constant, 3 * 0.2, 1e-12);

    // photographs taken at chi = 60: the record keeps it, and planes it recomputes (as after reopening a
    // sample file) are those OK stored
    w->findChild<QSpinBox*>("spinBox_2")->setValue(60);
    ok(*w);
    EXPECT_EQ(accepted, 1);
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(crystal().planes.size(), 6u);
    EXPECT_EQ(crystal().frameChi, 60.0);
    {
        // the stored planes are the ones the stored faces give
        const std::vector<Plane>& stored = crystal().planes;
        AbsorptionCorrection recalculated = crystal();
        recalculated.calculatePlanes();
        ASSERT_EQ(recalculated.planes.size(), stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_LT((recalculated.planes[i].normal - stored[i].normal).norm(), 1e-9) << i;
            EXPECT_NEAR(recalculated.planes[i].constant, stored[i].constant, 1e-9) << i;
        }
    }
    EXPECT_NEAR(crystal().calculateVolume(), 5.5 * 5 * 5, 1e-9);
    EXPECT_NEAR(crystal().faces(0, 3), 3.0, 1e-12);
    EXPECT_EQ(crystal().frameRight, "+x");
    // the window's geometry is kept for the next one
    QSettings settings;
    EXPECT_TRUE(settings.contains("Quorvex/FCsize"));
    EXPECT_TRUE(settings.contains("Quorvex/FCpos"));

    // opened again, it shows the stored faces
    auto again = open();
    EXPECT_EQ(column(*again, 3), QStringList({"3", "2.5", "2.5", "2.5", "2.5", "2.5"}));
}

// "Adjust size" from the view's menu makes the view square by narrowing the window, and only that.
TEST_F(FacesWindowFlow, AdjustSizeMakesTheViewSquare)
{
    storeBlock(5, 5, 5);
    auto w = open();
    w->resize(1037, 723);
    if (w->layout()) w->layout()->activate();
    GLWidget2* v = view(*w);
    ASSERT_GT(v->width(), v->height() + 10);
    const int height = w->height();
    emit v->customContextMenuRequested(QPoint(10, 10));
    QMenu* menu = nullptr;
    for (QMenu* m : w->findChildren<QMenu*>())
        menu = m;
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "Adjust size");
    menu->actions().front()->trigger();
    // within one step of 5 pixels of square; the height is left alone
    EXPECT_LE(std::abs(v->width() - v->height()), 5) << v->width() << " x " << v->height();
    EXPECT_EQ(w->height(), height);
    EXPECT_GE(w->width(), w->minimumWidth());
}

TEST_F(FacesWindowFlow, DeleteZoomAndCancel)
{
    storeBlock(5, 5, 5);
    auto w = open();
    QTableWidget* t = table(*w);
    QSlider* slider = w->findChild<QSlider*>("paramSlider");
    t->cellClicked(2, 3);
    t->setCurrentCell(2, 3);
    EXPECT_TRUE(slider->isEnabled());
    // "Delete" from the row header's menu
    QHeaderView* header = t->verticalHeader();
    emit header->customContextMenuRequested(QPoint(5, header->sectionViewportPosition(2) + 3));
    QMenu* menu = nullptr;
    for (QMenu* m : w->findChildren<QMenu*>())
        if (m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    menu->actions().front()->trigger();
    menu->close();
    EXPECT_EQ(t->rowCount(), 5);
    EXPECT_EQ(view(*w)->planes.size(), 5u);
    // open on one side, the box's sides keep two corners each: only the end face is closed
    EXPECT_EQ(column(*w, 4).count("yes"), 1);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(w->activeRow(), -1);
    const std::vector<Plane> before = view(*w)->planes;
    slider->setValue(40); // a slider left enabled would edit a face that is gone
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(view(*w)->planes[i].constant, before[i].constant);

    // the zoom stops at 0.05: the scale never reaches 0
    QDoubleSpinBox* zoom = w->findChild<QDoubleSpinBox*>("zoom");
    zoom->setValue(0.0);
    EXPECT_NEAR(zoom->value(), 0.05, 1e-12);
    EXPECT_NEAR(view(*w)->modelScale, 0.01, 1e-12);
    EXPECT_EQ(t->item(0, 3)->text(), "50"); // 2.5 mm at a twentieth of the zoom

    QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(crystal().faces.rows(), 6); // nothing written back
}

TEST_F(FacesWindowFlow, PhotoSeriesLoadsPlaysAndReloads)
{
    storeBlock(5, 5, 5);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList files = images(dir.path(), 8);
    auto w = open();
    w->findChild<QSpinBox*>("lowerAngle")->setValue(0);
    w->findChild<QSpinBox*>("upperAngle")->setValue(70);

    // bad selections are refused before anything is cleared
    std::vector<ShownBox> boxes = boxesShownBy([&] { EXPECT_FALSE(w->loadFrames({files[0]})); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Select at least 2 image files!");
    EXPECT_EQ(table(*w)->rowCount(), 6);
    EXPECT_EQ(view(*w)->planes.size(), 6u);
    boxes = boxesShownBy([&] { EXPECT_FALSE(w->loadFrames({files[0], dir.path() + "/missing.jpg"})); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(table(*w)->rowCount(), 6);
    QFile one(dir.path() + "/one.info");
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write(" D23 \n Quorvex crystal frame file\n  omega :   0.00 chi :   90.00 phi :    0.00\n camera: na / source: na\n"
              "phi :      0.000   frame 0.jpg\n");
    one.close();
    boxes = boxesShownBy([&] { EXPECT_FALSE(w->loadFrames({one.fileName()})); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(table(*w)->rowCount(), 6);
    EXPECT_TRUE(crystal().crystalFramesPath.isEmpty());
    // a pipe among the images, or named as a frame by an index, is refused without waiting on it
    const QString pipe = dir.path() + "/pipe.jpg";
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QFile piped(dir.path() + "/piped.info");
    ASSERT_TRUE(piped.open(QIODevice::WriteOnly));
    piped.write(" D23 \n Quorvex crystal frame file\n  omega :   0.00 chi :   90.00 phi :    0.00\n camera: na / source: na\n"
                "phi :      0.000   frame 0.jpg\nphi :     70.000   pipe.jpg\n");
    piped.close();
    for (const QStringList& selection : {QStringList{files[0], pipe}, QStringList{piped.fileName()}}) {
        boxes = boxesShownBy([&] { EXPECT_FALSE(w->loadFrames(selection)); });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains("not a regular file")) << boxes[0].text.toStdString();
        EXPECT_EQ(table(*w)->rowCount(), 6);
        EXPECT_TRUE(crystal().crystalFramesPath.isEmpty());
    }
    ASSERT_TRUE(QFile::remove(pipe));

    // eight images over 0..70: 10 degrees a frame; the index is written beside them and its path stored
    ASSERT_TRUE(w->loadFrames(files));
    const QString index = dir.path() + "/crystalFrames.info";
    EXPECT_EQ(crystal().crystalFramesPath, index);
    EXPECT_EQ(table(*w)->rowCount(), 0);
    EXPECT_TRUE(view(*w)->planes.empty());
    crystalframes::Series series;
    ASSERT_TRUE(crystalframes::readIndex(index, series, nullptr));
    EXPECT_EQ(series.files, files);
    QSlider* frames = w->findChild<QSlider*>("horizontalSlider");
    EXPECT_EQ(frames->maximum(), 7);
    EXPECT_NEAR(view(*w)->aspect, 320.0 / 240.0, 1e-12);
    frames->setValue(3);
    EXPECT_EQ(w->findChild<QSpinBox*>("spinBox")->value(), 30);
    EXPECT_EQ(view(*w)->currentAngle, 30); // the model turns by the series' step

    // played at 4x without Loop it stops at the last frame, the buttons back as before
    w->findChild<QComboBox*>("speed")->setCurrentIndex(4);
    QTest::mouseClick(w->findChild<QPushButton*>("playPushButton"), Qt::LeftButton);
    EXPECT_FALSE(w->findChild<QPushButton*>("playPushButton")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(frames->value(), 7, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QPushButton*>("playPushButton")->isEnabled(), 3000);
    EXPECT_TRUE(w->findChild<QPushButton*>("stopPushButton")->isChecked());
    // +90 is nine frames: the slider stops at the start
    frames->setValue(7);
    QTest::mouseClick(w->findChild<QToolButton*>("minus90"), Qt::LeftButton);
    EXPECT_EQ(frames->value(), 0);

    // a window deleted while it plays leaves nothing running
    w->findChild<QCheckBox*>("loop")->setChecked(true);
    QTest::mouseClick(w->findChild<QPushButton*>("playPushButton"), Qt::LeftButton);
    QTest::qWait(60);
    w.reset();
    QTest::qWait(60);

    // a new window reads the stored index
    auto again = open();
    EXPECT_EQ(again->findChild<QSlider*>("horizontalSlider")->maximum(), 7);
    EXPECT_EQ(again->findChild<QSpinBox*>("upperAngle")->value(), 70);
    EXPECT_EQ(table(*again)->rowCount(), 6); // the stored faces over the photographs
}

TEST_F(FacesWindowFlow, ColourDialogAndTheDrawnView)
{
    QOpenGLContext probe;
    if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
    storeBlock(5, 5, 5);
    QSettings().setValue("Quorvex/view/darkMode", true);
    auto w = open();
    EXPECT_EQ(view(*w)->colours.background, QColor(Qt::black)); // the dark theme's default
    w->grab().save(QDir(testPictureFolder()).filePath(QStringLiteral("faces_window_dark.png")));
    QSettings().setValue("Quorvex/view/darkMode", false);
    QTest::mouseClick(w->findChild<QToolButton*>("bgrColor"), Qt::LeftButton);
    Color_window* dialog = nullptr;
    for (Color_window* d : w->findChildren<Color_window*>())
        if (d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Set background color");
    dialog->findChild<QSpinBox*>("R_val")->setValue(20);
    dialog->findChild<QSpinBox*>("G_val")->setValue(30);
    dialog->findChild<QSpinBox*>("B_val")->setValue(60);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(view(*w)->colours.background, QColor(20, 30, 60));

    const QImage picture = view(*w)->grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    picture.save(QDir(testPictureFolder()).filePath(QStringLiteral("faces_view.png")));
    // the corner shows the background, the centre the crystal in front of it
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2 + 5, 3)).rgb(), QColor(20, 30, 60).rgb());
    EXPECT_NE(QColor(picture.pixel(picture.width() / 2 + 10, picture.height() / 2 + 10)).rgb(), QColor(20, 30, 60).rgb());
    w->grab().save(QDir(testPictureFolder()).filePath(QStringLiteral("faces_window.png")));
    ok(*w);
    EXPECT_EQ(crystal().bgrColor, RgbaColor(20, 30, 60));
}

} // namespace

namespace {

TEST_F(FacesWindowFlow, DragDrawsAFaceAndAClickPicksOne)
{
    storeBlock(5, 5, 5);
    auto w = open();
    GLWidget2* v = view(*w);
    const QPoint centre(v->width() / 2, v->height() / 2);
    // a line dragged across the photograph above the crystal makes a seventh face
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, centre + QPoint(-80, -150));
    QTest::mouseMove(v, centre + QPoint(0, -150));
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, centre + QPoint(80, -150));
    ASSERT_EQ(table(*w)->rowCount(), 7);
    ASSERT_EQ(v->planes.size(), 7u);
    EXPECT_TRUE(v->planes.back().hkl.allFinite());
    EXPECT_NEAR(v->planes.back().hkl.norm(), 1.0, 1e-9);
    EXPECT_GT(table(*w)->item(6, 3)->text().toDouble(), 0.0);
    // a click on the crystal picks the face in front, one beside it picks none
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, centre + QPoint(8, 8));
    EXPECT_GE(w->activeRow(), 0);
    EXPECT_TRUE(w->findChild<QSlider*>("paramSlider")->isEnabled());
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(4, v->height() - 4));
    EXPECT_EQ(w->activeRow(), -1);
}

} // namespace

namespace {

// The test host's group records, which the tool windows' tests build their phases from: a general and a
// special position of Pnma give 8 and 4 atoms in the cell (International Tables), typed by symbol or
// number into the entry and applied; a text no table holds is refused as the apply step refuses it, and
// the phase keeps its group.
TEST(ProjectHostRecords, ATypedGroupGivesItsOperationsAndCellAtoms)
{
    clearTestSettings();
    ProjectHost doc;
    for (const char* typed : {"Pnma", "62", "P n m a", "Pnma_"}) {
        phaseedit::PhaseEdit record =
            doc.recordOfGroup(QString::fromLatin1(typed), (structurecalc::Cell() << 5.5, 7.7, 5.4, 90, 90, 90).finished());
        EXPECT_TRUE(record.groupKnown) << typed;
        record.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), Eigen::Vector3d(0.1, 0.2, 0.3)),
                        ProjectHost::siteRow(QStringLiteral("O"), Eigen::Vector3d(0, 0, 0))};
        const QString refused = doc.commitPhase(record);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        const MagMode& phase = *doc.project.phases().front();
        EXPECT_EQ(phase.spaceGroup, "Pnma") << typed;
        EXPECT_EQ(phase.cellAtoms.size(), 12u) << typed;
        EXPECT_DOUBLE_EQ(phase.b, 7.7);
    }
    // Fd-3m over the Pnma phase, one row fewer: 8a is (1/8, 1/8, 1/8) in origin choice 2 (the entry's
    // default) and the origin in choice 1, 8 atoms either way.
    for (const bool first : {false, true}) {
        phaseedit::PhaseEdit record = doc.recordOfGroup(QStringLiteral("Fd-3m"), (structurecalc::Cell() << 8, 8, 8, 90, 90, 90).finished());
        record.firstChoice = first;
        const Eigen::Vector3d a8 = first ? Eigen::Vector3d::Zero() : Eigen::Vector3d::Constant(0.125);
        record.sites = {ProjectHost::siteRow(QStringLiteral("Si"), a8)};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
        EXPECT_EQ(doc.project.phases().front()->cellAtoms.size(), 8u) << first;
    }
    phaseedit::PhaseEdit unknown = doc.recordOfGroup(QStringLiteral("Xq9"), (structurecalc::Cell() << 5, 5, 5, 90, 90, 90).finished());
    EXPECT_FALSE(unknown.groupKnown);
    unknown.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), Eigen::Vector3d::Zero())};
    EXPECT_EQ(doc.commitPhase(unknown), QStringLiteral("Space group unknown!"));
    EXPECT_EQ(doc.project.phases().front()->spaceGroup, "Fd-3m_OC1"); // the refused text left the group as it was
}

} // namespace
