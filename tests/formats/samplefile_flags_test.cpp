// The refinement flags of the sample file: one table from the fit-parameter walk to the file's names.
#include "formats/samplefile.h"
#include "formats/samplefile_flags.h"
#include "samplefile_fixture.h"
#include "tests/fixture_path.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray fixture(const QString& name)
{
    QFile f(fixturePath(QStringLiteral("formats/data/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// The fit-setup blocks of a document: from the first phase's to the end of the last one's.
QByteArray fitBlocks(const QByteArray& bytes, int phases)
{
    const QByteArray end = "</fitParameters_phase" + QByteArray::number(phases) + ">";
    const int from = bytes.indexOf("<fitParameters"), to = bytes.indexOf(end);
    return from < 0 || to < 0 ? QByteArray() : bytes.mid(from, to + end.size() - from);
}

std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (int i = 0; i < std::min(la.size(), lb.size()); ++i)
        if (la[i] != lb[i]) return "line " + std::to_string(i + 1) + ":\n  " + la[i].toStdString() + "\n  " + lb[i].toStdString();
    return "lengths " + std::to_string(la.size()) + " and " + std::to_string(lb.size()) + " lines";
}

SampleFile reread(const QByteArray& bytes)
{
    SampleFile back;
    SampleReadOptions o;
    o.readPatternData = false;
    const SampleFileResult r = parseSampleFile(bytes, "model.xml", back, o);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return back;
}

// Flags a person could set on the fixture, on every kind of owner, the kept alternatives included.
SampleFile flaggedModel()
{
    SampleFile m = samplefile_fixture::fullModel();
    MagMode& p = *m.phases[0];
    for (std::size_t i = 0; i < p.sites.size(); ++i) {
        AtomInfo& s = *p.sites[i];
        const int k = int(i);
        s.positionRefine << k % 2, (k + 1) % 2, 1;
        s.occRefine = k % 2;
        s.BRefine = 1;                                      // kept where the site is anisotropic
        s.BanisoRefine << 1, 0, 1, 0, 0, 1, 1, 1, 0;        // kept where it is isotropic
        s.BanisoRefine = (s.BanisoRefine + s.BanisoRefine.transpose()).cwiseMin(1);
        s.momentRefine << 1, 1, 0, 0, 1, 0, k % 2;
        Multipoles& f = s.multipoles.edit();
        f.radialWeightFlags.setConstant(1);
        f.radialWeightFlags(k % 3) = 0;
        f.ZFlags.setConstant(k % 2);
        f.CsFlags.setZero();
        f.CsFlags(1, 1) = f.CsFlags(0, 0) = 1;
        f.orbitalZFlags << 1, 0; // Zs is stored only for an sp shell
        f.orbitalCoefficientFlags.setZero();
        f.orbitalCoefficientFlags(0) = 1;
    }
    p.sites[0]->aniso = true;
    p.sites[1]->aniso = false;
    p.extinctionXRefine = 1;
    p.extinctionTensorRefine << 0, 1, 0, 1, 0, 1; // kept: the model is isotropic
    p.domainRadiusRefine = 1;
    p.mosaicSpreadRefine = 0;
    p.scaleRefine = {0, 1};
    p.lambdaHalfRefine = {1, 1};
    p.volumeFractionRefine = 1;
    for (Domain& d : p.magneticDomains)
        d.refinePopulation = 1;
    // The cell of the first phase in every pattern.
    for (auto& pattern : m.powderPatterns)
        if (!pattern->phaseFlags.empty() && pattern->phaseFlags[0].size() >= 6)
            for (int c = 0; c < 6; ++c)
                pattern->phaseFlags[0][std::size_t(c)] = (c + 1) % 2;
    m.renumberFitParameters();
    return m;
}

TEST(SampleFileFlags, FitBlocksAreWrittenAsTheFormatHasThem)
{
    // The fit-setup blocks of the fixture as the file format has always had them: a result without the
    // run's covariance is written as before (the covariance adds an element, tested with the round trip).
    SampleFile m = samplefile_fixture::fullModel();
    m.fitResults.covariance.resize(0, 0);
    const QByteArray written = fitBlocks(writeSampleFile(m), 3);
    ASSERT_FALSE(written.isEmpty());
    const QByteArray stored = fixture("samplefile_fit_flags.xml");
    EXPECT_TRUE(written + "\n" == stored) << firstDifference(written + "\n", stored);
}

TEST(SampleFileFlags, AnOldFileReadsItsFlagsAndUncertainties)
{
    // The stored blocks laid into a document of the fixture: its model and result as written then.
    const SampleFile m = samplefile_fixture::fullModel();
    QByteArray bytes = writeSampleFile(m);
    const QByteArray old = fixture("samplefile_fit_flags.xml").trimmed();
    const QByteArray now = fitBlocks(bytes, 3);
    bytes.replace(bytes.indexOf(now), now.size(), old);
    const SampleFile back = reread(bytes);
    ASSERT_EQ(back.fitResults.refined.size(), m.fitResults.refined.size());
    EXPECT_EQ(back.fitResults.refined, m.fitResults.refined);
    EXPECT_EQ(back.fitResults.esdDigits, m.fitResults.esdDigits);
    const MagMode &p = *m.phases[0], &q = *back.phases[0];
    EXPECT_EQ(q.sites[0]->positionRefine, Eigen::Vector3i(1, 1, 0));
    EXPECT_EQ(q.sites[0]->BanisoRefine(0, 1), 1);
    EXPECT_EQ(q.sites[0]->BanisoRefine(1, 0), 1);
    EXPECT_EQ(q.sites[2]->BRefine, 1);
    EXPECT_EQ(q.sites[1]->momentRefine, p.sites[1]->momentRefine);
    EXPECT_EQ(q.scaleRefine, std::vector<int>({1, 0}));
    EXPECT_EQ(q.lambdaHalfRefine, std::vector<int>({0, 1}));
    EXPECT_EQ(back.phases[1]->sites[0]->localChiRefine, m.phases[1]->sites[0]->localChiRefine);
    EXPECT_EQ(back.phases[1]->appliedFieldRefine, 1);
}

TEST(SampleFileFlags, FlagsOfEveryOwnerSurviveWriteAndRead)
{
    const SampleFile m = flaggedModel();
    const SampleFile back = reread(writeSampleFile(m));
    ASSERT_EQ(back.phases.size(), m.phases.size());
    for (std::size_t i = 0; i < m.phases.size(); ++i) {
        SCOPED_TRACE(i);
        const MagMode &p = *m.phases[i], &q = *back.phases[i];
        ASSERT_EQ(q.sites.size(), p.sites.size());
        for (std::size_t k = 0; k < p.sites.size(); ++k) {
            const AtomInfo &x = *p.sites[k], &y = *q.sites[k];
            EXPECT_EQ(y.aniso, x.aniso) << k;
            EXPECT_EQ(y.positionRefine, x.positionRefine) << k;
            EXPECT_EQ(y.BRefine, x.BRefine) << k;
            EXPECT_EQ(y.BanisoRefine, x.BanisoRefine) << k;
            EXPECT_EQ(y.occRefine, x.occRefine) << k;
        }
        for (int j : p.magneticSites) {
            const AtomInfo &x = *p.sites[std::size_t(j)], &y = *q.sites[std::size_t(j)];
            if (p.localSusceptibility) EXPECT_EQ(y.localChiRefine, x.localChiRefine) << j;
            else EXPECT_EQ(y.momentRefine, x.momentRefine) << j;
            const Multipoles &f = x.multipoles, &g = y.multipoles;
            EXPECT_EQ(g.expansionType, f.expansionType) << j;
            if (f.expansionType == QLatin1String("sum of radial integrals")) {
                EXPECT_EQ(g.radialWeightFlags, f.radialWeightFlags) << j;
            } else if (f.expansionType == QLatin1String("multipole expansion")) {
                EXPECT_EQ(g.ZFlags, f.ZFlags) << j;
                EXPECT_EQ(g.CsFlags, f.CsFlags) << j;
            } else if (f.expansionType == QLatin1String("orbital expansion")) {
                EXPECT_EQ(g.orbitalZFlags, f.orbitalZFlags) << j;
                EXPECT_EQ(g.orbitalCoefficientFlags, f.orbitalCoefficientFlags) << j;
            }
        }
        EXPECT_EQ(q.appliedFieldRefine, p.appliedFieldRefine);
        EXPECT_EQ(q.volumeFractionRefine, p.volumeFractionRefine);
        ASSERT_EQ(q.magneticDomains.size(), p.magneticDomains.size());
        for (std::size_t d = 0; d < p.magneticDomains.size(); ++d)
            EXPECT_EQ(q.magneticDomains[d].refinePopulation, p.magneticDomains[d].refinePopulation);
        ASSERT_EQ(q.twins.size(), p.twins.size());
        for (std::size_t t = 0; t < p.twins.size(); ++t)
            EXPECT_EQ(q.twins[t].refinePopulation, p.twins[t].refinePopulation);
    }
    const MagMode &p = *m.phases[0], &q = *back.phases[0];
    EXPECT_EQ(q.sites[0]->BRefine, 1); // kept beside the tensor
    EXPECT_EQ(q.sites[1]->BanisoRefine, p.sites[1]->BanisoRefine); // kept beside B
    EXPECT_EQ(q.scaleRefine, p.scaleRefine);
    EXPECT_EQ(q.lambdaHalfRefine, p.lambdaHalfRefine);
    EXPECT_EQ(q.extinctionXRefine, 1);
    EXPECT_EQ(q.extinctionTensorRefine, p.extinctionTensorRefine);
    EXPECT_EQ(q.domainRadiusRefine, 1);
    EXPECT_EQ(q.mosaicSpreadRefine, 0);
    ASSERT_EQ(back.powderPatterns.size(), m.powderPatterns.size());
    for (std::size_t k = 0; k < m.powderPatterns.size(); ++k)
        EXPECT_EQ(back.powderPatterns[k]->phaseFlags, m.powderPatterns[k]->phaseFlags) << k;
    // The stored result's flags stay in layout order.
    EXPECT_EQ(back.fitResults.refined.size(), m.fitResults.refined.size());
}

TEST(SampleFileFlags, UncertaintiesAreFoundThroughTheResultsOwnBlocksNotThePhasesCounts)
{
    SampleFile m = samplefile_fixture::fullModel();
    const QByteArray expected = writeSampleFile(m);
    const std::vector<fitparams::PhaseBlock> blocks = fitparams::layoutBlocks(m.phasePointers());
    // Counts that no layout left: the writer reads none of them.
    for (auto& p : m.phases) {
        p->firstParameterIndex = 7;
        p->totalParameterCount = p->nuclearParameterCount = p->structureParameterCount = 3;
        p->magneticParameterCount = p->formFactorParameterCount = 1;
    }
    m.fitLayout = blocks;
    QByteArray written = writeSampleFile(m);
    EXPECT_TRUE(written == expected) << firstDifference(written, expected);
    // The blocks are what is read: the same blocks one entry later give other uncertainties.
    for (fitparams::PhaseBlock& b : m.fitLayout)
        ++b.first;
    EXPECT_FALSE(writeSampleFile(m) == expected);
    m.fitLayout = blocks;
    // Blocks that do not fit the phases (another run's) leave the present layout to index the result.
    m.fitLayout.front().total += 2;
    written = writeSampleFile(m);
    EXPECT_TRUE(written == expected) << firstDifference(written, expected);
    // A result read back comes with the blocks it was read by.
    const SampleFile back = reread(expected);
    ASSERT_EQ(back.fitLayout.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(back.fitLayout[i].first, blocks[i].first) << i;
        EXPECT_EQ(back.fitLayout[i].total, blocks[i].total) << i;
    }
}

TEST(SampleFileFlags, EveryElementOfTheLayoutHasAPlaceInTheFile)
{
    // The fixture has every form-factor model; of the orbital expansion the reference phase is in the
    // layout but not in the file.
    const SampleFile m = samplefile_fixture::fullModel();
    int references = 0;
    for (int i = 0; i < int(m.phases.size()); ++i) {
        const MagMode& p = *m.phases[std::size_t(i)];
        int inLayout = 0;
        for (const samplefile::FlagPlace& f : samplefile::flagPlaces(m, i)) {
            ASSERT_NE(f.element, nullptr);
            EXPECT_FALSE(f.attribute.contains('%')) << f.slot.name.toStdString();
            if (f.attribute.isEmpty()) {
                ++references;
                EXPECT_STREQ(f.element, "orbital");
                EXPECT_TRUE(f.slot.name.startsWith(QLatin1Char('P'))) << f.slot.name.toStdString();
            }
            if (f.slot.position >= 0) {
                EXPECT_EQ(f.slot.position, inLayout);
                ++inLayout;
            }
        }
        EXPECT_EQ(inLayout, p.totalParameterCount) << i;
    }
    EXPECT_GT(references, 0);
}

} // namespace
