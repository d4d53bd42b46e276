// Numbers typed into the tool windows' boxes key by key, then Return: the box keeps what was typed, no
// button of the window is pressed behind it, and the window stays open.
#include "tests/app/main_window/main_window_under_test.h"
#include "message_boxes.h"
#include "structure_fixture.h"
#include "views_off.h"
#include "widget_test_support.h"

#include "model/magmode.h"
#include "tools/maps/reflist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A value `steps` steps or so from the box's own, inside its range, as a person types it.
bool typedValueFor(const QAbstractSpinBox* box, double steps, double* value, QString* text)
{
    if (const auto* d = qobject_cast<const QDoubleSpinBox*>(box)) {
        const double step = std::max(d->singleStep(), std::pow(10.0, -d->decimals()));
        double v = d->value() + steps * step;
        if (v > d->maximum()) v = d->value() - steps * step;
        v = std::round(v * std::pow(10.0, d->decimals())) / std::pow(10.0, d->decimals());
        if (v < d->minimum() || v > d->maximum() || v == d->value()) return false;
        *value = v;
        *text = d->locale().toString(v, 'f', d->decimals());
        return true;
    }
    if (const auto* i = qobject_cast<const QSpinBox*>(box)) {
        int v = i->value() + int(steps);
        if (v > i->maximum()) v = i->value() - int(steps);
        if (v < i->minimum() || v == i->value()) return false;
        *value = v;
        *text = i->locale().toString(v);
        return true;
    }
    return false;
}

double boxValue(const QAbstractSpinBox* box)
{
    if (const auto* d = qobject_cast<const QDoubleSpinBox*>(box)) return d->value();
    return double(qobject_cast<const QSpinBox*>(box)->value());
}

QString boxName(const QAbstractSpinBox* box, int index)
{
    return box->objectName().isEmpty() ? QStringLiteral("box %1").arg(index) : box->objectName();
}

} // namespace

// LaMnO3 in every tool window of the table: each shown, enabled box typed a step from its value. A box may
// refuse with a message; otherwise it holds the typed value after Return, its window is still open, and
// nothing the window shows in its boxes was set back by a button Return pressed.
TEST(TypedBoxes, EveryNumericBoxOfEveryToolWindowKeepsWhatIsTypedAtReturn)
{
    clearTestSettings();
    const ViewsOff off;
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    w.show();
    s.typeLaMnO3();
    ASSERT_TRUE(s.apply().isEmpty());
    const auto closeAll = [&] {
        boxesShownBy([&] { w.closeToolWindowsForReset(false); }, QMessageBox::No);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    int typed = 0;
    for (const QString& action : w.toolFactories().actions()) {
        SCOPED_TRACE(action.toStdString());
        QPointer<QWidget> window;
        boxesShownBy([&] {
            window = w.openTool(action);
            if (window) window->show();
            QApplication::processEvents();
        });
        if (!window || !window->isVisible()) {
            closeAll();
            continue;
        }
        const auto boxesOf = [](QWidget* in) {
            QList<QAbstractSpinBox*> all;
            for (QAbstractSpinBox* b : in->findChildren<QAbstractSpinBox*>())
                if (b->window() == in) all.push_back(b);
            return all;
        };
        QList<QAbstractSpinBox*> boxes = boxesOf(window);
        for (int t = 0; t < 2 * boxes.size() && window; ++t) {
            const int b = t / 2;
            QPointer<QAbstractSpinBox> box = boxes[b];
            if (!box || !box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
            double value = 0;
            QString text;
            // A step, then several: typed key by key both pass through values the box must not act on.
            if (!typedValueFor(box, t % 2 ? 23.7 : 1.3, &value, &text)) continue;
            const QString name = boxName(box, b);
            SCOPED_TRACE(name.toStdString() + " typed " + text.toStdString());
            const std::vector<ShownBox> shown = boxesShownBy([&] {
                window->activateWindow();
                box->setFocus();
                box->selectAll();
                QTest::keyClicks(box, text);
                if (box) QTest::keyClick(box, Qt::Key_Return);
                QApplication::processEvents();
            });
            ++typed;
            if (!shown.empty()) continue; // refused, and said why
            if (!window || !window->isVisible()) {
                // Return pressed the window's OK: what was typed is what it opens with again.
                closeAll();
                boxesShownBy([&] {
                    window = w.openTool(action);
                    if (window) window->show();
                    QApplication::processEvents();
                });
                ASSERT_TRUE(window && window->isVisible()) << "the window does not open again";
                boxes = boxesOf(window);
                ASSERT_LT(b, boxes.size());
                EXPECT_DOUBLE_EQ(boxValue(boxes[b]), value)
                    << "Return closed the window without taking the value; it opens with " << boxes[b]->text().toStdString();
                continue;
            }
            ASSERT_TRUE(box);
            EXPECT_DOUBLE_EQ(boxValue(box), value) << "the box shows " << box->text().toStdString();
        }
        closeAll();
    }
    EXPECT_GT(typed, 50);
}

namespace {

// Types `text` into `box` key by key over what it showed, then Return.
void typeAndReturn(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
}

class TypedInto : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        s = std::make_unique<StructureWindow>();
        s->window().show();
        s->typeLaMnO3();
        ASSERT_TRUE(s->apply().isEmpty());
    }
    QWidget* open(const char* action)
    {
        QWidget* w = nullptr;
        boxesShownBy([&] {
            w = s->window().openTool(QLatin1String(action));
            QApplication::processEvents();
        });
        return w;
    }
    template <class T> static T* field(QWidget* w, const char* name) { return w->findChild<T*>(QLatin1String(name)); }
    std::unique_ptr<StructureWindow> s;
};

} // namespace

// The powder simulator's "a" moved the phase at each key and was written back half typed (5.00000), and Return
// pressed "Reset parameters"; 2theta min went the same way.
TEST_F(TypedInto, ThePowderSimulatorsCellAndRangeMoveOnceToWhatWasTyped)
{
    QPointer<QWidget> w = open("actionPowder_pattern");
    ASSERT_TRUE(w);
    const double b = s->phase().b;
    typeAndReturn(field<QDoubleSpinBox>(w, "cellA"), QStringLiteral("5.6"));
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(s->phase().a, 5.6);
    EXPECT_EQ(s->phase().b, b);
    EXPECT_EQ(field<QDoubleSpinBox>(w, "cellA")->value(), 5.6);
    typeAndReturn(field<QDoubleSpinBox>(w, "tthmin"), QStringLiteral("5.6"));
    EXPECT_EQ(field<QDoubleSpinBox>(w, "tthmin")->value(), 5.6);
    EXPECT_EQ(s->phase().a, 5.6) << "Return reset the parameters";
}

// Q and sin(theta)/lambda write each other quietly: 5.6 typed in Q stays 5.6 and is the list's limit, not the
// 5.65 its two-decimal partner 0.45 gives back; 0.35 typed in sin(theta)/lambda max limits Q at 4 pi 0.35.
TEST_F(TypedInto, TheReflectionListsQAndSinThetaOverLambdaKeepWhatWasTypedInEither)
{
    QPointer<QWidget> w = open("actionReflection_list");
    ASSERT_TRUE(w);
    auto* list = qobject_cast<Reflist*>(w.data());
    ASSERT_NE(list, nullptr);
    typeAndReturn(field<QDoubleSpinBox>(w, "Qmin"), QStringLiteral("5.6"));
    typeAndReturn(field<QDoubleSpinBox>(w, "sintlmax"), QStringLiteral("0.85"));
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(field<QDoubleSpinBox>(w, "Qmin")->value(), 5.6);
    EXPECT_EQ(field<QDoubleSpinBox>(w, "sintlmin")->text(), QStringLiteral("0.45"));
    EXPECT_EQ(field<QDoubleSpinBox>(w, "sintlmax")->value(), 0.85);
    const reflist::Limits limits = list->readForm();
    EXPECT_EQ(limits.Q.min, 5.6);
    EXPECT_DOUBLE_EQ(limits.Q.max, 4 * M_PI * 0.85);
    EXPECT_TRUE(limits.Q.contains(4 * M_PI * 0.85 - 1e-9)) << "the two-decimal Q box cut the typed limit";
}

// A direction typed into the orientation window's "|| z" row: Return only ends the typing, and OK stores the
// matrix of the typed directions, the one "Calc UB" gives for them.
TEST_F(TypedInto, TheOrientationWindowsOkTakesTheTypedDirections)
{
    const auto typeDirections = [](QWidget* w) {
        typeAndReturn(field<QDoubleSpinBox>(w, "vec1H"), QStringLiteral("0"));
        typeAndReturn(field<QDoubleSpinBox>(w, "vec1K"), QStringLiteral("0"));
        typeAndReturn(field<QDoubleSpinBox>(w, "vec1L"), QStringLiteral("-1.5"));
        typeAndReturn(field<QDoubleSpinBox>(w, "vec2H"), QStringLiteral("1"));
        typeAndReturn(field<QDoubleSpinBox>(w, "vec2K"), QStringLiteral("1"));
        typeAndReturn(field<QDoubleSpinBox>(w, "vec2L"), QStringLiteral("0"));
    };
    const auto ok = [](QWidget* w) { field<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click(); };
    QPointer<QWidget> calculated = open("actionOrientation_matrix");
    ASSERT_TRUE(calculated);
    typeDirections(calculated);
    ASSERT_TRUE(calculated && calculated->isVisible()) << "Return pressed OK";
    QTest::mouseClick(field<QPushButton>(calculated, "calcUB"), Qt::LeftButton);
    ok(calculated);
    const Eigen::Matrix3d byCalculate = s->window().orientationMatrix;
    ASSERT_FALSE(byCalculate.isZero(0.0));
    Eigen::Matrix3d other;
    other << 0.2, 0, 0, 0, 0.2, 0, 0, 0, 0.2;
    ASSERT_TRUE(s->window().changeOrientation(nullptr, &other));
    QApplication::processEvents();

    QPointer<QWidget> typed = open("actionOrientation_matrix");
    ASSERT_TRUE(typed);
    typeDirections(typed);
    ok(typed);
    EXPECT_TRUE(s->window().orientationMatrix.isApprox(byCalculate, 1e-12)) << s->window().orientationMatrix;
}
