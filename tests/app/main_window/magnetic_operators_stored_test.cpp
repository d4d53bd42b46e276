// Stored magnetic operations that the operator table's choice lists lack: shown as an added entry where the
// operation parser reads the text back, otherwise kept as stored (with a warning and a marked row) until the
// row is edited; the reset of the table to the space-group generators likewise.
#include "app/main_window/magnetic_operator_texts.h"
#include "structure_fixture.h"

#include "model/magmode.h"

#include "widgets/theme.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Eigen::Matrix3d rows(const Eigen::RowVector3d& a, const Eigen::RowVector3d& b, const Eigen::RowVector3d& c)
{
    Eigen::Matrix3d m;
    m << a, b, c;
    return m;
}

class StoredOperators : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    void SetUp() override
    {
        w.typeGroup(QStringLiteral("P1"));
        w.typeCell(4, 4, 5, 90, 90, 120);
        w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d::Zero()}});
        w.apply();
    }
    // The phase's lists as a file or a converted group leaves them, then the phase shown again.
    QStringList store(const std::vector<Eigen::Matrix3d>& R, const std::vector<Eigen::Vector3d>& t,
                      const std::vector<Eigen::Matrix3d>& M)
    {
        MagMode& p = w.phase();
        p.operatorRotations = R;
        p.operatorTranslations = t;
        p.operatorMomentMatrices = M;
        p.operatorPhases.assign(R.size(), 0.0);
        p.numberOfOperators = int(R.size());
        p.numberOfIrreps = 1;
        return texts(boxesShownBy([this] { m().on_modnum_valueChanged(1); }));
    }
    static QString warningAbout(const QStringList& shown, const QString& word)
    {
        for (const QString& t : shown)
            if (t.contains(word)) return t;
        return QString();
    }
    StructureWindow w;
};

TEST_F(StoredOperators, ReadableTextsAreAddedAndTheOthersKeptUntilTheirRowIsEdited)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d hexagonal = rows({-1, 0, 0}, {0, -1, 0}, {1, -1, 0}); // x-y in the z column
    const Eigen::Matrix3d shear = rows({1, -1, 0}, {0, 1, 0}, {0, 0, 1});
    const Eigen::Matrix3d uMinusV = rows({0, 0, 1}, {0, 1, 0}, {1, -1, 0});
    const QStringList shown =
        store({I, hexagonal, shear, I, shear},
              {Eigen::Vector3d::Zero(), Eigen::Vector3d(1.0 / 3, 0, 0), Eigen::Vector3d(0.1234567, 0, 0),
               Eigen::Vector3d(0.0123456789, 0, 0), Eigen::Vector3d(0.5, 1.0 / 6, 0)},
              {I, I, -I, uMinusV, I});
    // rows 2, 4 (moments) and 5: texts the parser reads, added to their lists
    EXPECT_EQ(m().symopX[1]->currentText(), QStringLiteral("-x+1/3"));
    EXPECT_EQ(m().symopZ[1]->currentText(), QStringLiteral("x-y"));
    EXPECT_EQ(m().symopW[3]->currentText(), QStringLiteral("u-v"));
    EXPECT_EQ(m().symopU[2]->currentText(), QStringLiteral("-u"));
    EXPECT_EQ(m().symopX[4]->currentText(), QStringLiteral("x-y+1/2"));
    EXPECT_EQ(m().symopY[4]->currentText(), QStringLiteral("y+1/6"));
    // rows 3 and 4 (positions): their translations in six digits would be other operations
    const QString warning = warningAbout(shown, QStringLiteral("cannot show"));
    EXPECT_TRUE(warning.contains(QStringLiteral("3 (x-y+0.123457, y, z; -u, -v, -w)")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("4 (x+0.0123457, y, z; w, v, u-v)")))
        << warning.toStdString();
    EXPECT_FALSE(warning.contains(QStringLiteral("-x+1/3")));
    EXPECT_FALSE(warning.contains(QStringLiteral("x-y+1/2")));
    EXPECT_EQ(m().symopX[2]->styleSheet(), theme::markStyle(theme::Mark::Bad, false, true));
    EXPECT_TRUE(m().symopX[2]->toolTip().contains(QStringLiteral("x-y+0.123457")));
    EXPECT_TRUE(m().symopU[2]->styleSheet().isEmpty()); // its moments are shown
    EXPECT_TRUE(m().symopX[4]->styleSheet().isEmpty());

    // the apply the showing ended in, and one more, keep every stored operation
    w.apply();
    const MagMode& p = w.phase();
    ASSERT_EQ(p.operatorRotations.size(), 5u);
    EXPECT_EQ(p.operatorRotations[1], hexagonal);
    EXPECT_EQ(p.operatorTranslations[1], Eigen::Vector3d(1.0 / 3, 0, 0));
    EXPECT_EQ(p.operatorRotations[2], shear);
    EXPECT_EQ(p.operatorTranslations[2], Eigen::Vector3d(0.1234567, 0, 0));
    EXPECT_EQ(p.operatorMomentMatrices[2], -I);
    EXPECT_EQ(p.operatorTranslations[3], Eigen::Vector3d(0.0123456789, 0, 0));
    EXPECT_EQ(p.operatorMomentMatrices[3], uMinusV);
    EXPECT_EQ(p.operatorRotations[4], shear);
    EXPECT_EQ(p.operatorTranslations[4], Eigen::Vector3d(0.5, 1.0 / 6, 0));

    // a person chooses another x for row 3: the table's row is the operation from now on
    m().symopX[2]->setCurrentText(QStringLiteral("-x"));
    EXPECT_TRUE(m().symopX[2]->styleSheet().isEmpty());
    w.apply();
    EXPECT_EQ(w.phase().operatorRotations[2], rows({-1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    EXPECT_EQ(w.phase().operatorTranslations[2], Eigen::Vector3d::Zero());
    EXPECT_EQ(w.phase().operatorTranslations[3], Eigen::Vector3d(0.0123456789, 0, 0)); // row 4 still kept

    // dropping row 4 drops its operation; bringing the row back gives the table's
    w.count("symopnum")->setValue(3);
    w.count("symopnum")->setValue(4);
    w.apply();
    EXPECT_EQ(w.phase().operatorTranslations[3], Eigen::Vector3d::Zero());
}

// A phase factor a file gives (0.1234567, 1/3 in full) is shown to the box's three decimals. An edit of
// another cell of its row, an Apply, a save and a reopening keep it in full; a factor a person types counts.
// The rows are half translations and the file's k twice their factors, so that the table is consistent
// with every factor it holds.
TEST_F(StoredOperators, PhaseFactorsOfAFileKeepEveryDigitThroughAnEditOfTheirRow)
{
    w.count("symopnum")->setValue(3);
    m().symopX[1]->setCurrentText(QStringLiteral("x+1/2"));
    m().symopZ[2]->setCurrentText(QStringLiteral("z+1/2"));
    ASSERT_TRUE(w.apply().isEmpty());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("phases.xml"));
    m().askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
    const auto trigger = [this](const char* action) {
        return texts(boxesShownBy([&] { m().findChild<QAction*>(QLatin1String(action))->trigger(); }));
    };
    ASSERT_TRUE(trigger("actionSave_as").isEmpty());
    // The file's factors of rows 2 and 3, as another program or a hand would write them.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    const double third = 1.0 / 3.0;
    const QStringList written = {QStringLiteral("0"), QStringLiteral("0.1234567"),
                                 QString::number(third, 'g', 17)};
    int row = 0;
    QString edited;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString l = line;
        if (l.contains(QStringLiteral("<operator ")) && row < written.size())
            l.replace(QRegularExpression(QStringLiteral(" phase=\"[^\"]*\"")),
                      QStringLiteral(" phase=\"%1\"").arg(written[row++]));
        if (l.contains(QStringLiteral("<propagationVector "))) {
            l.replace(QRegularExpression(QStringLiteral(" qx=\"[^\"]*\"")), QStringLiteral(" qx=\"0.2469134\""));
            l.replace(QRegularExpression(QStringLiteral(" qz=\"[^\"]*\"")),
                      QStringLiteral(" qz=\"%1\"").arg(2 * third, 0, 'g', 17));
        }
        edited += l + QLatin1Char('\n');
    }
    ASSERT_EQ(row, 3);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(edited.toUtf8());
    f.close();

    ASSERT_TRUE(trigger("actionLoad").isEmpty());
    EXPECT_EQ(m().symopPhase[1]->text(), QStringLiteral("0.123"));
    EXPECT_EQ(m().symopPhase[2]->text(), QStringLiteral("0.333"));
    m().symopU[1]->setCurrentText(QStringLiteral("-u"));
    m().symopU[2]->setCurrentText(QStringLiteral("-u"));
    ASSERT_TRUE(w.apply().isEmpty());
    const auto expectFactors = [this](double second, double last, const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = w.phase();
        ASSERT_GE(p.operatorPhases.size(), 3u);
        EXPECT_EQ(p.operatorPhases[1], second);
        EXPECT_EQ(p.operatorPhases[2], last);
    };
    expectFactors(0.1234567, third, "applied after an edit of each row");
    EXPECT_EQ(w.phase().operatorMomentMatrices[1](0, 0), -1);
    EXPECT_EQ(w.phase().operatorMomentMatrices[2](0, 0), -1);
    ASSERT_TRUE(trigger("actionSave").isEmpty());
    ASSERT_TRUE(trigger("actionLoad").isEmpty());
    expectFactors(0.1234567, third, "saved and opened again");

    // A factor typed into the box is the row's from then on (with the k it asks for).
    w.number("kz")->setValue(0.5);
    m().symopPhase[2]->setValue(0.25);
    ASSERT_TRUE(w.apply().isEmpty());
    expectFactors(0.1234567, 0.25, "typed");
}

TEST_F(StoredOperators, ShowingAnotherPhaseOrResettingEndsTheHolds)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    store({I, I}, {Eigen::Vector3d::Zero(), Eigen::Vector3d(0.1234567, 0, 0)}, {I, I});
    EXPECT_EQ(m().symopX[1]->styleSheet(), theme::markStyle(theme::Mark::Bad, false, true));
    store({I, I}, {Eigen::Vector3d::Zero(), Eigen::Vector3d(0.5, 0, 0)}, {I, I});
    EXPECT_TRUE(m().symopX[1]->styleSheet().isEmpty());
    EXPECT_EQ(m().symopX[1]->currentText(), QStringLiteral("x+1/2"));
    w.apply();
    EXPECT_EQ(w.phase().operatorTranslations[1], Eigen::Vector3d(0.5, 0, 0));
}

TEST_F(StoredOperators, AStoredIdentityRowOtherThanTheIdentityIsKept)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const QStringList shown = store({I}, {Eigen::Vector3d::Zero()}, {-I}); // time-reversed identity
    EXPECT_TRUE(warningAbout(shown, QStringLiteral("cannot show"))
                    .contains(QStringLiteral("1 (x, y, z; -u, -v, -w)")));
    EXPECT_EQ(m().symopU[0]->count(), 1); // row 0 takes no entries
    w.apply();
    EXPECT_EQ(w.phase().operatorMomentMatrices[0], -I);
}

TEST_F(StoredOperators, MoreOperatorsThanTheTableHoldsAreNamed)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const QStringList shown =
        store(std::vector<Eigen::Matrix3d>(21, I), std::vector<Eigen::Vector3d>(21, Eigen::Vector3d::Zero()),
              std::vector<Eigen::Matrix3d>(21, I));
    EXPECT_FALSE(warningAbout(shown, QStringLiteral("has 21 symmetry operators")).isEmpty());
    EXPECT_EQ(w.count("symopnum")->value(), 20);
}

TEST_F(StoredOperators, GeneratorsInASettingAreAddedOrTheTableIsKept)
{
    w.typeGroup(QStringLiteral("P-1"));
    w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.1, 0.2, 0.3)}});
    w.apply();
    m().set_vertical(Eigen::Vector3d(0, 0, 1));
    // origin shifted by (1/6, 0, 0): the inversion becomes -x+2/3, -y, -z
    w.phase().sgTransformation =
        Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0 / 6, 0, 0), 1);
    boxesShownBy([this] { m().setMomentsVertical(); });
    ASSERT_EQ(w.count("symopnum")->value(), 2);
    EXPECT_EQ(m().symopX[1]->currentText(), QStringLiteral("-x+2/3"));
    EXPECT_EQ(w.phase().operatorTranslations[1], Eigen::Vector3d(2.0 / 3, 0, 0));

    // by (1/12, 0, 0): -x+5/6, which no list offers, is added to it
    w.phase().sgTransformation =
        Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0 / 12, 0, 0), 1);
    boxesShownBy([this] { m().setMomentsVertical(); });
    EXPECT_EQ(m().symopX[1]->currentText(), QStringLiteral("-x+5/6"));
    EXPECT_EQ(w.phase().operatorTranslations[1], Eigen::Vector3d(5.0 / 6, 0, 0));

    // by 0.1234567: -x+0.7530866, whose six digits would be another operation; the table keeps its operators
    m().symopU[1]->setCurrentText(QStringLiteral("-u"));
    w.phase().sgTransformation =
        Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.1234567, 0, 0), 1);
    const QStringList shown = texts(boxesShownBy([this] { m().setMomentsVertical(); }));
    EXPECT_TRUE(
        warningAbout(shown, QStringLiteral("generators")).contains(QStringLiteral("-x+0.753087, -y, -z")))
        << shown.join('\n').toStdString();
    EXPECT_EQ(m().symopX[1]->currentText(), QStringLiteral("-x+5/6"));
    EXPECT_EQ(m().symopU[1]->currentText(), QStringLiteral("-u"));
    EXPECT_EQ(w.phase().operatorTranslations[1], Eigen::Vector3d(5.0 / 6, 0, 0));
}

TEST(OperatorTexts, TextsAndWhetherTheParserReadsThemBack)
{
    const QString xyz = QStringLiteral("xyz");
    struct Case
    {
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        QStringList texts;
        bool readable;
    };
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const std::vector<Case> cases = {
        {I, Eigen::Vector3d::Zero(), {"x", "y", "z"}, true},
        {rows({-1, 1, 0}, {0, -1, 0}, {0, 0, 1}),
         Eigen::Vector3d(0, 0.25, 2.0 / 3),
         {"y-x", "-y+1/4", "z+2/3"},
         true},
        {I, Eigen::Vector3d(0.3333334, 0, 0), {"x+1/3", "y", "z"}, true}, // a stored 1/3 within 1e-6
        {I * 0.9999999, Eigen::Vector3d::Zero(), {"x", "y", "z"}, true},
        // The whole expressions the parser reads.
        {rows({1, -1, 0}, {0, 1, 0}, {0, 0, 1}), Eigen::Vector3d(0.5, 0, 0), {"x-y+1/2", "y", "z"}, true},
        {I, Eigen::Vector3d(1.0 / 6, 0, 0), {"x+1/6", "y", "z"}, true},
        {I, Eigen::Vector3d(-0.5, 0, 0), {"x-1/2", "y", "z"}, true}, // no reduction into the cell
        {rows({2, 0, 0}, {0, 1, 1}, {0, 0, 1}), Eigen::Vector3d::Zero(), {"2x", "y+z", "z"}, true},
        // Six digits of a number of more are another operation.
        {I, Eigen::Vector3d(0.1234567, 0, 0), {"x+0.123457", "y", "z"}, false},
        {rows({0.3333333, 0, 0}, {0, 1, 0}, {0, 0, 1}),
         Eigen::Vector3d::Zero(),
         {"0.333333x", "y", "z"},
         false},
    };
    for (const Case& c : cases) {
        const QStringList t = operatortexts::rowTexts(c.R, c.t, xyz);
        EXPECT_EQ(t, c.texts) << t.join(',').toStdString();
        EXPECT_EQ(operatortexts::readsBack(t, c.R, c.t, xyz), c.readable) << t.join(',').toStdString();
    }
    const QStringList uvw = operatortexts::rowTexts(-I, Eigen::Vector3d(0.5, 0, 0), QStringLiteral("uvw"));
    EXPECT_EQ(uvw, (QStringList{"-u", "-v", "-w"})); // moments carry no translation
    EXPECT_TRUE(operatortexts::readsBack(uvw, -I, Eigen::Vector3d(0.5, 0, 0), QStringLiteral("uvw")));
}

} // namespace
