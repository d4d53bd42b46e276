// Readers of the blocks beside the phases: source, user-defined elements, view preferences, instrument,
// and the fit setups with their refinement flags, which feed the loader's fit lists.

#include "samplefile_read.h"

#include "fit/parameters/parameter_vector.h"
#include "samplefile_flags.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace samplefile {

void readGeneral(const XMLElement* root, SampleFile& m)
{
    readText(child(root, "general"), "source", m.settings.cstype);
}

void readUserDefinedElements(const XMLElement* root, SampleFile& m)
{
    const XMLElement* block = child(root, "userDefinedElements");
    for (const XMLElement* e : children(block, "element")) {
        Element el;
        const std::string label = textOr(e, "label").toStdString();
        el.label = label;
        el.element = textOr(e, "element").toStdString();
        el.scatteringLength = element_text::toScatteringLength(textOr(e, "scatteringLength").toStdString());
        el.atomicNumber = doubleOr(e, "atomicNumber", 0.0);
        el.absorptionCrossSection = doubleOr(e, "absorptionCrossSection", 0.0);
        el.incScatteringCrossSection = doubleOr(e, "incScatteringCrossSection", 0.0);
        // XML names are case sensitive, so "A" and "a" are two attributes. The position in this
        // list is the index in the vector, and the lists for the other tables below work the same
        // way.
        static const char* mff[] = {"A", "a", "B", "b", "C", "c", "D"};
        const XMLElement* mf = child(e, "magneticFormFactor");
        for (int i = 0; i < 7; ++i)
            el.magneticFormFactor(i) = doubleOr(mf, mff[i], 0.0);
        static const char* xff[] = {"a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4", "c"};
        const XMLElement* xf = child(e, "xrayFormFactor");
        for (int i = 0; i < 9; ++i)
            el.xrayFormFactor(i) = doubleOr(xf, xff[i], 0.0);
        static const char* anodes[] = {"Cr", "Fe", "Cu", "Mo", "Ag"};
        const XMLElement* ad = child(e, "anomalousDispersion");
        for (int i = 0; i < 5; ++i) {
            // The vector holds two halves in the same anode order, fp in 0 to 4 and fpp in 5 to 9.
            // Cu has i = 2, so fpCu goes to 2 and fppCu to 7.
            el.anomalousDispersion(i) = doubleOr(ad, (QByteArray("fp") + anodes[i]).constData(), 0.0);
            el.anomalousDispersion(5 + i) = doubleOr(ad, (QByteArray("fpp") + anodes[i]).constData(), 0.0);
        }
        // The label is the key, so a later element with the same label replaces the earlier one.
        m.userDefinedElements[label] = el;
    }
}

void readPlotPreferences(const XMLElement* root, SampleFile& m)
{
    const XMLElement* pp = child(root, "plotPreferences");
    if (!pp) return;
    SampleViewState& v = m.view;
    if (const XMLElement* cb = child(pp, "cellBoundaries")) {
        // Minimum and maximum alternate, which puts axis a at 2a and 2a + 1. The swap below
        // depends on this order.
        static const char* names[] = {"aMin", "aMax", "bMin", "bMax", "cMin", "cMax"};
        for (int i = 0; i < 6; ++i)
            readDouble(cb, names[i], v.cellBoundaries[std::size_t(i)]);
        // Runs after all six reads, when both bounds of an axis are final. A file with bMin = 1
        // and bMax = 0 ends up as 0 and 1, so minimum <= maximum holds for ordinary numbers.
        for (int a = 0; a < 3; ++a)
            if (v.cellBoundaries[std::size_t(2 * a)] > v.cellBoundaries[std::size_t(2 * a + 1)])
                std::swap(v.cellBoundaries[std::size_t(2 * a)], v.cellBoundaries[std::size_t(2 * a + 1)]);
    }
    if (const XMLElement* rm = child(pp, "rotationMatrix")) {
        // Filled as a copy, so the view never holds a half-read matrix that is not a rotation.
        // Names count from 1 and are not transposed: R12 goes to R(0, 1).
        Eigen::Matrix3d R = v.rotationMatrix;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                readDouble(rm, (QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1)).constData(),
                           R(i, j));
        // Older files store three decimals: made a rotation again, the identity when that is impossible.
        v.rotationMatrix = orthonormalRotation(R);
    }
    if (const XMLElement* vb = child(pp, "visibleBox")) {
        // The four edges are accepted or refused together. With left = right the file's bottom and
        // top are dropped too, and the view keeps its former box.
        std::array<double, 4> box = v.visibleBox;
        readDouble(vb, "left", box[0]);
        readDouble(vb, "right", box[1]);
        readDouble(vb, "bottom", box[2]);
        readDouble(vb, "top", box[3]);
        if (box[1] > box[0] && box[3] > box[2]) v.visibleBox = box; // an empty box would divide by zero
    }
    // The coordinate axes and the legend: readRangedSettings.
}

void readVerticalAxis(const XMLElement* root, SampleFile& m)
{
    const XMLElement* in = child(root, "instrument");
    // The mode comes from the file and not from the instrument in m, so this reader does not
    // depend on readInstrument having run. In any other geometry the axis in m stays as it was.
    if (textOr(child(in, "geometry"), "mode") != QLatin1String("normal beam")) return;
    const XMLElement* v = child(in, "verticalSampleAxis");
    readDouble(v, "h", m.verticalSampleAxis(0));
    readDouble(v, "k", m.verticalSampleAxis(1));
    readDouble(v, "l", m.verticalSampleAxis(2));
}

void readInstrument(const XMLElement* root, SampleFile& m)
{
    const XMLElement* e = child(root, "instrument");
    if (!e) return;
    // Most values go into the instrument inside the settings, but the wavelength and the
    // orientation matrix are members of the sample file itself.
    Instrument& in = m.settings.instrument;
    in.name = textOr(e, "name");
    readDouble(e, "wavelength", m.wavelength); // polarization and cellEfficiency: readRangedSettings
    const XMLElement* axes = child(e, "axes");
    readText(axes, "BLx", in.x);
    readText(axes, "BLy", in.y);
    readText(axes, "BLz", in.z);
    // Called once the three axis texts are in place, so that it works with those of the file.
    in.setTrans();
    const XMLElement* g = child(e, "geometry");
    in.scattGeom = textOr(g, "mode");
    const QString side = textOr(g, "diffractionDirection");
    // Any other text, or none, leaves LR unchanged.
    if (side == QLatin1String("right")) in.LR = 1;
    else if (side == QLatin1String("left")) in.LR = -1;
    readInt(g, "chiQuadrant", in.chiQuadrant);
    readInt(g, "blindReflectionAction", in.blindaction);
    const XMLElement* rs = child(e, "rotationSenses");
    auto sense = [&](const char* name, int& target) {
        // An absent attribute keeps the present sense. Once the attribute is there, "CW" gives 1
        // and every other text gives -1.
        if (has(rs, name)) target = textOr(rs, name) == QLatin1String("CW") ? 1 : -1;
    };
    sense("theta", in.thetasense);
    sense("omega", in.omegasense);
    sense("chi", in.chisense);
    sense("phi", in.phisense);
    sense("nu", in.nusense);
    // The indices are swapped on the way in, so the model holds the transpose of the file's
    // matrix: UB12 lands in orientationMatrix(1, 0). Code that writes the file has to swap them
    // back.
    const XMLElement* ub = child(e, "orientationMatrix");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            readDouble(ub, (QByteArray("UB") + QByteArray::number(i + 1) + QByteArray::number(j + 1)).constData(),
                       m.orientationMatrix(j, i));
    const XMLElement* lo = child(e, "limitsAndOffsets");
    // Row a belongs to names[a] below, with the columns minimum, maximum and offset. A change of
    // order has to be made in both tables.
    double* limits[5][3] = {{&in.thmin, &in.thmax, &in.thzer},
                            {&in.ommin, &in.ommax, &in.omzer},
                            {&in.chmin, &in.chmax, &in.chzer},
                            {&in.phmin, &in.phmax, &in.phzer},
                            {&in.numin, &in.numax, &in.nuzer}};
    static const char* names[] = {"theta", "omega", "chi", "phi", "nu"};
    for (int a = 0; a < 5; ++a) {
        const XMLElement* ax = child(lo, names[a]);
        readDouble(ax, "min", *limits[a][0]);
        readDouble(ax, "max", *limits[a][1]);
        readDouble(ax, "offset", *limits[a][2]);
    }
    // These two come after the loop, so they see the file's offsets and limits and not the earlier
    // ones.
    in.setZeros();
    in.setLimits();
}

namespace {

// Reads nine numbers row by row, so the fourth (i = 3) goes to UB(1, 0), with no transposing as in
// readInstrument. Any other count gives the zero matrix, and a part that is not a number counts as
// 0.
Eigen::Matrix3d readUB(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    if (parts.size() != 9) return UB;
    for (int i = 0; i < 9; ++i)
        UB(i / 3, i % 3) = parts[i].toDouble();
    return UB;
}

// The file names its data either in one plain element or in a list numbered from 1, separately for
// the fli and int files. The plain element wins: when it is present the numbered ones are not
// looked at. The phases must already be in m, because the scales of further int files go to the
// first of them.
void readDataSets(const XMLElement* dataSets, SampleFile& m)
{
    if (!dataSets) return;
    if (const XMLElement* fli = child(dataSets, "fliFile")) {
        m.fliFile = textOr(fli, "path");
        if (!m.fliFile.isEmpty()) {
            SampleDataSet d;
            d.path = m.fliFile;
            m.fliFiles.push_back(d);
        }
    } else {
        // The list ends at the first gap: with numbers 1 and 3 only the first is read. The upper
        // limit bounds the loop whatever the file holds.
        for (int n = 1; n <= kMaxListEntries; ++n) {
            const XMLElement* e = child(dataSets, numbered("fliFile", n));
            if (!e) break;
            SampleDataSet d;
            d.path = textOr(e, "path");
            // The single path mirrors the first entry of the list, as it does in the plain form.
            if (n == 1) m.fliFile = d.path;
            d.source = QStringLiteral("neutron");
            readDouble(e, "wavelength", d.wavelength);
            readDouble(e, "weight", d.weight);
            QString text;
            if (readText(e, "UBmatrix", text)) d.UBmatrix = readUB(text);
            if (readText(e, "verticalAxis", text)) {
                const QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                // value(i) gives an empty string past the end, which converts to 0, so "0 1"
                // becomes (0, 1, 0).
                for (int i = 0; i < 3; ++i)
                    d.verticalAxis(i) = parts.value(i).toDouble();
            }
            readDouble(e, "polarization", d.polarization);
            readDouble(e, "cellEfficiency", d.cellEfficiency);
            m.fliFiles.push_back(d);
        }
    }
    // Needs at least one phase, even when the file lists no int data.
    MagMode& first = *m.phases.front();
    if (const XMLElement* in = child(dataSets, "intFile")) {
        m.intFile = textOr(in, "path");
        if (!m.intFile.isEmpty()) {
            SampleDataSet d;
            d.path = m.intFile;
            m.intFiles.push_back(d);
        }
    } else {
        for (int n = 1; n <= kMaxListEntries; ++n) {
            const XMLElement* e = child(dataSets, numbered("intFile", n));
            if (!e) break;
            SampleDataSet d;
            d.path = textOr(e, "path");
            if (n == 1) m.intFile = d.path;
            // Each set after the first appends its own scale and lambdaHalf to the first phase.
            // The values of the first set are not read here. If the phase starts with one entry in
            // each list, three int files leave three.
            if (n > 1) {
                first.scale.push_back(doubleOr(e, "scale", 1.0));
                first.lambdaHalf.push_back(doubleOr(e, "lambdaHalf", 0.0));
                // Keeps the flags in step with the values: existing flags stay and the new entries
                // start unrefined.
                first.scaleRefine.resize(first.scale.size(), 0);
                first.lambdaHalfRefine.resize(first.lambdaHalf.size(), 0);
            }
            d.source = textOr(e, "source");
            readDouble(e, "wavelength", d.wavelength);
            readDouble(e, "weight", d.weight);
            readBool(e, "purelyMagnetic", d.purelyMagnetic);
            m.intFiles.push_back(d);
        }
    }
}

// Stores the target of a link, a phase and an index, under a key made of the parameter's name and
// the constrained item's own number. For atom 3, phase="0" atomIndex="1" becomes "position3" ->
// (0, 1). Without both attributes there is no link.
void readLink(const XMLElement* constraints, const char* element, const QString& key, const char* indexName,
              MagMode& p)
{
    const XMLElement* c = child(constraints, element);
    if (!c || !has(c, "phase") || !has(c, indexName)) return;
    p.constraintLinks[key] = qMakePair(intOr(c, "phase", 0), intOr(c, indexName, 0));
}

// The flags of one element of an owner's places into the model (through the walk's slots) and the fit
// lists, with the uncertainties beside them. A missing element gives nothing, so the lists no longer
// match the layout and the stored result is dropped, unless `flagsWhenMissing` / `esdsWhenMissing` give
// zeros instead (blocks the file keeps for the first phase only, or only for a site's own model). A place
// the file keeps nowhere gives zeros.
void readFlagBlock(const XMLElement* parent, const char* element, const std::vector<const FlagPlace*>& places,
                   bool flagsWhenMissing, bool esdsWhenMissing, FitLists& lists)
{
    const XMLElement* f = child(parent, element);
    const XMLElement* s = child(parent, uncertaintyElement(element));
    // The caller hands over the owner's whole run and names one element per call, so other
    // elements' places are skipped here. The lists therefore follow the order of the calls first
    // and the order of the places second.
    for (const FlagPlace* p : places) {
        if (qstrcmp(p->element, element) != 0) continue;
        // Both lists get an entry even so, because a skipped one would shift every later flag and
        // uncertainty by one place.
        if (p->attribute.isEmpty()) {
            lists.flags.push_back(0);
            lists.esds.push_back(0.0);
            continue;
        }
        const char* name = p->attribute.constData();
        // Done before the position is tested: a place without a position still sets its flag in
        // the model, but takes no entry in the lists.
        if (p->slot.flag && f) readInt(f, name, *p->slot.flag);
        if (p->slot.position < 0) continue;
        // With a slot flag the list repeats what the model now holds, so the two agree. Without
        // one the attribute is read directly, with the shown value, or 0, as the fallback.
        if (f) lists.flags.push_back(p->slot.flag ? *p->slot.flag : intOr(f, name, p->shown ? *p->shown : 0));
        else if (flagsWhenMissing) lists.flags.push_back(0);
        // Judged apart from the flags, since a file can hold the flags of a block without its
        // uncertainties.
        if (s) lists.esds.push_back(doubleOr(s, name, 0.0));
        else if (esdsWhenMissing) lists.esds.push_back(0.0);
    }
}

void readRefinementFlags(const XMLElement* rf, SampleFile& m, int index, FitLists& lists)
{
    MagMode& p = *m.phases[std::size_t(index)];
    const std::vector<const XMLElement*> atoms = children(child(rf, "atoms"), "atom");
    const std::size_t count = std::min(atoms.size(), p.sites.size()); // surplus atoms have no site
    // The places follow from the model as it is now, so the phase's sites and the fit options must
    // be read before. The runs below point into this vector, which must not change while they are
    // in use.
    const std::vector<FlagPlace> places = flagPlaces(m, index);
    using Owner = fitparams::ElementSlot::Owner;
    // In walk order, one owner's consecutive places at a time.
    for (std::size_t at = 0; at < places.size();) {
        const fitparams::ElementSlot& first = places[at].slot;
        std::vector<const FlagPlace*> run;
        // Moves the outer loop's own counter. The first place matches itself, so a run has at
        // least one entry and the outer loop always advances.
        for (; at < places.size() && places[at].slot.owner == first.owner && places[at].slot.index == first.index; ++at)
            run.push_back(&places[at]);
        const XMLElement* parent = rf;
        std::size_t site = std::size_t(first.index);
        // Magnetic owners count magnetic sites, not atoms: with magneticSites {2, 5}, index 1
        // means atom 5. An index beyond that list becomes count, which fails the next test and
        // gives a null parent.
        if (first.owner == Owner::MagneticSite || first.owner == Owner::FormFactor)
            site = std::size_t(first.index) < p.magneticSites.size() ? std::size_t(p.magneticSites[std::size_t(first.index)])
                                                                     : count;
        if (first.owner != Owner::Phase) parent = site < count ? atoms[site] : nullptr;
        if (first.owner == Owner::Site) {
            for (const char* element : {"position", "DW", "occupation"})
                readFlagBlock(parent, element, run, false, false, lists);
            // A parent exists only for site < count, and count is at most the number of sites, so
            // the access below stays in range.
            if (parent) {
                AtomInfo& s = *p.sites[site];
                // Copies the flags above the diagonal to below it, so (1, 0) gets the flag of (0,
                // 1). Only upper entries are read and only lower ones written, so the assignment
                // does not disturb its own source.
                s.BanisoRefine.triangularView<Eigen::StrictlyLower>() = s.BanisoRefine.transpose();
            }
        } else if (first.owner == Owner::MagneticSite) {
            readFlagBlock(parent, "magneticMoment", run, false, false, lists);
            if (parent && p.localSusceptibility) {
                AtomInfo& s = *p.sites[site];
                s.localChiRefine.triangularView<Eigen::StrictlyLower>() = s.localChiRefine.transpose();
            }
        } else if (first.owner == Owner::FormFactor) {
            const XMLElement* block = child(parent, "multipoles");
            const char* last = nullptr;
            // Calls the reader once per change of element name. This needs the places of one
            // element to be adjacent, since an element that came back later in the run would be
            // read, and listed, twice.
            for (const FlagPlace* f : run)
                if (!last || qstrcmp(last, f->element) != 0) readFlagBlock(block, last = f->element, run, true, true, lists);
        } else {
            // An element without places in this run adds nothing, so all four can be named for any
            // run of the phase. Their order is the one collectFitValues uses for scales and
            // extinction, twins, domains and volume fraction.
            readFlagBlock(rf, "scaleAndExtinction", run, true, true, lists);
            readFlagBlock(rf, "twins", run, false, false, lists);
            readFlagBlock(rf, "magneticDomains", run, false, false, lists);
            readFlagBlock(rf, "phase", run, true, false, lists);
        }
    }
    // Links: the moment's site is the j-th magnetic site.
    std::size_t j = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const XMLElement* a = atoms[k];
        const XMLElement* c = child(a, "constraints");
        const QString si = QString::number(k);
        readLink(c, "position", "position" + si, "atomIndex", p);
        readLink(c, "anisotropicDW", "anisotropic B" + si, "atomIndex", p);
        readLink(c, "DW", "B" + si, "atomIndex", p);
        readLink(c, "occupation", "occupation" + si, "atomIndex", p);
        readLink(c, "allAtomicParameters", "all atomic parameters" + si, "atomIndex", p);
        // Such an atom gets no magnetic links, and j stays where it is.
        if (!child(a, "magneticMoment")) continue;
        // Moves j up to atom k, which relies on magneticSites being in ascending order. With {1,
        // 4} and k = 4 it stops at j = 1, so the keys of that atom end in 1 and not in 4.
        while (j < p.magneticSites.size() && std::size_t(p.magneticSites[j]) < k)
            ++j;
        if (j >= p.magneticSites.size() || std::size_t(p.magneticSites[j]) != k) continue;
        const QString sj = QString::number(j);
        readLink(c, "realPartModulus", "real part modulus" + sj, "magAtomIndex", p);
        readLink(c, "realPart", "real part" + sj, "magAtomIndex", p);
        readLink(c, "imaginaryPartModulus", "imaginary part modulus" + sj, "magAtomIndex", p);
        readLink(c, "imaginaryPart", "imaginary part" + sj, "magAtomIndex", p);
        readLink(c, "magneticMomentModulus", "moment modulus" + sj, "magAtomIndex", p);
        readLink(c, "magneticMoment", "moment" + sj, "magAtomIndex", p);
        readLink(c, "magneticPhase", "phase" + sj, "magAtomIndex", p);
        readLink(c, "allMagneticParameters", "all magnetic parameters" + sj, "magAtomIndex", p);
        ++j;
    }
    const XMLElement* ct = child(rf, "constraintsTwins");
    // The file counts twins from 1 and the keys from 0: the first twin's link is stored as "twin
    // population0". The domains below do the same.
    for (std::size_t t = 0; t < p.twins.size(); ++t)
        readLink(ct, numbered("twin", ll(t) + 1).constData(), "twin population" + QString::number(t), "twinIndex", p);
    const XMLElement* cd = child(rf, "constraintsMagneticDomains");
    for (std::size_t d = 0; d < p.magneticDomains.size(); ++d)
        readLink(cd, numbered("domain", ll(d) + 1).constData(), "domain population" + QString::number(d), "domainIndex", p);
}

} // namespace

// The order of the steps matters: the options and data sets fix the layout, the renumbering
// applies it, and only then are the flags read against it. The options, results and data sets come
// from the first phase's element, so without it nothing is read, not even for later phases.
void readFitSetups(const XMLElement* root, SampleFile& m, FitLists& lists)
{
    const XMLElement* first = child(root, "fitParameters");
    if (!first) return;
    readBool(first, "refineNuclear", m.refineNuclear);
    readBool(first, "purelyMagnetic", m.purelyMagnetic);
    readBool(first, "refineFlippingRatios", m.refineFlippingRatios);
    // Looked at only when flipping ratios are refined; otherwise the option keeps its value.
    if (m.refineFlippingRatios) readBool(first, "useMultipoles", m.useMultipoles);
    if (const XMLElement* s = child(first, "settings")) {
        readDouble(s, "weight", m.fitWeight);
        // maxIterations and convergenceCriterium: readRangedSettings
        if (!has(s, "ignoreAdditionalSCphases")) m.settings.ignoreSCphases = true;
        else readBool(s, "ignoreAdditionalSCphases", m.settings.ignoreSCphases);
        // For this option and the one above, an absent attribute sets a fixed value and does not
        // keep the present one. Both stay untouched when the whole settings element is absent.
        if (!has(s, "useMultipolesWithInts")) m.settings.useMultipolesWithInts = false;
        else readBool(s, "useMultipolesWithInts", m.settings.useMultipolesWithInts);
    }
    if (const XMLElement* r = child(first, "results")) {
        ErrorPos& f = m.fitResults;
        readInt(r, "iterations", f.iterations);
        readDouble(r, "chiSquare", f.chiSquare);
        readDouble(r, "reducedChiSquare", f.reducedChiSquare);
        // Either one value or a list numbered from 1 that ends at the first gap. The values are
        // appended, so entries already in the list would stay in front.
        if (has(r, "Rf")) {
            f.Rf.push_back(doubleOr(r, "Rf", 0.0));
        } else {
            for (int n = 1; n <= kMaxListEntries && has(r, numbered("Rf", n).constData()); ++n)
                f.Rf.push_back(doubleOr(r, numbered("Rf", n).constData(), 0.0));
        }
    }
    // Has to come before the renumbering, because further int files lengthen the first phase's
    // scale lists and each scale adds two fit parameters.
    readDataSets(child(first, "dataSets"), m);
    // Gives each phase an empty list, so the index in the loop is in range and phases without
    // constraints are covered.
    m.fitConstraints.assign(m.phases.size(), {});
    // The layout of the stored result follows the options just read.
    m.renumberFitParameters();
    for (std::size_t i = 0; i < m.phases.size(); ++i) {
        const XMLElement* e = child(root, phaseElementName("fitParameters", int(i)));
        // The first phase without its element ends the reading, so later phases add no constraints
        // and no flags.
        if (!e) break;
        std::vector<QStringList> list;
        for (const XMLElement* c : children(child(e, "constraints")))
            list.push_back(textOr(c, "equation").split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
        m.fitConstraints[i] = list;
        if (const XMLElement* rf = child(e, "refinementFlags")) readRefinementFlags(rf, m, int(i), lists);
    }
}

// Appends the current value of each fit parameter, phase by phase, in a fixed order. That order
// has to match the walk behind the flags and uncertainties: if a value moves here but not there,
// entry k of the lists belongs to different parameters.
void collectFitValues(const SampleFile& m, FitLists& lists)
{
    std::vector<double>& V = lists.values;
    const MagMode& first = *m.phases.front();
    for (const auto& phase : m.phases) {
        const MagMode& p = *phase;
        if (m.refineNuclear) {
            for (const AtomInfo* s : p.sites) {
                V.push_back(s->position(0));
                V.push_back(s->position(1));
                V.push_back(s->position(2));
                // An anisotropic site gives ten values (three coordinates, six B, the occupancy)
                // and an isotropic one five. The tensor is listed diagonal first, then 12, 13 and
                // 23.
                if (s->aniso) {
                    const Eigen::Matrix3d& B = s->Baniso;
                    V.insert(V.end(), {B(0, 0), B(1, 1), B(2, 2), B(0, 1), B(0, 2), B(1, 2)});
                } else {
                    V.push_back(s->B);
                }
                V.push_back(s->occupancy);
            }
            // The scales of the first phase are repeated for every phase. With no or one scale
            // this still gives two values, 1 and 0 standing in for missing ones.
            if (first.scale.size() < 2) {
                V.push_back(first.scale.empty() ? 1.0 : first.scale[0]);
                V.push_back(first.lambdaHalf.empty() ? 0.0 : first.lambdaHalf[0]);
            } else {
                // Scale and lambdaHalf alternate: scales {2, 3} with lambdaHalf {0.1} give 2, 0.1,
                // 3, 0.
                for (std::size_t i = 0; i < first.scale.size(); ++i) {
                    V.push_back(first.scale[i]);
                    V.push_back(i < first.lambdaHalf.size() ? first.lambdaHalf[i] : 0.0);
                }
            }
            // Extinction takes two, six or one places depending on the model, and useBeckerCoppens
            // is decided before shelXtype is looked at.
            if (p.useBeckerCoppens) {
                V.push_back(p.domainRadius);
                V.push_back(p.mosaicSpread);
            } else if (p.shelXtype == QLatin1String("anisotropic")) {
                for (int t = 0; t < 6; ++t)
                    V.push_back(p.extinctionTensor(t));
            } else {
                V.push_back(p.extinctionX);
            }
            for (const Domain& t : p.twins)
                V.push_back(t.population);
        }
        // Independent of refineNuclear. Each magnetic site takes seven places in both forms: six
        // tensor entries and the norm of the field, or three real parts, three imaginary parts and
        // the phase.
        for (int index : p.magneticSites) {
            const AtomInfo& s = *p.sites[std::size_t(index)];
            if (p.localSusceptibility) {
                const Eigen::Matrix3d& X = s.localChi;
                V.insert(V.end(), {X(0, 0), X(1, 1), X(2, 2), X(0, 1), X(0, 2), X(1, 2), p.appliedField.norm()});
            } else {
                V.insert(V.end(), {s.momentReal(0), s.momentReal(1), s.momentReal(2), s.momentImag(0),
                                   s.momentImag(1), s.momentImag(2), s.phase});
            }
        }
        for (const Domain& d : p.magneticDomains)
            V.push_back(d.population);
        V.push_back(p.volumeFraction);
        // The form factors close the phase's block, so skipping them leaves the values before them
        // in place.
        if (!m.formFactorsTakePart()) continue;
        for (int index : p.magneticSites) {
            const Multipoles& f = p.sites[std::size_t(index)]->multipoles;
            if (f.expansionType == QLatin1String("sum of radial integrals")) {
                V.insert(V.end(), {f.radialWeights(0), f.radialWeights(1), f.radialWeights(2)});
            } else if (f.expansionType == QLatin1String("multipole expansion")) {
                // Z(0) and Z(1) belong to the two leading terms, which is why order l uses Z(l +
                // 1). The column of Cs is l and its row mm + l, so l = 2, mm = -2 reads Cs(0, 2).
                // With the four values here and 4, 6, 8 and 10 for the orders 1 to 4, a site takes
                // 32 places.
                V.insert(V.end(), {f.Z(0), f.Cs(0, 0), f.Z(1), f.Cs(1, 0)});
                for (int l = 1; l <= 4; ++l) {
                    V.push_back(f.Z(l + 1));
                    for (int mm = -l; mm <= l; ++mm)
                        V.push_back(f.Cs(mm + l, l));
                }
            } else if (f.expansionType == QLatin1String("orbital expansion") && formFactorParameterCount(f) > 0) {
                // The sp type has two Z and four pairs of coefficient and phase, ten values in
                // all. The others have one Z and n pairs: 7 for "2p", 11 for "3d" and 15 for the
                // rest.
                if (f.orbitalType == QLatin1String("sp")) {
                    V.insert(V.end(), {f.orbitalZ(0), f.orbitalZ(1)});
                    for (int c = 0; c < 4; ++c)
                        V.insert(V.end(), {f.orbitalCoefficients(c), f.orbitalPhases(c)});
                } else {
                    V.push_back(f.orbitalZ(0));
                    const int n = f.orbitalType == QLatin1String("2p") ? 3 : f.orbitalType == QLatin1String("3d") ? 5 : 7;
                    for (int c = 0; c < n; ++c)
                        V.insert(V.end(), {f.orbitalCoefficients(c), f.orbitalPhases(c)});
                }
            }
        }
    }
}

// Returns an empty string on success, otherwise what is wrong, with *at on the element to blame.
// The result in out counts only after success, since it is already filled when the symmetry is
// tested.
QString readCovariance(const XMLElement* e, StoredCovariance& out, const XMLElement** at)
{
    *at = e;
    int n = 0;
    if (e->QueryIntAttribute("entries", &n) != tinyxml2::XML_SUCCESS)
        return QStringLiteral("<covariance> has no whole number of entries");
    // Tested before n is used for any size or count, so the n * n numbers kept below are bounded.
    if (n < 1 || n > kMaxCovarianceEntries)
        return QStringLiteral("entries = %1 of <covariance> is outside 1..%2").arg(n).arg(kMaxCovarianceEntries);
    const std::vector<const XMLElement*> rows = children(e, "row");
    if (rows.size() != std::size_t(n))
        return QStringLiteral("<covariance> announces %1 entries and holds %2 rows").arg(n).arg(rows.size());
    std::vector<Eigen::Index> entries;
    // Row by row, so that what is kept never exceeds what the file holds.
    std::vector<double> values;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const XMLElement* row = rows[r];
        *at = row;
        int index = -1;
        if (row->QueryIntAttribute("index", &index) != tinyxml2::XML_SUCCESS || index < 0 || index >= kMaxListEntries)
            return QStringLiteral("row %1 of <covariance> has no index of a fit parameter").arg(r + 1);
        // Indices must rise strictly, which also rules out duplicates: 3, 5, 5 fails at the third
        // row. readFitCovariance relies on it when it compares them with a list built in ascending
        // order.
        if (!entries.empty() && index <= entries.back())
            return QStringLiteral("row %1 of <covariance> has index %2, not above the %3 of the row before")
                .arg(r + 1)
                .arg(index)
                .arg(entries.back());
        entries.push_back(index);
        const QByteArray text = QByteArray(row->Attribute("values")).simplified();
        // Splitting an empty array would give one empty part. The special case makes a missing or
        // blank attribute count as 0 numbers in the message.
        const QList<QByteArray> parts = text.isEmpty() ? QList<QByteArray>() : text.split(' ');
        if (parts.size() != n)
            return QStringLiteral("row %1 of <covariance> holds %2 numbers, not %3").arg(r + 1).arg(parts.size()).arg(n);
        for (int k = 0; k < n; ++k) {
            const QByteArray& part = parts[k];
            double v = 0.0;
            // The shortest text of a double reads back to that double, in any locale.
            const auto [end, error] = std::from_chars(part.constData(), part.constData() + part.size(), v);
            // The whole part must be used up, so "1.5x" is refused although 1.5 was read.
            // from_chars also accepts "inf" and "nan", hence the last test.
            if (error != std::errc() || end != part.constData() + part.size() || !std::isfinite(v))
                return QStringLiteral("number %1 of row %2 of <covariance>, \"%3\", is not a finite number")
                    .arg(k + 1)
                    .arg(r + 1)
                    .arg(QString::fromUtf8(part));
            values.push_back(v);
        }
    }
    // The numbers were gathered row by row while Eigen stores by columns by default, so the map
    // has to name the row order. The counts checked above guarantee exactly n * n values behind
    // the pointer.
    out.matrix = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
        values.data(), n, n);
    out.entries = std::move(entries);
    // A negative i means that no unequal pair was found. For i = 0, j = 2 the message sets row 3,
    // column 1 against row 1, column 3, and *at points to the third row.
    const auto [i, j] = covarianceFault(out.matrix);
    if (i >= 0) {
        *at = rows[std::size_t(j)];
        return QStringLiteral("row %1, column %2 of <covariance> (%3) is not row %2, column %1 (%4): the "
                              "covariance is not symmetric")
            .arg(j + 1)
            .arg(i + 1)
            .arg(QString::fromLatin1(num(out.matrix(j, i))), QString::fromLatin1(num(out.matrix(i, j))));
    }
    *at = e;
    return QString();
}

// Attaches the stored matrix to the fit result only if its rows are the refined parameters. The
// refined flags of fitResults must therefore be filled before this call, or the comparison below
// has nothing to go by.
void readFitCovariance(const XMLElement* root, SampleFile& m, QStringList& notes)
{
    const XMLElement* e = child(child(child(root, "fitParameters"), "results"), "covariance");
    if (!e) return;
    StoredCovariance stored;
    const XMLElement* at = nullptr;
    if (!readCovariance(e, stored, &at).isEmpty()) return; // the validation pass refuses the file
    ErrorPos& f = m.fitResults;
    // The positions of the nonzero flags, in ascending order: flags 0, 1, 1, 0, 1 give {1, 2, 4}.
    // Only a matrix with exactly these row indices is taken over.
    std::vector<Eigen::Index> refined;
    for (Eigen::Index i = 0; i < f.refined.size(); ++i)
        if (f.refined(i) != 0) refined.push_back(i);
    // Flags changed after the fit are saved as they are now: the run's rows no longer name the refined ones.
    if (refined == stored.entries) {
        f.covariance = std::move(stored.matrix);
        return;
    }
    // A mismatch does not stop the loading: the result stays, without this matrix, and the note
    // gives both counts. The counts can be equal, because the indices are compared and not just
    // their number.
    notes << QStringLiteral("line %1: the covariance of the fit result is left out, its %2 rows are not the %3 "
                            "refined parameters of the stored result; derived uncertainties (cell volumes, phase "
                            "fractions, moments) use the parameters' own uncertainties")
                 .arg(e->GetLineNum())
                 .arg(stored.entries.size())
                 .arg(refined.size());
}

} // namespace samplefile
