// Writers of the blocks beside the phases: source, user-defined elements, view preferences, instrument,
// and per phase the fit setup with its refinement flags and uncertainties.

#include "samplefile_write.h"

#include "fit/parameters/parameter_vector.h"

#include <cmath>

namespace samplefile {

void writeGeneral(Writer& w, const SampleFile& m)
{
    w.open("general");
    w.attrText("source", m.settings.cstype);
    w.close();
}

// Writes nothing at all without such elements, not even an empty block. The label is the key under
// which the model holds the entry, and the element attribute is a separate field of it, so the two
// may differ.
void writeUserDefinedElements(Writer& w, const SampleFile& m)
{
    if (m.userDefinedElements.empty()) return;
    w.open("userDefinedElements");
    w.attrInt("number", ll(m.userDefinedElements.size()));
    for (const auto& entry : m.userDefinedElements) {
        const Element& e = entry.second;
        w.open("element");
        w.attr("label", QByteArray::fromStdString(entry.first));
        w.attr("element", QByteArray::fromStdString(e.element));
        w.attr("atomicNumber", full(e.atomicNumber));
        w.attr("scatteringLength", complexText(e.scatteringLength));
        w.attrNum("absorptionCrossSection", e.absorptionCrossSection);
        w.attrNum("incScatteringCrossSection", e.incScatteringCrossSection);
        // The names follow the index in the coefficient vector. Upper and lower case are different
        // attributes in XML, so A and a can stand in one element.
        static const char* mff[] = {"A", "a", "B", "b", "C", "c", "D"};
        w.open("magneticFormFactor");
        for (int i = 0; i < 7; ++i)
            w.attrNum(mff[i], e.magneticFormFactor(i));
        w.close();
        // The vector holds the four a first, then the four b, then c: index 4 is b1 and index 8 is
        // c. Reordering the names would silently exchange coefficients.
        static const char* xff[] = {"a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4", "c"};
        w.open("xrayFormFactor");
        for (int i = 0; i < 9; ++i)
            w.attrNum(xff[i], e.xrayFormFactor(i));
        w.close();
        // One vector of ten holds both parts, the five fp values first and the five fpp values
        // after them. For Cu, the third name, fpCu comes from index 2 and fppCu from index 7.
        static const char* anodes[] = {"Cr", "Fe", "Cu", "Mo", "Ag"};
        w.open("anomalousDispersion");
        for (int i = 0; i < 5; ++i)
            w.attrNum(QByteArray("fp") + anodes[i], e.anomalousDispersion(i));
        for (int i = 0; i < 5; ++i)
            w.attrNum(QByteArray("fpp") + anodes[i], e.anomalousDispersion(5 + i));
        w.close();
        w.close();
    }
    w.close();
}

// Draws on two sources: the cell boundaries, the rotation and the visible box belong to the view
// state, the axes and the legend to the settings.
void writePlotPreferences(Writer& w, const SampleFile& m)
{
    const SampleViewState& v = m.view;
    const SampleSettings& s = m.settings;
    w.open("plotPreferences");
    w.open("cellBoundaries");
    // The names must stay in the order of the array, minimum before maximum for each axis.
    static const char* cb[] = {"aMin", "aMax", "bMin", "bMax", "cMin", "cMax"};
    for (int i = 0; i < 6; ++i)
        w.attrNum(cb[i], v.cellBoundaries[std::size_t(i)]);
    w.close();
    w.open("rotationMatrix");
    // Written row by row with numbers from 1, so R12 is the element (0, 1). The instrument's
    // orientation matrix below is written the other way round.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            w.attrNum(QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1),
                      v.rotationMatrix(i, j));
    w.close();
    w.open("visibleBox");
    // As held: rounded, the box the view widens to its aspect on opening would drift with every save.
    w.attrNum("left", v.visibleBox[0]);
    w.attrNum("right", v.visibleBox[1]);
    w.attrNum("bottom", v.visibleBox[2]);
    w.attrNum("top", v.visibleBox[3]);
    w.close();
    w.open("coordinateAxes");
    // The scale is kept to two decimals and the position to one, so small differences in them do
    // not survive a save. The legend is treated the same way.
    w.attr("scale", rounded(s.axesScale, 2));
    w.attr("dx", rounded(s.axesDx, 1));
    w.attr("dy", rounded(s.axesDy, 1));
    w.open("axesLabels");
    w.attrInt("fontSize", s.axesFontSize);
    w.attrNum("aDx", s.aDx);
    w.attrNum("aDy", s.aDy);
    w.attrNum("bDx", s.bDx);
    w.attrNum("bDy", s.bDy);
    w.attrNum("cDx", s.cDx);
    w.attrNum("cDy", s.cDy);
    w.close();
    w.close();
    w.open("legend");
    w.attr("scale", rounded(s.legendScale, 2));
    w.attr("dx", rounded(s.legendDx, 1));
    w.attr("dy", rounded(s.legendDy, 1));
    w.open("legendLabels");
    w.attrInt("fontSize", s.legendFontSize);
    w.attr("dx", rounded(s.legendLabelDx, 1));
    w.attr("dy", rounded(s.legendLabelDy, 1));
    w.close();
    w.close();
    w.close();
}

// The block gathers values from three places: wavelength, orientation matrix and vertical axis
// from the model, polarization and cell efficiency from the settings, and the remaining ones from
// the instrument itself.
void writeInstrument(Writer& w, const SampleFile& m)
{
    const Instrument& in = m.settings.instrument;
    w.open("instrument");
    w.attrText("name", in.name);
    w.attrNum("wavelength", m.wavelength);
    w.attrNum("polarization", m.settings.p0);
    w.attrNum("cellEfficiency", m.settings.celleff);
    w.open("axes");
    w.attrText("BLx", in.x);
    w.attrText("BLy", in.y);
    w.attrText("BLz", in.z);
    w.close();
    w.open("geometry");
    w.attrText("mode", in.scattGeom);
    // Only the value 1 means right; any other value is written as left. The rotation senses below
    // work alike, with 1 for CW and anything else for CCW.
    w.attr("diffractionDirection", in.LR == 1 ? "right" : "left");
    w.attrInt("chiQuadrant", in.chiQuadrant);
    w.attrInt("blindReflectionAction", in.blindaction);
    w.close();
    w.open("rotationSenses");
    w.attr("theta", in.thetasense == 1 ? "CW" : "CCW");
    w.attr("omega", in.omegasense == 1 ? "CW" : "CCW");
    w.attr("chi", in.chisense == 1 ? "CW" : "CCW");
    w.attr("phi", in.phisense == 1 ? "CW" : "CCW");
    w.attr("nu", in.nusense == 1 ? "CW" : "CCW");
    w.close();
    w.open("orientationMatrix");
    // The outer index i runs over columns: with i = 0 and j = 1 the attribute UB12 takes the
    // element (1, 0). Swapping the indices here would transpose the matrix in the file without any
    // error on writing.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) // UBij holds row j, column i
            w.attrNum(QByteArray("UB") + QByteArray::number(i + 1) + QByteArray::number(j + 1),
                      m.orientationMatrix(j, i));
    w.close();
    w.open("verticalSampleAxis");
    w.attrNum("h", m.verticalSampleAxis(0));
    w.attrNum("k", m.verticalSampleAxis(1));
    w.attrNum("l", m.verticalSampleAxis(2));
    w.close();
    w.open("limitsAndOffsets");
    // The rows must stand in the order of the names in axes, and the columns are minimum, maximum
    // and offset, because the loop below pairs them by index alone.
    const double limits[5][3] = {{in.thmin, in.thmax, in.thzer},
                                 {in.ommin, in.ommax, in.omzer},
                                 {in.chmin, in.chmax, in.chzer},
                                 {in.phmin, in.phmax, in.phzer},
                                 {in.numin, in.numax, in.nuzer}};
    static const char* axes[] = {"theta", "omega", "chi", "phi", "nu"};
    for (int a = 0; a < 5; ++a) {
        w.open(axes[a]);
        w.attrNum("min", limits[a][0]);
        w.attrNum("max", limits[a][1]);
        w.attrNum("offset", limits[a][2]);
        w.close();
    }
    w.close();
    w.close();
}

namespace {

// Joins n numbers with single blanks, without one at the start or the end; n = 0 gives an empty
// text. The caller has to supply n consecutive doubles.
QByteArray numbersText(const double* v, int n)
{
    QByteArray t;
    for (int i = 0; i < n; ++i) {
        if (i) t += ' ';
        t += num(v[i]);
    }
    return t;
}

void writeDataSets(Writer& w, const SampleFile& m)
{
    w.open("dataSets");
    // With fewer than two entries a single unnumbered element is written, and its path comes from
    // m.fliFile, not from the list. From two on, numbered elements carry the properties of each
    // data set.
    if (m.fliFiles.size() < 2) {
        w.open("fliFile");
        w.attrText("path", m.fliFile);
        w.close();
    } else {
        for (std::size_t i = 0; i < m.fliFiles.size(); ++i) {
            const SampleDataSet& d = m.fliFiles[i];
            w.open(numbered("fliFile", ll(i) + 1));
            w.attrText("path", d.path);
            w.attrNum("wavelength", d.wavelength);
            // The tolerance 0.0 makes this an exact test: only a matrix of zeros counts as not
            // given and is left out, while one with very small elements is still written.
            if (!d.UBmatrix.isZero(0.0)) {
                // Copied element by element so that the text runs row by row however the matrix
                // lies in memory. The axis below needs no copy, as a vector's three numbers follow
                // one another.
                double rows[9];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        rows[3 * r + c] = d.UBmatrix(r, c);
                w.attr("UBmatrix", numbersText(rows, 9));
            }
            if (!d.verticalAxis.isZero(0.0)) w.attr("verticalAxis", numbersText(d.verticalAxis.data(), 3));
            w.attrNum("polarization", d.polarization);
            // Written only while the flipping ratios are not refined.
            if (!m.refineFlippingRatios) w.attrNum("cellEfficiency", d.cellEfficiency);
            w.attrNum("weight", d.weight);
            w.close();
        }
    }
    if (m.intFiles.size() < 2) {
        w.open("intFile");
        w.attrText("path", m.intFile);
        w.close();
    } else {
        // Needs at least one phase. That holds because writeFitSetup calls this function only for
        // index 0, from a loop over the phases.
        const MagMode& first = *m.phases.front();
        for (std::size_t i = 0; i < m.intFiles.size(); ++i) {
            const SampleDataSet& d = m.intFiles[i];
            w.open(numbered("intFile", ll(i) + 1));
            w.attrText("path", d.path);
            w.attrText("source", d.source);
            w.attrNum("wavelength", d.wavelength);
            // Scale and lambdaHalf are held by the first phase, one entry per file. A file beyond
            // the end of these lists gets the neutral values 1 and 0.
            w.attrNum("scale", i < first.scale.size() ? first.scale[i] : 1.0);
            w.attrNum("lambdaHalf", i < first.lambdaHalf.size() ? first.lambdaHalf[i] : 0.0);
            w.attrNum("weight", d.weight);
            w.attrBool("purelyMagnetic", d.purelyMagnetic);
            w.close();
        }
    }
    w.close();
}

// One flag element of an owner's places and, with uncertainties, its uncertainty element; attributes in
// walk order. An element without places is written empty.
void writeFlagBlock(Writer& w, const char* element, const std::vector<const FlagPlace*>& places, const ErrorPos& fit,
                    bool uncertainties, long long first)
{
    w.open(element);
    // The caller passes the owner's whole list, and the places of other elements are filtered out
    // here by name. A place without an attribute name is not written, and one without a value to
    // show is written as 0.
    for (const FlagPlace* p : places)
        if (qstrcmp(p->element, element) == 0 && !p->attribute.isEmpty())
            w.attrInt(p->attribute, p->shown ? *p->shown : 0);
    w.close();
    if (!uncertainties) return;
    w.open(uncertaintyElement(element));
    for (const FlagPlace* p : places) {
        if (qstrcmp(p->element, element) != 0 || p->attribute.isEmpty()) continue;
        // Positions count from the phase's start: with first = 20 and position 3 the uncertainty
        // is that of entry 23. A negative position has no entry in the vector; such a place gets a
        // plain 0 if it is marked for that and otherwise no attribute.
        if (p->slot.position >= 0) w.attr(p->attribute, esd(fit, first + p->slot.position));
        else if (p->keptUncertaintyIsZero) w.attr(p->attribute, QByteArray("0"));
    }
    w.close();
}

// First sorts the phase's flag places by owner, then walks the atoms and finally writes the blocks
// that belong to the phase as a whole. It needs the phase's entries in flags.starts and
// flags.places.
void writeRefinementFlags(Writer& w, const SampleFile& m, int index, const FlagLayout& flags)
{
    const MagMode& p = *m.phases[std::size_t(index)];
    const ErrorPos& fit = m.fitResults;
    // Depends only on the esd digits here; the powder patterns additionally require a minimum
    // weight.
    const bool e = !fit.esdDigits.empty();
    const long long b = flags.starts[std::size_t(index)];
    const bool formFactors = m.formFactorsTakePart();

    const std::vector<FlagPlace>& places = flags.places[std::size_t(index)];
    // The lists hold pointers into flags, which outlives this call, so nothing is copied. Sorting
    // once spares a search through all places for each atom.
    std::vector<std::vector<const FlagPlace*>> bySite(p.sites.size()), byMagnetic(p.magneticSites.size()),
        formFactorOf(p.magneticSites.size());
    std::vector<const FlagPlace*> ofPhase;
    for (const FlagPlace& f : places) {
        // The index is checked against the list of its owner, and a place that lies outside is
        // dropped. For a place of the phase itself the index plays no part.
        const std::size_t i = std::size_t(f.slot.index);
        if (f.slot.owner == fitparams::ElementSlot::Owner::Site && i < bySite.size()) bySite[i].push_back(&f);
        else if (f.slot.owner == fitparams::ElementSlot::Owner::MagneticSite && i < byMagnetic.size())
            byMagnetic[i].push_back(&f);
        else if (f.slot.owner == fitparams::ElementSlot::Owner::FormFactor && i < formFactorOf.size())
            formFactorOf[i].push_back(&f);
        else if (f.slot.owner == fitparams::ElementSlot::Owner::Phase) ofPhase.push_back(&f);
    }

    w.open("refinementFlags");
    w.open("atoms");
    // Counts the magnetic sites while i counts all sites. With magneticSites = {0, 2}, j goes to 1
    // after atom 0 and waits there until i reaches 2. This works only if the list is in ascending
    // order.
    std::size_t j = 0;
    for (std::size_t i = 0; i < p.sites.size(); ++i) {
        const AtomInfo* s = p.sites[i];
        if (!s) continue;
        w.open("atom");
        w.attr("label", QByteArray::fromStdString(s->label));
        if (m.refineNuclear)
            for (const char* element : {"position", "DW", "occupation"})
                writeFlagBlock(w, element, bySite[i], fit, e, b);
        // The links are collected first and written after the flag elements, so that the
        // constraints element is opened only if there is something to put in it. indexNames runs
        // parallel and must grow together with links.
        std::vector<std::pair<QByteArray, QPair<int, int>>> links;
        std::vector<QByteArray> indexNames;
        // The keys of the link map end in the site number counted from 0, so the first atom is
        // looked up as "position0".
        const QString si = QString::number(i);
        // Keys are made only for a phase with links: most have none, and a save visits every atom.
        const bool anyLinks = !p.constraintLinks.isEmpty();
        // Looks up one key and, if it is there, notes the target for later. A missing key is the
        // normal case and leaves no trace.
        auto link = [&](const char* element, const char* head, const QString& number, const char* indexName) {
            if (!anyLinks) return;
            const auto it = p.constraintLinks.constFind(QLatin1String(head) + number);
            if (it == p.constraintLinks.constEnd()) return;
            links.emplace_back(QByteArray(element), it.value());
            indexNames.emplace_back(indexName);
        };
        auto hasKey = [&](const char* head, const QString& number) {
            return anyLinks && p.constraintLinks.contains(QLatin1String(head) + number);
        };
        link("position", "position", si, "atomIndex");
        link("anisotropicDW", "anisotropic B", si, "atomIndex");
        // A link of the anisotropic values takes precedence: the isotropic one is written only if
        // the other is absent.
        if (!hasKey("anisotropic B", si)) link("DW", "B", si, "atomIndex");
        link("occupation", "occupation", si, "atomIndex");
        link("allAtomicParameters", "all atomic parameters", si, "atomIndex");
        if (j < p.magneticSites.size() && p.magneticSites[j] == int(i)) {
            writeFlagBlock(w, "magneticMoment", byMagnetic[j], fit, e, b);
            if (formFactors) {
                // Only the site's own model, one element per order or one for the model.
                w.open("multipoles");
                // Places of one element follow one another in the list, and writeFlagBlock writes
                // all places of an element in one go. So a block is written only when the name
                // changes: places named x, x, y give two blocks.
                const char* last = nullptr;
                for (const FlagPlace* f : formFactorOf[j])
                    if (!last || qstrcmp(last, f->element) != 0)
                        writeFlagBlock(w, last = f->element, formFactorOf[j], fit, e, b);
                w.close();
            }
            // The magnetic keys are numbered by the place among the magnetic sites, not by the
            // atom: with magneticSites = {0, 2} the third atom is looked up with the number 1.
            const QString sj = QString::number(j);
            link("realPartModulus", "real part modulus", sj, "magAtomIndex");
            // As above, the link of a modulus suppresses the link of the full quantity, so at most
            // one of the two is written for the real part, the imaginary part and the moment.
            if (!hasKey("real part modulus", sj)) link("realPart", "real part", sj, "magAtomIndex");
            link("imaginaryPartModulus", "imaginary part modulus", sj, "magAtomIndex");
            if (!hasKey("imaginary part modulus", sj))
                link("imaginaryPart", "imaginary part", sj, "magAtomIndex");
            link("magneticMomentModulus", "moment modulus", sj, "magAtomIndex");
            if (!hasKey("moment modulus", sj)) link("magneticMoment", "moment", sj, "magAtomIndex");
            link("magneticPhase", "phase", sj, "magAtomIndex");
            link("allMagneticParameters", "all magnetic parameters", sj, "magAtomIndex");
            ++j;
        }
        if (!links.empty()) {
            w.open("constraints");
            for (std::size_t t = 0; t < links.size(); ++t) {
                w.open(links[t].first);
                w.attrInt("phase", links[t].second.first);
                // The name of the index attribute tells the reader which count the number refers
                // to: atomIndex for sites, magAtomIndex for magnetic sites.
                w.attrInt(indexNames[t].constData(), links[t].second.second);
                w.close();
            }
            w.close();
        }
        w.close(); // atom
    }
    w.close(); // atoms

    if (m.refineNuclear) {
        // Written for the first phase only, whereas the twins are written for each phase when the
        // nuclear part is refined.
        if (index == 0) writeFlagBlock(w, "scaleAndExtinction", ofPhase, fit, e, b);
        writeFlagBlock(w, "twins", ofPhase, fit, e, b);
        // Looks ahead so that the element is not opened without content; the loop below then looks
        // up the same keys again.
        bool any = false;
        for (std::size_t t = 0; t < p.twins.size(); ++t)
            any = any || p.constraintLinks.contains("twin population" + QString::number(t));
        if (any) {
            w.open("constraintsTwins");
            for (std::size_t t = 0; t < p.twins.size(); ++t) {
                const auto it = p.constraintLinks.constFind("twin population" + QString::number(t));
                if (it == p.constraintLinks.constEnd()) continue;
                // The element keeps the number of its twin, so there may be gaps: if only the
                // second twin is linked, key number 1 gives a single element numbered 2. The
                // domains below follow the same rule.
                w.open(numbered("twin", ll(t) + 1));
                w.attrInt("phase", it.value().first);
                w.attrInt("twinIndex", it.value().second);
                w.close();
            }
            w.close();
        }
    }
    // Unlike the twins, the magnetic domains do not depend on whether the nuclear part is refined.
    writeFlagBlock(w, "magneticDomains", ofPhase, fit, e, b);
    bool any = false;
    for (std::size_t d = 0; d < p.magneticDomains.size(); ++d)
        any = any || p.constraintLinks.contains("domain population" + QString::number(d));
    if (any) {
        w.open("constraintsMagneticDomains");
        for (std::size_t d = 0; d < p.magneticDomains.size(); ++d) {
            const auto it = p.constraintLinks.constFind("domain population" + QString::number(d));
            if (it == p.constraintLinks.constEnd()) continue;
            w.open(numbered("domain", ll(d) + 1));
            w.attrInt("phase", it.value().first);
            w.attrInt("domainIndex", it.value().second);
            w.close();
        }
        w.close();
    }
    writeFlagBlock(w, "phase", ofPhase, fit, e, b);
    w.close(); // refinementFlags
}

// The run's covariance, one row per refined entry with its place in the full vector, each number as it
// reads back: a reopened result propagates derived uncertainties as the run did. Left out where a reader
// would not take it (no covariance of the refined entries, a number not finite, not symmetric) or where it
// would outgrow the file; the result then falls back to its uncertainties, as in an older file.
void writeCovariance(Writer& w, const ErrorPos& f)
{
    // Positions of the refined entries in the full vector, ascending. Row and column r of the
    // covariance belong to entries[r].
    std::vector<long long> entries;
    for (Eigen::Index i = 0; i < f.refined.size(); ++i)
        if (f.refined(i) != 0) entries.push_back(i);
    const Eigen::Index n = Eigen::Index(entries.size());
    const Eigen::MatrixXd& C = f.covariance;
    // The sizes are tested before covarianceFault, so that function only sees a square matrix of
    // the expected size. A first member of 0 or more means that it found a fault.
    if (n == 0 || n > kMaxCovarianceEntries || C.rows() != n || C.cols() != n || covarianceFault(C).first >= 0)
        return;
    w.open("covariance");
    w.attrInt("entries", n);
    for (Eigen::Index r = 0; r < n; ++r) {
        w.open("row");
        // With refined entries 2 and 5 there are two rows, with the indices 2 and 5 and two
        // numbers each. The index counts from 0.
        w.attrInt("index", entries[std::size_t(r)]);
        QByteArray values;
        for (Eigen::Index c = 0; c < n; ++c) {
            if (c > 0) values += ' ';
            values += num(C(r, c));
        }
        w.attr("values", values);
        w.close();
    }
    w.close();
}

} // namespace

// Called once per phase. The element of the first phase also carries what belongs to the whole
// fit: the mode switches, the settings, the results and the data sets.
void writeFitSetup(Writer& w, const SampleFile& m, int index, const FlagLayout& flags)
{
    w.open(phaseElementName("fitParameters", index));
    if (index == 0) {
        w.attrBool("refineNuclear", m.refineNuclear);
        w.attrBool("purelyMagnetic", m.purelyMagnetic);
        w.attrBool("refineFlippingRatios", m.refineFlippingRatios);
        if (m.refineFlippingRatios) w.attrBool("useMultipoles", m.useMultipoles);
        w.open("settings");
        w.attrNum("weight", m.fitWeight);
        w.attrInt("maxIterations", m.settings.maxiter);
        w.attrNum("convergenceCriterium", m.settings.convcrit);
        w.attrBool("ignoreAdditionalSCphases", m.settings.ignoreSCphases);
        w.attrBool("useMultipolesWithInts", m.settings.useMultipolesWithInts);
        w.close();
        const ErrorPos& f = m.fitResults;
        // The presence of esd digits is the sign that there is a fit result; without them neither
        // the results nor the covariance is written.
        if (!f.esdDigits.empty()) {
            w.open("results");
            w.attrInt("iterations", f.iterations);
            w.attrNum("chiSquare", f.chiSquare);
            w.attrNum("reducedChiSquare", f.reducedChiSquare);
            // A single value is named Rf without a number, several are named Rf1, Rf2 and so on,
            // and with none the attribute is missing.
            if (f.Rf.size() == 1) w.attrNum("Rf", f.Rf[0]);
            else if (f.Rf.size() > 1)
                for (std::size_t i = 0; i < f.Rf.size(); ++i)
                    w.attrNum(numbered("Rf", ll(i) + 1), f.Rf[i]);
            writeCovariance(w, f);
            w.close();
        }
        writeDataSets(w, m);
    }
    w.open("constraints");
    // Stands in for a phase beyond the end of the constraint list, which then gets an element with
    // number 0.
    const std::vector<QStringList> none;
    const std::vector<QStringList>& list =
        std::size_t(index) < m.fitConstraints.size() ? m.fitConstraints[std::size_t(index)] : none;
    w.attrInt("number", ll(list.size()));
    for (const QStringList& tokens : list) {
        QStringList out;
        for (const QString& t : tokens) {
            // In a model with one phase the part from the last underscore on is cut off, so x_1
            // becomes x and a_b_1 becomes a_b. With several phases the tokens stay whole, as does
            // a token without an underscore.
            const int cut = t.lastIndexOf(QLatin1Char('_'));
            out << (m.phases.size() == 1 && cut >= 0 ? t.left(cut) : t);
        }
        w.open("constraint");
        w.attrText("equation", out.join(QLatin1Char(' ')));
        w.close();
    }
    w.close();
    // Without a parameter vector there are no flags to write, and the element then ends after its
    // constraints.
    if (m.fitResults.values.size() > 0) writeRefinementFlags(w, m, index, flags);
    w.close();
}

} // namespace samplefile
