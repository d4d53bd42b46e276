// The instrument dialog driven as a person would: opened on a document's host as the launcher opens it,
// presets chosen, the geometry switched, a repeated axis refused, OK storing the instrument through the
// host's edit. (The main window's store of it for the next start and its vertical axis of a normal-beam
// instrument: tests/app/main_window.)
#include "tools/orientation/instrument_window.h"
#include "ui_instrument_window.h"

#include "message_boxes.h"
#include "orientation_host.h"

#include "tools/orientation/ub_calc.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

namespace {

class InstrumentWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString refused = s.apply(s.bccIron(cellOf(2.8665, 2.8665, 2.8665, 90, 90, 90)));
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    Instrument_window* open() { return s.open<Instrument_window>("actionInstrument"); }
    void ok(Instrument_window* w) { w->ui->buttonBox->button(QDialogButtonBox::Ok)->click(); }
    OrientationHost s;
};

TEST_F(InstrumentWindow, OpensWithTheStoredInstrumentAndOneAtATime)
{
    Instrument_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Instrument");
    EXPECT_EQ(w->ui->instrument->currentText(), "Q8");
    EXPECT_EQ(w->ui->scattGeom->currentText(), "normal beam");
    EXPECT_FALSE(w->ui->chmin->isEnabled());
    EXPECT_TRUE(w->ui->numin->isEnabled());
    EXPECT_EQ(w->ui->theta_label->text(), QString("2") + QChar(0x03b8));
    EXPECT_EQ(w->ui->chmin->minimum(), -360.0);
    EXPECT_EQ(w->ui->chmax->maximum(), 360.0);
    EXPECT_EQ(w->ui->thmin->minimum(), -180.0);
    EXPECT_EQ(open(), w); // raised, not a second one
    EXPECT_EQ(s.host->findChildren<Instrument_window*>().size(), 1u);
    w->close();
    EXPECT_EQ(s.openWindow<Instrument_window>(), nullptr); // it told its host it is gone
}

TEST_F(InstrumentWindow, PresetsAndGeometries)
{
    Instrument_window* w = open();
    w->ui->instrument->setCurrentText("Q42");
    EXPECT_EQ(w->ui->scattGeom->count(), 3);
    EXPECT_EQ(w->ui->scattGeom->itemText(2), "minimum tilt");
    EXPECT_EQ(w->ui->xaxis->currentText(), "-x");
    EXPECT_EQ(w->ui->zaxis->currentText(), "-z");
    EXPECT_EQ(w->ui->LR->currentText(), "left");
    EXPECT_EQ(w->ui->nusense->currentText(), "CW");
    EXPECT_EQ(w->ui->chmax->value(), 120.0);
    w->ui->scattGeom->setCurrentText("minimum tilt");
    EXPECT_EQ(w->ui->chmin->value(), 85.0);
    EXPECT_EQ(w->ui->phmax->value(), 5.0);
    EXPECT_EQ(w->ui->chi_label->text(), "gl:");
    EXPECT_FALSE(w->ui->chiQuadrant->isEnabled());
    w->ui->scattGeom->setCurrentText("4 circle");
    EXPECT_EQ(w->ui->chmin->value(), -30.0);
    EXPECT_EQ(w->ui->chmax->value(), 120.0);
    EXPECT_EQ(w->ui->chi_label->text(), QString(QChar(0x03c7)) + ":");

    w->ui->instrument->setCurrentText("Q58");
    w->ui->scattGeom->setCurrentText("normal beam");
    EXPECT_EQ(w->ui->xaxis->currentText(), "+x");
    EXPECT_EQ(w->ui->zaxis->currentText(), "+z");
    w->ui->scattGeom->setCurrentText("4 circle");
    EXPECT_EQ(w->ui->xaxis->currentText(), "-x");
    EXPECT_EQ(w->ui->zaxis->currentText(), "-z");
}

// The preset's first geometry decides which angles can be edited, whatever geometry was shown before:
// normal beam has no chi and phi circles but the detector's nu, a four-circle the other way round.
TEST_F(InstrumentWindow, ChoosingAnInstrumentEnablesTheAnglesOfItsFirstGeometry)
{
    struct Case
    {
        const char* instrument;
        const char* geometry;
    };
    const Case cases[] = {{"Q42", "4 circle"},  {"Q8", "normal beam"}, {"Q71", "4 circle"}, {"Q58", "4 circle"},
                          {"Q8", "normal beam"}, {"Q64", "4 circle"},   {"custom", "4 circle"}};
    Instrument_window* w = open();
    ASSERT_EQ(w->ui->scattGeom->currentText(), "normal beam");
    const Ui::Instrument_window& f = *w->ui;
    for (const Case& c : cases) {
        // chosen from the list as a person does: the box opened, the entry picked with the keys
        QComboBox* box = f.instrument;
        box->setFocus();
        const int target = box->findText(QLatin1String(c.instrument));
        ASSERT_GE(target, 0) << c.instrument;
        while (box->currentIndex() != target)
            QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(f.scattGeom->currentText(), QLatin1String(c.geometry)) << c.instrument;
        const bool fourCircle = QLatin1String(c.geometry) == QLatin1String("4 circle");
        for (QWidget* chiPhi : {static_cast<QWidget*>(f.chmin), static_cast<QWidget*>(f.chmax),
                                static_cast<QWidget*>(f.chzer), static_cast<QWidget*>(f.phmin),
                                static_cast<QWidget*>(f.phmax), static_cast<QWidget*>(f.phzer),
                                static_cast<QWidget*>(f.chisense), static_cast<QWidget*>(f.phisense),
                                static_cast<QWidget*>(f.chiQuadrant)})
            EXPECT_EQ(chiPhi->isEnabled(), fourCircle) << c.instrument << " " << chiPhi->objectName().toStdString();
        for (QWidget* nu : {static_cast<QWidget*>(f.numin), static_cast<QWidget*>(f.numax),
                            static_cast<QWidget*>(f.nuzer), static_cast<QWidget*>(f.nusense)})
            EXPECT_EQ(nu->isEnabled(), !fourCircle) << c.instrument << " " << nu->objectName().toStdString();
    }
}

// OK reaches the model through the host's edit.
TEST_F(InstrumentWindow, OkStoresTheInstrument)
{
    Instrument_window* w = open();
    w->ui->instrument->setCurrentText("Q71");
    w->ui->thzer->setValue(1.5);
    w->ui->blindaction->setCurrentIndex(3);
    ok(w);
    EXPECT_EQ(s.openWindow<Instrument_window>(), nullptr);
    const Instrument& in = s.instrument();
    EXPECT_EQ(in.name, "Q71");
    EXPECT_EQ(in.scattGeom, "4 circle");
    EXPECT_EQ(in.chiQuadrant, 1);
    EXPECT_EQ(in.chisense, -1);
    EXPECT_EQ(in.thzer, 1.5);
    EXPECT_EQ(in.zeros(0), 1.5);
    EXPECT_EQ(in.blindaction, 3);
    EXPECT_EQ(in.chmin, 90.0);
}

TEST_F(InstrumentWindow, ARepeatedAxisIsRefusedAndTheDialogStays)
{
    Instrument_window* w = open();
    w->ui->instrument->setCurrentText("custom");
    w->ui->yaxis->setCurrentText("+x"); // +x +x +z
    const std::vector<ShownBox> boxes = boxesShownBy([&] { ok(w); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("singular")) << boxes[0].text.toStdString();
    EXPECT_EQ(s.openWindow<Instrument_window>(), w);
    EXPECT_EQ(s.instrument().name, "Q8");
    EXPECT_EQ(s.instrument().y, "+y");
}

// The instrument changed elsewhere while the dialog is open, as the main window stores one.
void changeElsewhere(OrientationHost& s, const std::function<void(Instrument&)>& edit)
{
    Instrument in = s.instrument();
    edit(in);
    in.setZeros();
    in.setLimits();
    in.setTrans();
    QString why;
    ASSERT_TRUE(s.host->changeOrientation(&in, nullptr, &why)) << why.toStdString();
}

TEST_F(InstrumentWindow, OkKeepsWhatWasChangedElsewhereAndStoresWhatWasTyped)
{
    Instrument_window* w = open();
    changeElsewhere(s, [](Instrument& in) {
        in.thzer = 2.5;
        in.omegasense = -in.omegasense;
    });
    const int sense = s.instrument().omegasense;
    w->ui->blindaction->setCurrentIndex(2);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { ok(w); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(s.openWindow<Instrument_window>(), nullptr);
    EXPECT_EQ(s.instrument().blindaction, 2);
    EXPECT_EQ(s.instrument().thzer, 2.5);
    EXPECT_EQ(s.instrument().zeros(0), 2.5);
    EXPECT_EQ(s.instrument().omegasense, sense);
}

// A value typed in the dialog that was changed otherwise elsewhere is overwritten only when the person
// says so; No keeps the dialog open and the instrument as it is.
TEST_F(InstrumentWindow, OkAsksBeforeOverwritingAValueChangedElsewhereToo)
{
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        Instrument_window* w = open();
        changeElsewhere(s, [](Instrument& in) { in.thzer = 2.5; });
        w->ui->thzer->setValue(1.0);
        const std::vector<ShownBox> boxes = boxesShownBy([&] { ok(w); }, answer);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains("2theta zero")) << boxes[0].text.toStdString();
        const bool yes = answer == QMessageBox::Yes;
        EXPECT_EQ(s.openWindow<Instrument_window>(), yes ? nullptr : w);
        EXPECT_EQ(s.instrument().thzer, yes ? 1.0 : 2.5);
        if (!yes) w->ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
        changeElsewhere(s, [](Instrument& in) { in.thzer = 0.0; });
    }
}

} // namespace
