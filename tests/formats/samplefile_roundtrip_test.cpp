/*
 * Checks that a sample model survives being saved and opened. A test builds the fixture model,
 * often changes a few fields, turns it into XML bytes with writeSampleFile and fills a second
 * SampleFile from them with parseSampleFile. The two models are then compared field by field, or
 * the two texts byte by byte. Numbers are held either to six significant digits through near6 and
 * nearList or to exact equality, and which of the two is used is part of what a test states. The
 * later tests cover derived uncertainties, undefined ones, form-factor choices and batch results,
 * where a value is found by its index in the flat parameter list of the fit. The tests share no
 * state, since fullModel gives them a new model.
 */
#include "formats/samplefile.h"
#include "samplefile_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using samplefile_fixture::firstDifference;
using samplefile_fixture::fullModel;

// With pattern data switched off, the comparisons rest on the settings, parameters and results in
// the document. The phases-only test starts from these options and adds its own.
SampleReadOptions noData()
{
    SampleReadOptions o;
    o.readPatternData = false;
    return o;
}

// Six significant digits, the precision of the file's number texts.
void near6(double expected, double actual, const char* what)
{
    // The bound is relative above 1 and absolute below it: an expected 250 may be off by 0.00125,
    // while 0.3 or 0 may be off by 5e-6. Without the floor of 1 an expected zero would leave no
    // room at all.
    EXPECT_NEAR(actual, expected, 5e-6 * std::max(1.0, std::abs(expected))) << what;
}

// Takes Eigen objects of any shape and compares them in storage order through data(), so both
// sides need the same storage order, and temporary Eigen expressions, which have no data(), cannot
// be passed. The element count is compared, not rows and columns. Two doubles still go to the
// plain overload, because a non-template function wins over an equally good template.
template <class A, class B> void near6(const A& expected, const B& actual, const char* what)
{
    // A failed ASSERT leaves this helper, not the test that called it: the loop is kept from
    // reading past the shorter object and the calling test goes on to its next comparison.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (Eigen::Index i = 0; i < expected.size(); ++i)
        near6(double(expected.data()[i]), double(actual.data()[i]), what);
}

// The std::vector counterpart of near6, with the same tolerance per entry. A length mismatch is
// reported once under `what` and the entries are then not compared.
void nearList(const std::vector<double>& expected, const std::vector<double>& actual, const char* what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        near6(expected[i], actual[i], what);
}

// One save and one opening in memory. The result has to be checked with EXPECT, as gtest's ASSERT
// macros can be used only in functions returning void. After a failed parse the caller therefore
// still gets `back`, however far it was filled, which is why tests assert sizes before they index
// into it. Notes of the reader are not looked at here.
SampleFile reread(const SampleFile& m)
{
    SampleFile back;
    const SampleFileResult r = parseSampleFile(writeSampleFile(m), "model.xml", back, noData());
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return back;
}

// Comparing texts catches differences in parts that the field-by-field test does not list. It
// cannot see a value the writer leaves out, since that would be missing from both texts; the
// comparison of the models covers that side.
TEST(SampleFileRoundTrip, SaveReopenSaveWritesTheSameDocument)
{
    const SampleFile m = fullModel();
    const QByteArray first = writeSampleFile(m);
    SampleFile back;
    const SampleFileResult r = parseSampleFile(first, "model.xml", back, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QByteArray second = writeSampleFile(back);
    // The equality is tested as a bool so that a failure prints the first differing line instead
    // of two whole documents.
    EXPECT_TRUE(first == second) << firstDifference(first, second).toStdString();
}

TEST(SampleFileRoundTrip, DocumentHasTheTopLevelElementsInOrder)
{
    // The bytes are examined with tinyxml2 directly, not with parseSampleFile, so that an order
    // the reader would tolerate still shows up as a change of the format.
    const QByteArray bytes = writeSampleFile(fullModel());
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(bytes.constData(), std::size_t(bytes.size())), tinyxml2::XML_SUCCESS);
    QStringList names;
    for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
        names << e->Name();
    // The first phase has plain element names and the suffix starts with the second, so three
    // phases give sample, sample_phase2 and sample_phase3. The fit-parameter blocks follow the
    // same naming.
    EXPECT_EQ(names, QStringList({"general", "userDefinedElements", "sample", "sample_phase2", "sample_phase3",
                                  "plotPreferences", "instrument", "fitParameters", "fitParameters_phase2",
                                  "fitParameters_phase3", "powderPatterns", "batchFit"}));
    // Checked on the raw bytes because the walk above starts below the root element and does not
    // pass the XML declaration.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const tinyxml2::XMLElement* second = doc.RootElement()->FirstChildElement("sample_phase2");
    // Scale, extinction and absorption stand outside the blocks of later phases, so they must be
    // absent here. The comparison of the models accordingly checks those values on phase 0 alone.
    // FirstChildElement gives a null pointer when there is no such child.
    EXPECT_EQ(second->FirstChildElement("scaleAndExtinction"), nullptr);
    EXPECT_EQ(second->FirstChildElement("absorptionCorrection"), nullptr);
    EXPECT_NE(second->FirstChildElement("phase"), nullptr);
}

// Compares the model before and after one round trip. Flags, names, counts and values stored in
// full precision must be equal; the other numbers go through near6. Sizes are mostly asserted
// before a loop, because a shorter list in the reread model would otherwise be read past its end.
TEST(SampleFileRoundTrip, ModelComesBackWithinTheTextPrecisions)
{
    const SampleFile m = fullModel();
    const SampleFile b = reread(m);
    ASSERT_EQ(b.phases.size(), 3u);
    EXPECT_EQ(b.settings.cstype, m.settings.cstype);
    // Asserted before at(), which throws when the key is missing.
    ASSERT_EQ(b.userDefinedElements.count("FE2X"), 1u);
    const Element& e = b.userDefinedElements.at("FE2X");
    EXPECT_EQ(e.atomicNumber, m.userDefinedElements.at("FE2X").atomicNumber); // full precision
    near6(5.3, e.scatteringLength.real(), "b real");
    near6(2e-5, e.scatteringLength.imag(), "b imaginary in exponent form");
    near6(m.userDefinedElements.at("FE2X").anomalousDispersion, e.anomalousDispersion, "f' f''");

    for (std::size_t i = 0; i < 3; ++i) {
        // Adds the phase number to any failure reported inside this loop, since the messages below
        // name only the quantity.
        SCOPED_TRACE(i);
        const MagMode& p = *m.phases[i];
        const MagMode& q = *b.phases[i];
        EXPECT_EQ(q.spaceGroup, p.spaceGroup);
        EXPECT_EQ(q.useMSG, p.useMSG);
        near6(p.sgTransformation.rotation, q.sgTransformation.rotation, "sg rotation");
        near6(p.sgTransformation.translation, q.sgTransformation.translation, "sg origin");
        near6(p.msgTransformation.translation, q.msgTransformation.translation, "msg origin");
        EXPECT_EQ(q.numberOfIrreps, p.numberOfIrreps);
        EXPECT_EQ(q.numberOfOperators, p.numberOfOperators);
        // Rotations, translations, moment matrices and phases are parallel lists indexed by
        // operator, so one length bounds the loop for the four of them.
        ASSERT_EQ(q.operatorPhases.size(), p.operatorPhases.size());
        for (std::size_t r = 0; r < p.operatorPhases.size(); ++r) {
            near6(p.operatorRotations[r], q.operatorRotations[r], "operator rotation");
            near6(p.operatorTranslations[r], q.operatorTranslations[r], "operator translation");
            near6(p.operatorMomentMatrices[r], q.operatorMomentMatrices[r], "moment matrix");
            near6(p.operatorPhases[r], q.operatorPhases[r], "operator phase");
        }
        EXPECT_EQ(q.useBasisVectors, p.useBasisVectors);
        EXPECT_EQ(q.localSusceptibility, p.localSusceptibility);
        EXPECT_EQ(q.sphericalCoordinates, p.sphericalCoordinates);
        EXPECT_EQ(q.useIrrepsBasisVectors, p.useIrrepsBasisVectors);
        EXPECT_EQ(q.inBrillouinZone, p.inBrillouinZone);
        ASSERT_EQ(q.propagationVectorStar.size(), p.propagationVectorStar.size());
        for (std::size_t a = 0; a < p.propagationVectorStar.size(); ++a)
            near6(p.propagationVectorStar[a], q.propagationVectorStar[a], "star");
        near6(Eigen::Vector3d(p.a, p.b, p.c), Eigen::Vector3d(q.a, q.b, q.c), "cell");
        near6(Eigen::Vector3d(p.alpha, p.beta, p.gamma), Eigen::Vector3d(q.alpha, q.beta, q.gamma), "angles");
        ASSERT_EQ(q.sites.size(), p.sites.size());
        for (std::size_t s = 0; s < p.sites.size(); ++s) {
            const AtomInfo& x = *p.sites[s];
            const AtomInfo& y = *q.sites[s];
            EXPECT_EQ(y.label, x.label);
            EXPECT_EQ(y.name, x.name);
            near6(x.position, y.position, "position");
            near6(x.occupancy, y.occupancy, "occupancy");
            // B and Baniso are both compared whatever `aniso` says: the form not in use is kept in
            // the file too, so that switching a site back does not lose it.
            near6(x.B, y.B, "B");
            EXPECT_EQ(y.aniso, x.aniso);
            near6(*x.Baniso, *y.Baniso, "Baniso");
            EXPECT_EQ(y.positionRefine, x.positionRefine);
            EXPECT_EQ(y.BRefine, x.BRefine);
            EXPECT_EQ(y.BanisoRefine, x.BanisoRefine);
            EXPECT_EQ(y.occRefine, x.occRefine);
            EXPECT_EQ(y.momentRefine, x.momentRefine);
            EXPECT_EQ(y.localChiRefine, x.localChiRefine);
        }
        EXPECT_EQ(q.magneticSites, p.magneticSites);
        ASSERT_EQ(q.basisVectors.size(), p.basisVectors.size());
        for (std::size_t k = 0; k < p.basisVectors.size(); ++k)
            near6(p.basisVectors[k], q.basisVectors[k], "basis vectors");
        EXPECT_EQ(q.irrepOfComponent, p.irrepOfComponent);
        // magneticSites holds indices into `sites`. With magneticSites {0, 2}, k = 1 compares
        // sites[2] of both models. Moments, phases and form factors are compared for these sites,
        // while the refinement flags above are compared for the whole list.
        for (std::size_t k = 0; k < p.magneticSites.size(); ++k) {
            const AtomInfo& x = *p.sites[std::size_t(p.magneticSites[k])];
            const AtomInfo& y = *q.sites[std::size_t(q.magneticSites[k])];
            near6(x.momentReal, y.momentReal, "moment real");
            near6(x.momentImag, y.momentImag, "moment imaginary");
            near6(x.phase, y.phase, "phase");
            // localChi is reached through a dereference, so it is looked at only where the phase
            // uses local susceptibility. The applied field further down is compared under the same
            // condition.
            if (p.localSusceptibility) {
                near6(*x.localChi, *y.localChi, "local chi");
            }
            const Multipoles& f = x.multipoles;
            const Multipoles& g = y.multipoles;
            EXPECT_EQ(g.expansionType, f.expansionType);
            EXPECT_EQ(g.orbitalType, f.orbitalType);
            EXPECT_EQ(g.radialType, f.radialType);
            EXPECT_EQ(g.plotResolution, f.plotResolution);
            near6(f.radialWeights, g.radialWeights, "radial weights");
            near6(f.Cs, g.Cs, "multipole coefficients");
            near6(f.n, g.n, "Slater n");
            near6(f.Z, g.Z, "Slater Z");
            near6(f.orbitalCoefficients, g.orbitalCoefficients, "orbital coefficients");
            near6(f.orbitalPhases, g.orbitalPhases, "orbital phases");
            EXPECT_EQ(g.orbitalN, f.orbitalN);
            near6(f.orbitalZ, g.orbitalZ, "orbital Z");
            EXPECT_EQ(g.radialWeightFlags, f.radialWeightFlags);
            EXPECT_EQ(g.ZFlags, f.ZFlags);
            EXPECT_EQ(g.CsFlags, f.CsFlags);
            EXPECT_EQ(g.orbitalZFlags, f.orbitalZFlags);
            EXPECT_EQ(g.orbitalCoefficientFlags, f.orbitalCoefficientFlags);
            EXPECT_EQ(g.orbitalPhaseFlags, f.orbitalPhaseFlags);
        }
        if (p.localSusceptibility) {
            near6(p.appliedField, q.appliedField, "applied field");
        }
        EXPECT_EQ(q.appliedFieldRefine, p.appliedFieldRefine);
        const plotControls& c = p.plotControls;
        const plotControls& d = q.plotControls;
        EXPECT_EQ(d.show, c.show);
        EXPECT_EQ(d.colors, c.colors);
        EXPECT_EQ(d.atomScale, c.atomScale);
        nearList(c.spinScale, d.spinScale, "spin scale");
        near6(c.bonds, d.bonds, "bond rules");
        ASSERT_EQ(d.guides.size(), c.guides.size());
        for (std::size_t g = 0; g < c.guides.size(); ++g) {
            const GuideToTheEye& u = c.guides[g];
            const GuideToTheEye& v = d.guides[g];
            SCOPED_TRACE(u.type.toStdString());
            EXPECT_EQ(v.type, u.type);
            EXPECT_EQ(v.text, u.text);
            EXPECT_EQ(v.color1, u.color1);
            // A plane guide is left out of the position check and is checked through its `planes`
            // list instead. The counts are fixed by the type, one for a plane and six for a box,
            // and are tested on the reread guide as literals, not against the fixture's own lists.
            if (u.type != "plane") {
                near6(u.position, v.position, "guide position");
            }
            if (u.type == "plane") {
                EXPECT_EQ(v.planes.size(), 1u);
            }
            if (u.type == "box") {
                EXPECT_EQ(v.planes.size(), 6u);
            }
            EXPECT_EQ(v.font, u.font);
        }
        EXPECT_EQ(q.twins.size(), p.twins.size());
        // The size check above is an EXPECT and does not stop the test, so the loop is bounded by
        // both lists to stay inside the shorter one.
        for (std::size_t t = 0; t < p.twins.size() && t < q.twins.size(); ++t) {
            EXPECT_EQ(q.twins[t].R, p.twins[t].R); // full precision
            near6(p.twins[t].population, q.twins[t].population, "twin population");
            EXPECT_EQ(q.twins[t].refinePopulation, p.twins[t].refinePopulation);
        }
        EXPECT_EQ(q.twinTolerance, p.twinTolerance);
        ASSERT_EQ(q.magneticDomains.size(), p.magneticDomains.size());
        for (std::size_t t = 0; t < p.magneticDomains.size(); ++t) {
            const Domain& x = p.magneticDomains[t];
            const Domain& y = q.magneticDomains[t];
            EXPECT_EQ(y.R, x.R);
            EXPECT_EQ(y.t, x.t); // 1/6 included
            EXPECT_EQ(y.timeInversion, x.timeInversion);
            EXPECT_EQ(y.chiral, x.chiral);
            EXPECT_EQ(y.kDomain, x.kDomain);
            EXPECT_EQ(y.refinePopulation, x.refinePopulation);
            near6(x.population, y.population, "domain population");
        }
        near6(p.volumeFraction, q.volumeFraction, "volume fraction");
        EXPECT_EQ(q.volumeFractionRefine, p.volumeFractionRefine);
        EXPECT_EQ(q.constraintLinks, p.constraintLinks);
    }
    // From here on come values compared for the first phase alone: scales, half-wavelength
    // fractions, extinction, absorption and the irreps selection.
    const MagMode& p0 = *m.phases[0];
    const MagMode& q0 = *b.phases[0];
    nearList(p0.scale, q0.scale, "scales");
    nearList(p0.lambdaHalf, q0.lambdaHalf, "lambda/2");
    EXPECT_EQ(q0.scaleRefine, p0.scaleRefine);
    EXPECT_EQ(q0.lambdaHalfRefine, p0.lambdaHalfRefine);
    EXPECT_EQ(q0.shelXtype, p0.shelXtype);
    near6(p0.extinctionX, q0.extinctionX, "x");
    EXPECT_EQ(q0.extinctionXRefine, p0.extinctionXRefine);
    EXPECT_EQ(q0.distribution, p0.distribution);
    near6(p0.absorption.faces, q0.absorption.faces, "faces");
    EXPECT_EQ(q0.absorption.nz, p0.absorption.nz);
    EXPECT_EQ(q0.absorption.planeColor, p0.absorption.planeColor);
    EXPECT_EQ(q0.absorption.selectedPlaneAlpha, p0.absorption.selectedPlaneAlpha);
    EXPECT_EQ(q0.absorption.crystalFramesPath, p0.absorption.crystalFramesPath);
    EXPECT_EQ(q0.absorption.frameChi, p0.absorption.frameChi);
    const Irreps& i0 = q0.irreps;
    // value(0, false) gives false both for a stored false and for a missing entry, so this line
    // accepts either. The next one needs a true that was really stored.
    EXPECT_FALSE(i0.selectedIrreps.value(0, false));
    EXPECT_TRUE(i0.selectedIrreps.value(1, false));
    ASSERT_EQ(i0.basisVectorFlags.size(), 2u);
    ASSERT_EQ(i0.basisVectorFlags[1].size(), 2u);
    // Of the eight basis vectors, numbers 0, 2 and 7 are flagged. The phases checked next belong
    // to two of these, index 2 with -i and index 7 with +i, so a shift by one place or a lost sign
    // would show.
    EXPECT_EQ(i0.basisVectorFlags[1][0][0], (std::vector<bool>{true, false, true, false, false, false, false, true}));
    EXPECT_EQ(i0.basisVectorPhases[1][0][0][2], std::complex<double>(0, -1));
    EXPECT_EQ(i0.basisVectorPhases[1][0][0][7], std::complex<double>(0, 1)); // the eighth vector

    near6(m.view.rotationMatrix, b.view.rotationMatrix, "view rotation");
    EXPECT_EQ(b.view.visibleBox, m.view.visibleBox);
    EXPECT_EQ(b.view.cellBoundaries, m.view.cellBoundaries);
    EXPECT_EQ(b.settings.axesFontSize, m.settings.axesFontSize);
    near6(m.settings.aDx, b.settings.aDx, "aDx");
    near6(m.settings.legendLabelDx, b.settings.legendLabelDx, "legend label dx");
    EXPECT_EQ(b.settings.instrument.name, m.settings.instrument.name);
    EXPECT_EQ(b.settings.instrument.z, m.settings.instrument.z);
    EXPECT_EQ(b.settings.instrument.LR, m.settings.instrument.LR);
    EXPECT_EQ(b.settings.instrument.omegasense, m.settings.instrument.omegasense);
    EXPECT_EQ(b.settings.instrument.trans, m.settings.instrument.trans);
    EXPECT_EQ(b.settings.instrument.limits, m.settings.instrument.limits);
    near6(m.orientationMatrix, b.orientationMatrix, "UB");
    near6(m.wavelength, b.wavelength, "wavelength");
    EXPECT_EQ(b.verticalSampleAxis, m.verticalSampleAxis);

    EXPECT_EQ(b.refineNuclear, m.refineNuclear);
    EXPECT_EQ(b.useMultipoles, m.useMultipoles);
    EXPECT_EQ(b.settings.maxiter, m.settings.maxiter);
    EXPECT_EQ(b.settings.ignoreSCphases, m.settings.ignoreSCphases);
    ASSERT_EQ(b.fliFiles.size(), 3u);
    near6(m.fliFiles[0].UBmatrix, b.fliFiles[0].UBmatrix, "data-set UB");
    near6(m.fliFiles[1].verticalAxis, b.fliFiles[1].verticalAxis, "data-set axis");
    EXPECT_EQ(b.fliFile, m.fliFile);
    ASSERT_EQ(b.intFiles.size(), 2u);
    EXPECT_EQ(b.intFiles[1].source, m.intFiles[1].source);
    EXPECT_EQ(b.intFiles[1].purelyMagnetic, true);
    EXPECT_EQ(b.fitConstraints, m.fitConstraints);

    const ErrorPos& f = m.fitResults;
    const ErrorPos& g = b.fitResults;
    ASSERT_EQ(g.refined.size(), f.refined.size());
    EXPECT_EQ(g.refined, f.refined);
    for (Eigen::Index i = 0; i < f.refined.size(); ++i) {
        // The expected uncertainty is rebuilt from the digits as printed, not taken from f.errors,
        // which may hold more digits than the text. With esdDigits 12 and decimals 4 it is 12 ×
        // 10^-4 = 0.0012. A parameter that was not refined is expected to come back with 0.
        const double shown = f.refined(i) == 1 ? f.esdDigits[std::size_t(i)] *
                                                     std::pow(10.0, -f.decimals[std::size_t(i)])
                                               : 0.0;
        near6(shown, g.errors(i), "uncertainty as shown");
    }
    EXPECT_EQ(g.esdDigits, f.esdDigits);
    EXPECT_EQ(g.iterations, f.iterations);
    // The run's covariance, not quite symmetric, comes back bit for bit.
    ASSERT_GT(f.covariance.rows(), 1);
    // The shapes are asserted first because Eigen's coefficient-wise comparison requires equal
    // dimensions.
    ASSERT_EQ(g.covariance.rows(), f.covariance.rows());
    ASSERT_EQ(g.covariance.cols(), f.covariance.cols());
    EXPECT_TRUE((g.covariance.array() == f.covariance.array()).all());
    // Guards the asymmetry itself: if the file held one triangle and the reader mirrored it, these
    // two entries would become equal.
    EXPECT_NE(g.covariance(1, 0), g.covariance(0, 1));
    nearList(f.Rf, g.Rf, "R factors");

    ASSERT_EQ(b.powderPatterns.size(), 4u);
    for (std::size_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const PowderPattern& x = *m.powderPatterns[t];
        const PowderPattern& y = *b.powderPatterns[t];
        EXPECT_EQ(y.file, x.file);
        EXPECT_EQ(y.type, x.type);
        EXPECT_EQ(y.backgroundType, x.backgroundType);
        EXPECT_EQ(y.source, x.source);
        EXPECT_EQ(y.K, x.K);
        near6(x.twoThetaM, y.twoThetaM, "2theta M");
        EXPECT_EQ(y.constantWavelength, x.constantWavelength);
        EXPECT_EQ(y.patternFlags, x.patternFlags);
        EXPECT_EQ(y.excludedRegions, x.excludedRegions);
        EXPECT_EQ(y.backgroundX, x.backgroundX);
        EXPECT_EQ(y.backgroundFlags, x.backgroundFlags);
        near6(x.polyCoefficients, y.polyCoefficients, "polynomial");
        near6(x.debyeRadii, y.debyeRadii, "Debye radii");
        EXPECT_EQ(y.debyeRadiusFlags, x.debyeRadiusFlags);
        EXPECT_EQ(y.patternConstraints, x.patternConstraints);
        EXPECT_EQ(y.phaseConstraints, x.phaseConstraints);
        EXPECT_EQ(y.phaseFlags, x.phaseFlags);
        nearList(x.a, y.a, "a");
        nearList(x.ext, y.ext, "ext");
        nearList(x.S_Lmag, y.S_Lmag, "S_L magnetic");
        nearList(x.Rfmag, y.Rfmag, "Rfmag, 0 where the phase has none");
        EXPECT_EQ(y.nuclearContributionType, x.nuclearContributionType);
        EXPECT_EQ(y.prefVectorMag, x.prefVectorMag);
        EXPECT_EQ(y.phases.size(), 3u);
        // A pattern refers to its phases by plain pointers. After reading they must point at the
        // phases owned by the new model, not at copies or at those of the model that was saved.
        EXPECT_EQ(y.phases[2], b.phases[2].get());
    }
    ASSERT_EQ(b.batchFitResults.size(), 3u);
    for (std::size_t e2 = 0; e2 < 3; ++e2) {
        const ErrorPos& x = m.batchFitResults[e2];
        const ErrorPos& y = b.batchFitResults[e2];
        EXPECT_EQ(y.fileName, x.fileName);
        EXPECT_EQ(y.fileFormat, x.fileFormat);
        EXPECT_EQ(y.xLabel, x.xLabel);
        EXPECT_EQ(y.covariance.size(), 0) << "a batch entry keeps no covariance in the file";
        // The flags of the stored fit are used to walk the batch entries, so both must share one
        // parameter layout. Values of parameters that were not refined are not compared.
        for (Eigen::Index i = 0; i < f.refined.size(); ++i)
            if (f.refined(i) == 1) {
                near6(x.values(i), y.values(i), "batch value");
                near6(x.errors(i), y.errors(i), "batch error");
            }
    }
}

TEST(SampleFileRoundTrip, AppliedFieldLiesAlongTheFilesVerticalAxis)
{
    SampleFile m = fullModel();
    // The axis has length 2 on purpose. The field must come back as (0, 2.5, 0), with its own size
    // of 2.5 and not 5, so the axis may give the direction but must not scale the field.
    m.verticalSampleAxis = Eigen::Vector3d(0, 2, 0);
    m.phases[1]->appliedField = Eigen::Vector3d(0, 2.5, 0);
    const SampleFile b = reread(m);
    near6(Eigen::Vector3d(0, 2.5, 0), b.phases[1]->appliedField, "field along the axis read from the file");
}

TEST(SampleFileRoundTrip, PhasesOnlyReadsElementsAndPhases)
{
    SampleFile m = fullModel();
    SampleFile b;
    SampleReadOptions o = noData();
    // `b` starts as a fresh SampleFile, so whatever the option skips must still have its initial
    // value: no patterns, no batch entries and a wavelength of 0. The phases and the user-defined
    // element must be there.
    o.phasesOnly = true;
    ASSERT_TRUE(parseSampleFile(writeSampleFile(m), "model.xml", b, o).ok);
    EXPECT_EQ(b.phases.size(), 3u);
    EXPECT_EQ(b.userDefinedElements.size(), 1u);
    EXPECT_TRUE(b.powderPatterns.empty());
    EXPECT_TRUE(b.batchFitResults.empty());
    EXPECT_EQ(b.wavelength, 0.0);
}

} // namespace

namespace {

// Operations the row texts cannot spell (x-y+1/2, a translation of 1/6, an odd moment matrix) come back as
// they were, not as the nearest text.
TEST(SampleFileRoundTrip, OperatorsOutsideTheRowTextsComeBackExactly)
{
    SampleFile m = fullModel();
    MagMode& p = *m.phases.front();
    ASSERT_GE(p.operatorRotations.size(), 1u);
    Eigen::Matrix3d R;
    // The rows read x-y, x and z; with the translation below the operation is x-y+1/2, x+1/6,
    // z+2/3. The moment matrix is neither R nor -R, so it cannot be rebuilt from the rotation and
    // has to be stored itself.
    R << 1, -1, 0, 1, 0, 0, 0, 0, 1;
    Eigen::Matrix3d M;
    M << 0, 1, 0, -1, 1, 0, 0, 0, -1;
    const Eigen::Vector3d t(0.5, 1.0 / 6.0, 2.0 / 3.0);
    // The last operator is overwritten in the three lists at the same index, so the lists stay
    // parallel and the number of operators does not change.
    const std::size_t k = p.operatorRotations.size() - 1;
    p.operatorRotations[k] = R;
    p.operatorTranslations[k] = t;
    p.operatorMomentMatrices[k] = M;
    const SampleFile b = reread(m);
    const MagMode& q = *b.phases.front();
    ASSERT_EQ(q.operatorRotations.size(), p.operatorRotations.size());
    EXPECT_EQ(q.operatorRotations[k], R);
    EXPECT_EQ(q.operatorMomentMatrices[k], M);
    // The rotation and moment matrix have integer entries and are compared exactly. The
    // translation has thirds and sixths, which binary numbers cannot hold exactly, so a difference
    // of a few units in the last place is allowed.
    EXPECT_NEAR((q.operatorTranslations[k] - t).norm(), 0.0, 1e-15);
}

// Values refined or typed with more digits than six come back as they were, bit for bit.
TEST(SampleFileRoundTrip, RefinedValuesKeepEveryDigit)
{
    SampleFile m = fullModel();
    MagMode& p = *m.phases.front();
    ASSERT_FALSE(p.sites.empty());
    p.setCell(5.12345678, 5.12345678, 7.0123456789, 90, 90, 120);
    AtomInfo& site = *p.sites.front();
    site.position = Eigen::Vector3d(0.123456789, 1.0 / 3.0, 0.987654321);
    // Six significant digits but nine decimals: a text cut to six decimals would come back as
    // 0.000111.
    site.B = 0.000111453;
    site.occupancy = 0.87654321;
    const SampleFile b = reread(m);
    const MagMode& q = *b.phases.front();
    EXPECT_EQ(q.a, 5.12345678);
    EXPECT_EQ(q.c, 7.0123456789);
    ASSERT_FALSE(q.sites.empty());
    // Exact equality is the point here. near6 would accept 0.123457 for 0.123456789, as the
    // difference of about 2e-7 is well below its bound of 5e-6.
    EXPECT_EQ(q.sites.front()->position, site.position);
    EXPECT_EQ(q.sites.front()->B, 0.000111453);
    EXPECT_EQ(q.sites.front()->occupancy, 0.87654321);
}

// A rhombohedral cell with a and α refined, strongly anticorrelated: the reopened result prints the σ(V)
// and phase-fraction σ the run's covariance gives. A file without the covariance (as older ones are) and
// one whose flags changed after the fit fall back to the uncertainties alone, the second with a note.
TEST(SampleFileRoundTrip, DerivedUncertaintiesKeepTheRunsCovariance)
{
    // Runs in four steps: build a fit result with a correlated covariance, calculate the reference
    // values from it, reopen the file with the covariance and expect the same values, then reopen
    // it once without the element and once with flags that no longer match. `pattern` and `flags`
    // are references into m, so changing them changes what the next save writes.
    SampleFile m = fullModel();
    const int phase = 1; // R-3m in its rhombohedral setting
    PowderPattern& pattern = *m.powderPatterns.front();
    pattern.a[phase] = pattern.b[phase] = pattern.c[phase] = 5.4321;
    pattern.alpha[phase] = pattern.beta[phase] = pattern.gamma[phase] = 57.123;
    std::vector<int>& flags = pattern.phaseFlags[phase];
    std::fill(flags.begin(), flags.begin() + 6, 0);
    flags[0] = flags[3] = 1; // a and alpha; b, c and beta, gamma follow them
    // Applied to the saved model and to the reopened ones before they calculate anything, so that
    // both sides work under the same lattice constraint and differ in nothing but the fit result.
    const auto prepare = [phase](SampleFile& s) {
        s.phases[phase]->crystalSystem = "trigonal_R";
        s.powderPatterns.front()->constrainLattice = true;
    };
    prepare(m);

    // The result a run over these flags leaves: the file's values and flags, with a full covariance.
    ErrorPos f = reread(m).fitResults;
    // The first pattern's block of the phase, after the phases' own parameters: its lattice leads it.
    int first = phase * int(flags.size());
    // Skips the parameters of all phases, then the first pattern's blocks of the phases before
    // this one, taking those blocks to be as long as `flags`. With phases of 40, 30 and 20
    // parameters and 25 flags per block, phase 1 starts at 25 + 90 = 115, so a is entry 115 and
    // alpha entry 118.
    for (const auto& p : m.phases)
        first += p->totalParameterCount;
    // These two confirm the index arithmetic: if the block began elsewhere, the errors below would
    // be written to other parameters.
    ASSERT_EQ(f.refined(first), 1);
    ASSERT_EQ(f.refined(first + 3), 1);
    f.errors(first) = 0.0012;
    f.errors(first + 3) = 0.034;
    // Maps a covariance row to its parameter. The matrix has rows for refined parameters only, so
    // flags 0, 1, 0, 1 give free = {1, 3}, and row 1 belongs to parameter 3.
    std::vector<Eigen::Index> free;
    for (Eigen::Index i = 0; i < f.refined.size(); ++i)
        if (f.refined(i) != 0) free.push_back(i);
    const Eigen::Index k = Eigen::Index(free.size());
    f.covariance = Eigen::MatrixXd::Zero(k, k);
    Eigen::Index ra = -1, ralpha = -1;
    for (Eigen::Index r = 0; r < k; ++r) {
        const Eigen::Index i = free[std::size_t(r)];
        // The diagonal holds the variances, so the matrix agrees with the separate list of
        // uncertainties. The rows of a and alpha are noted on the way for the off-diagonal term.
        f.covariance(r, r) = f.errors(i) * f.errors(i);
        if (i == first) ra = r;
        if (i == first + 3) ralpha = r;
    }
    // A correlation of -0.95 times both uncertainties gives a covariance of about -3.88e-5. It is
    // written at both places to keep the matrix symmetric.
    f.covariance(ra, ralpha) = f.covariance(ralpha, ra) = -0.95 * 0.0012 * 0.034;
    f.caldec();
    m.fitResults = f;

    QString volume, fraction;
    double fractionError = 0.0;
    // Reference values, taken from the model before it is saved. They are later compared with ==,
    // which can hold because the covariance comes back bit for bit and the same calculation runs
    // on both sides.
    const double sV = pattern.calcVolError(phase, m.fitResults, volume);
    pattern.calcPhaseFraction(phase, m.fitResults, fraction, &fractionError);

    const QByteArray bytes = writeSampleFile(m);
    SampleFile b;
    SampleFileResult r = parseSampleFile(bytes, "model.xml", b, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // A matching covariance must be taken without a remark. The changed-flags case below expects
    // exactly one note, so this line keeps the note from turning up where nothing is wrong.
    EXPECT_TRUE(r.notes.isEmpty());
    prepare(b);
    ASSERT_EQ(b.fitResults.covariance.rows(), k);
    EXPECT_TRUE((b.fitResults.covariance.array() == f.covariance.array()).all());
    const PowderPattern& back = *b.powderPatterns.front();
    QString volumeBack, fractionBack;
    double fractionErrorBack = 0.0;
    EXPECT_EQ(back.calcVolError(phase, b.fitResults, volumeBack), sV);
    EXPECT_EQ(volumeBack, volume);
    back.calcPhaseFraction(phase, b.fitResults, fractionBack, &fractionErrorBack);
    EXPECT_EQ(fractionErrorBack, fractionError);
    EXPECT_EQ(fractionBack, fraction);

    // Without the element: the uncertainties alone, which overstate σ(V) here.
    QByteArray older = bytes;
    // The trailing space in the search text matches the opening tag with its attributes. With from
    // = 100 and to = 500 the removal takes 400 bytes plus the 13 of the closing tag, so the
    // remaining document is still well formed.
    const int from = older.indexOf("<covariance "), to = older.indexOf("</covariance>");
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    older.remove(from, to + int(qstrlen("</covariance>")) - from);
    SampleFile o;
    r = parseSampleFile(older, "older.xml", o, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.notes.isEmpty());
    prepare(o);
    EXPECT_EQ(o.fitResults.covariance.size(), 0);
    EXPECT_EQ(o.fitResults.values, b.fitResults.values);
    EXPECT_EQ(o.fitResults.errors, b.fitResults.errors);
    QString volumeOlder;
    const double diagonal = o.powderPatterns.front()->calcVolError(phase, o.fitResults, volumeOlder);
    // The volume grows with both a and alpha, so their negative covariance cancels much of the
    // spread. By the rhombohedral volume formula, a contributes about 0.070 and alpha, in degrees,
    // about 0.090. Taken as independent they give about 0.114, with the correlation about 0.032, a
    // ratio near 3.6 that clears the factor 1.5 comfortably.
    EXPECT_GT(diagonal, 1.5 * sV) << volumeOlder.toStdString() << " against " << volume.toStdString();

    // Flags changed after the fit: the run's rows no longer are the refined entries.
    pattern.phaseFlags[phase][1] = 1;
    // m.fitResults still has its k covariance rows while the flags now mark one more entry as
    // refined. The mismatch costs the covariance but not the file: the parse succeeds and one note
    // says what was dropped, headed by the file name passed in.
    r = parseSampleFile(writeSampleFile(m), "changed.xml", o, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(o.fitResults.covariance.size(), 0);
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes[0].startsWith("changed.xml: line ")) << r.notes[0].toStdString();
    EXPECT_TRUE(r.notes[0].contains("covariance of the fit result is left out")) << r.notes[0].toStdString();
}

// A site's own label travels beside its element key; a file without one (as older files are) leaves it
// empty, and two sites of one key stay apart.
// A run that could not give some uncertainties (one that ran away): they stay undefined through a save and
// an opening, in the stored result and in a batch entry, and are shown as undefined, not as fixed.
TEST(SampleFileRoundTrip, UndefinedUncertaintiesComeBackUndefined)
{
    SampleFile m = fullModel();
    ErrorPos& f = m.fitResults;
    // Without the covariance the file carries the uncertainties alone, so what comes back
    // undefined must have come through their own texts.
    f.covariance.resize(0, 0);
    std::vector<Eigen::Index> free;
    for (Eigen::Index i = 0; i < f.refined.size(); ++i)
        if (f.refined(i) == 1) free.push_back(i);
    // Three entries are made undefined and at least one more must stay finite, or the k < 3 checks
    // below would have no case that expects a defined value.
    ASSERT_GE(free.size(), 4u);
    const double undefined[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    for (std::size_t k = 0; k < 3; ++k)
        f.errors(free[k]) = undefined[k];
    f.caldec();
    ASSERT_FALSE(m.batchFitResults.empty());
    m.batchFitResults[0].errors(free[0]) = undefined[0];
    m.batchFitResults[0].errors(free[1]) = undefined[1];

    const SampleFile b = reread(m);
    const ErrorPos& g = b.fitResults;
    ASSERT_EQ(g.errors.size(), f.errors.size());
    const QStringList shown = g.makeQStrings(3);
    for (std::size_t k = 0; k < free.size(); ++k) {
        const Eigen::Index i = free[k];
        // NaN and both infinities must all come back as NaN: the file keeps that an uncertainty is
        // undefined, not which kind it was. The remaining refined parameters must still have a
        // number.
        EXPECT_EQ(std::isnan(g.errors(i)), k < 3) << "parameter " << i << ": " << g.errors(i);
        EXPECT_EQ(shown[int(i)].endsWith(QStringLiteral("(undefined)")), k < 3) << shown[int(i)].toStdString();
    }
    ASSERT_EQ(b.batchFitResults.size(), m.batchFitResults.size());
    EXPECT_TRUE(std::isnan(b.batchFitResults[0].errors(free[0])));
    EXPECT_TRUE(std::isnan(b.batchFitResults[0].errors(free[1])));
    EXPECT_EQ(b.batchFitResults[0].errors(free[2]), m.batchFitResults[0].errors(free[2]));
    // Starts from b, where the undefined values are already NaN, and checks that one more save and
    // opening leaves the text unchanged.
    EXPECT_EQ(writeSampleFile(b), writeSampleFile(reread(b))); // and so on every later save
}

TEST(SampleFileRoundTrip, SiteLabelsBesideTheElementKeys)
{
    SampleFile m = fullModel();
    MagMode& p = *m.phases.front();
    ASSERT_GE(p.sites.size(), 2u);
    p.sites[0]->siteLabel = "O1";
    // Cleared explicitly so that the test does not depend on what the fixture puts there. The
    // count of one below then shows that the label is written for its own site and nowhere else.
    p.sites[1]->siteLabel.clear();
    const QByteArray bytes = writeSampleFile(m);
    EXPECT_EQ(bytes.count("siteLabel=\"O1\""), 1);
    const SampleFile b = reread(m);
    const MagMode& q = *b.phases.front();
    ASSERT_GE(q.sites.size(), 2u);
    EXPECT_EQ(q.sites[0]->siteLabel, "O1");
    EXPECT_EQ(q.sites[0]->label, p.sites[0]->label);
    EXPECT_TRUE(q.sites[1]->siteLabel.empty());
}

} // namespace

// A form-factor model that is chosen but not yet filled in (coefficients still zero) keeps its choice,
// its frame and its orbital's n and Z: a site read back without them would fall back to "spherical j0"
// and the stored fit flags behind it would land on other parameters.
TEST(SampleFileRoundTrip, AChosenFormFactorModelWithZeroCoefficientsComesBack)
{
    // One row per situation, applied to the third site of the third phase. n and Z go to the first
    // of the two shells, and the second is set to zero. theta and resolution vary between rows, so
    // a value replaced by a fixed default would be noticed in at least one of them.
    struct Case {
        const char* expansion;
        const char* orbital;
        int n;
        double Z;
        double theta;
        int resolution;
    };
    const Case cases[] = {
        {"orbital expansion", "2p", 2, 1.5, 10.5, 100},
        {"orbital expansion", "3d", 0, 0.0, 0.0, 100},
        {"sum of radial integrals", "2p", 0, 0.0, -20.25, 60},
        {"multipole expansion", "2p", 0, 0.0, 0.0, 100},
        {"spherical j0", "2p", 0, 0.0, 0.0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expansion) + " " + c.orbital);
        SampleFile m = fullModel();
        Multipoles& f = m.phases[2]->sites[2]->multipoles.edit();
        f.expansionType = QString::fromLatin1(c.expansion);
        f.orbitalType = QString::fromLatin1(c.orbital);
        f.orbitalCoefficients.setZero();
        f.orbitalPhases.setZero();
        f.orbitalN << c.n, 0;
        f.orbitalZ << c.Z, 0;
        f.theta = c.theta;
        f.plotResolution = c.resolution;
        // The stored fit was laid out for the model before the change.
        m.fitResults = ErrorPos();
        m.batchFitResults.clear();
        // The parameters depend on the form-factor model, so they are numbered again after the
        // change and before saving. The stored fit and the batch entries were cleared above for
        // the same reason: their indices belong to the former layout.
        m.renumberFitParameters();
        const QByteArray first = writeSampleFile(m);
        SampleFile back;
        // An ASSERT inside the loop ends the whole test, so the cases after a failed parse are not
        // run; the trace names the one that failed.
        ASSERT_TRUE(parseSampleFile(first, "model.xml", back, noData()).ok);
        const Multipoles& g = back.phases[2]->sites[2]->multipoles;
        EXPECT_EQ(g.expansionType, f.expansionType);
        EXPECT_EQ(g.orbitalType, f.orbitalType);
        EXPECT_EQ(g.orbitalN(0), c.n);
        EXPECT_EQ(g.orbitalZ(0), c.Z);
        EXPECT_EQ(g.theta, c.theta);
        EXPECT_EQ(g.plotResolution, c.resolution);
        const QByteArray second = writeSampleFile(back);
        EXPECT_TRUE(first == second) << firstDifference(first, second).toStdString();
    }
}

namespace {

// The fixture with `files` batch entries, each value its own: entry f, parameter i gives f + i/1000 with
// the esd 1e-4 (f + 1).
SampleFile batchOf(std::size_t files)
{
    SampleFile m = fullModel();
    // A copy, not a reference: assign() replaces the elements of the list, and the value passed to
    // it must not live inside that list. The copy's flags also steer the loop below.
    const ErrorPos entry = m.batchFitResults.front();
    m.batchFitResults.assign(files, entry);
    for (std::size_t f = 0; f < files; ++f) {
        ErrorPos& e = m.batchFitResults[f];
        e.fileName = QStringLiteral("/data/batch/run%1.dat").arg(f);
        for (Eigen::Index i = 0; i < e.refined.size(); ++i)
            if (entry.refined(i) == 1) {
                // Entry 2, parameter 5 gets 2.005 with an uncertainty of 0.0003. Two entries thus
                // differ by at least 1 in the same parameter, so values landing in the wrong entry
                // cannot pass as rounding.
                e.values(i) = double(f) + 0.001 * double(i);
                e.errors(i) = 1e-4 * double(f + 1);
            }
    }
    return m;
}

// Compares names, values and uncertainties exactly, for refined parameters only, with the flags of
// m's first entry serving all entries. It uses ASSERT throughout so that a shifted batch stops at
// its first wrong value instead of reporting thousands. The return leaves this helper only, and
// the caller carries on.
void expectSameBatch(const SampleFile& m, const SampleFile& b, std::size_t files)
{
    ASSERT_EQ(b.batchFitResults.size(), files);
    const Eigen::VectorXi& refined = m.batchFitResults.front().refined;
    for (std::size_t f = 0; f < files; ++f) {
        const ErrorPos& x = m.batchFitResults[f];
        const ErrorPos& y = b.batchFitResults[f];
        ASSERT_EQ(y.fileName, x.fileName) << "entry " << f;
        ASSERT_EQ(y.values.size(), x.values.size());
        for (Eigen::Index i = 0; i < refined.size(); ++i)
            if (refined(i) == 1) {
                ASSERT_EQ(y.values(i), x.values(i)) << "entry " << f << ", parameter " << i;
                ASSERT_EQ(y.errors(i), x.errors(i)) << "entry " << f << ", parameter " << i;
            }
    }
}

// Every count of files, on either side of the run an element holds and up to as many as the reader's
// memory rule takes for this model, comes back with each entry's own values.
TEST(SampleFileBatch, EveryEntryKeepsItsValuesUpToTheLargestBatchTheReaderTakes)
{
    // 99, 100 and 101 lie around a full run of 100 files, 250 needs two full runs and a
    // half-filled third, and 1 is the smallest batch. 3000 stands for the upper end.
    for (const std::size_t files : {std::size_t(1), std::size_t(99), std::size_t(100), std::size_t(101),
                                    std::size_t(250), std::size_t(3000)}) {
        SCOPED_TRACE(files);
        const SampleFile m = batchOf(files);
        const QByteArray bytes = writeSampleFile(m);
        SampleFile b;
        const SampleFileResult r = parseSampleFile(bytes, "batch.xml", b, noData());
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        expectSameBatch(m, b, files);
        EXPECT_EQ(writeSampleFile(b), bytes) << "saved again";
    }
}

// A file of the layout written before, one element per parameter holding every file, opens to the same
// entries. The block is written here from the format's own description, not by the writer.
TEST(SampleFileBatch, FilesOfOneElementPerParameterStillOpen)
{
    // More than two runs of 100, so a reader that assumed the present split would go wrong on
    // elements that hold 250 files in one piece.
    const std::size_t files = 250;
    const SampleFile m = batchOf(files);
    QByteArray bytes = writeSampleFile(m);
    const Eigen::VectorXi& refined = m.batchFitResults.front().refined;
    QByteArray block = "<batchFit type=\"powder\" numberOfParameters=\"" +
                       QByteArray::number(int((refined.array() == 1).count())) +
                       "\" numberOfFiles=\"" + QByteArray::number(int(files)) + "\" orderedBy=\"temperature\">\n<dataFiles>\n";
    // Files are numbered from 1 in the text and from 0 in the model: entry 0 becomes dataFile1
    // here and file1 in the attributes below.
    for (std::size_t f = 0; f < files; ++f)
        block += "<dataFile" + QByteArray::number(int(f + 1)) + " fileName=\"" +
                 m.batchFitResults[f].fileName.toUtf8() + "\"/>\n";
    block += "</dataFiles>\n<fitParameters>\n";
    int k = 0;
    for (Eigen::Index i = 0; i < refined.size(); ++i) {
        // Element numbers count refined parameters while the index attribute keeps the place in
        // the full list. Flags 0, 1, 0, 1 give fitParameter1 with index 1 and fitParameter2 with
        // index 3.
        if (refined(i) != 1) continue;
        const QByteArray K = QByteArray::number(++k);
        QByteArray values = "<fitParameter" + K + " name=\"p\" index=\"" + QByteArray::number(qlonglong(i)) + "\"";
        QByteArray sigmas = "<sigmaParameter" + K;
        for (std::size_t f = 0; f < files; ++f) {
            const QByteArray F = QByteArray::number(int(f + 1));
            // Seventeen significant digits are enough to restore any double exactly, which the
            // exact comparison at the end of the test relies on.
            values += " file" + F + "=\"" + QByteArray::number(m.batchFitResults[f].values(i), 'g', 17) + "\"";
            sigmas += " file" + F + "=\"" + QByteArray::number(m.batchFitResults[f].errors(i), 'g', 17) + "\"";
        }
        block += values + "/>\n" + sigmas + "/>\n";
    }
    block += "</fitParameters>\n</batchFit>\n";
    // The whole block is exchanged, from its opening tag through its closing one, while the rest
    // stays as the writer made it. Both positions are checked first, since indexOf gives -1 when
    // nothing is found.
    const int from = bytes.indexOf("<batchFit"), to = bytes.indexOf("</batchFit>");
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    bytes.replace(from, to + int(qstrlen("</batchFit>")) - from, block);
    SampleFile b;
    const SampleFileResult r = parseSampleFile(bytes, "former.xml", b, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    expectSameBatch(m, b, files);
}

} // namespace
