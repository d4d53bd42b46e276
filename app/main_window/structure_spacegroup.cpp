// The space-group entry and the origin or axes choice beside it.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"
#include "model/moment_coefficients.h"
#include "app/document/spacegroup_entry.h"

#include <QGridLayout>
#include <QMetaObject>
#include <QSignalBlocker>
#include <algorithm>
#include <cctype>
#include <complex>
#include <optional>

namespace {


// The magnetic panels add these; until they exist the entry does without them.
void invokeIfPresent(QObject* target, const char* signature, const char* name, std::optional<bool> argument)
{
    if (target->metaObject()->indexOfMethod(signature) < 0) return;
    if (argument)
        QMetaObject::invokeMethod(target, name, Qt::DirectConnection, Q_ARG(bool, *argument));
    else
        QMetaObject::invokeMethod(target, name, Qt::DirectConnection);
}

// The chosen vectors of the selected irreps at the first atom of the orbit of magnetic site `row`, one a
// row (Re x, Re y, Re z, Im x, Im y, Im z), in the order their coefficients take: what the coefficients
// multiply at the site itself.
Eigen::MatrixXd irrepVectorsOfRow(const MagMode& p, int row)
{
    const Irreps& ir = p.irreps;
    const std::size_t j = std::size_t(row);
    std::vector<Eigen::Vector3cd> chosen;
    for (std::size_t u = 0; u < ir.basisVectors.size() && u < ir.basisVectorFlags.size(); ++u) {
        if (!ir.selectedIrreps.value(int(u), false)) continue;
        if (j >= ir.basisVectors[u].size() || j >= ir.basisVectorFlags[u].size()) continue;
        if (ir.basisVectors[u][j].empty() || ir.basisVectorFlags[u][j].empty()) continue;
        const auto& vectors = ir.basisVectors[u][j][0];
        const auto& flags = ir.basisVectorFlags[u][j][0];
        for (std::size_t v = 0; v < vectors.size() && v < flags.size(); ++v)
            if (flags[v]) chosen.push_back(vectors[v]);
    }
    Eigen::MatrixXd B(Eigen::Index(chosen.size()), 6);
    for (std::size_t i = 0; i < chosen.size(); ++i)
        B.row(Eigen::Index(i)) << chosen[i].real().transpose(), chosen[i].imag().transpose();
    return B;
}

// The rows of B (one a parameter slot: Re x, Re y, Re z, Im x, Im y, Im z) each turned by the phase of its
// slot's irrep against the first operation's, as a table of two irreps calculates them: what each slot adds
// to the moment the site carries without its common phase.
Eigen::MatrixXd turnedBySlot(const MagMode& p, const Eigen::MatrixXi& irreps, int row, Eigen::MatrixXd B)
{
    const auto phaseAt = [&p](std::size_t i) { return i < p.operatorPhases.size() ? p.operatorPhases[i] : 0.0; };
    const double first = phaseAt(0), second = phaseAt(p.operatorRotations.size() / 2);
    for (Eigen::Index i = 0; i < B.rows() && B.cols() >= 6; ++i) {
        const bool two = row < irreps.rows() && i < irreps.cols() && irreps(row, i) != 0;
        const std::complex<double> f = momentcoefficients::turnFactor((two ? second : first) - first);
        for (int c = 0; c < 3; ++c) {
            const std::complex<double> v = std::complex<double>(B(i, c), B(i, c + 3)) * f;
            B(i, c) = v.real();
            B(i, c + 3) = v.imag();
        }
    }
    return B;
}

} // namespace

std::string MainWindow::upperC(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void MainWindow::setUpSpaceGroupPanel()
{
    ui->label_spg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->label_spg, &QLabel::customContextMenuRequested, this, &MainWindow::spg_customContextMenuRequested,
            Qt::UniqueConnection);
}

void MainWindow::on_space_group_textChanged(const QString& text)
{
    const spacegroupentry::Normalised typed = spacegroupentry::normalise(text);
    QString symbol = typed.symbol;
    setOriginChoice(symbol);
    const MagMode* p = shownPhase();
    if (!p) return;
    const spacegroupentry::Reading reading =
        spacegroupentry::read(symbol, typed.numbered, spaceGroupSymbols, magneticSpaceGroups,
                              magneticSuperSpaceGroups(), *p, filledListedGroup);
    markGroupEntry(reading.understood());
    if (reading.entryText) {
        const QSignalBlocker blocker(ui->space_group);
        ui->space_group->setText(*reading.entryText);
    }
    // A text not (yet) understood leaves the phase as it was: half-typed symbols keep its magnetic group.
    // The group follows the entry as it is typed, an edit of the document the windows are told of.
    const bool heldCoefficients = p->useBasisVectors;
    const bool magneticReading = reading.kind == spacegroupentry::Reading::MagneticGroup ||
                                 reading.kind == spacegroupentry::Reading::SuperSpaceGroup;
    // Two irreps give each parameter slot its own phase, which a magnetic group has no table for.
    const bool plainPerSlot = p->numberOfIrreps == 2 && !p->useMSG && !p->useMSSG;
    const bool slotPhasedComponents = plainPerSlot && !p->useBasisVectors && !p->localSusceptibility &&
                                      reading.understood() && magneticReading;
    // Spherical rows give their components through the cell's axes, and show the moment so again.
    const bool sphericalRows = slotPhasedComponents && p->sphericalCoordinates;
    // The rows as shown and the vectors their coefficients multiply, before the group changes: a row typed
    // and not applied keeps what it was typed to give.
    std::vector<std::vector<double>> shownRows;
    std::vector<Eigen::MatrixXd> shownVectors;
    phaseedit::PhaseEdit shownRecord;
    if (heldCoefficients || slotPhasedComponents) {
        shownRecord = recordOfPhase(*p);
        const std::vector<Eigen::MatrixXd>& lists =
            p->useMSG || p->useMSSG ? p->msgBasisVectors : p->basisVectors;
        for (int r = 0; r < spinRows.count(); ++r) {
            shownRows.push_back(spinRows.values(r));
            Eigen::MatrixXd B;
            if (!heldCoefficients)
                B = Eigen::MatrixXd::Identity(6, 6); // each component a slot of its own
            else if (p->useIrrepsBasisVectors)
                B = irrepVectorsOfRow(*p, r);
            else if (std::size_t(r) < lists.size())
                B = lists[std::size_t(r)];
            if (plainPerSlot && !p->useIrrepsBasisVectors && B.rows() > 0) {
                Eigen::MatrixXd six = Eigen::MatrixXd::Zero(B.rows(), 6);
                six.leftCols(std::min<Eigen::Index>(B.cols(), 6)) = B.leftCols(std::min<Eigen::Index>(B.cols(), 6));
                B = turnedBySlot(*p, componentIrreps, r, six);
            }
            shownVectors.push_back(B);
        }
    }
    editShownPhase([&reading, magneticReading, slotPhasedComponents](MagMode& q) {
        // Another group has other basis vectors (a plain group none for those a magnetic group's Wyckoff
        // positions gave, a magnetic group none for the irreps' or the basis-vector window's): the sites
        // take the moments the coefficients gave as components, so the phase calculates what it did. So do
        // components each with its irrep's phase under a magnetic group, which gives them none.
        if (reading.understood() && !q.localSusceptibility &&
            ((q.useBasisVectors && (q.useMSG || q.useMSSG || magneticReading)) || slotPhasedComponents)) {
            for (AtomInfo* site : q.sites)
                if (site) momentcoefficients::setParameters(*site, momentcoefficients::momentOf(*site));
            if (q.useBasisVectors) q.sphericalCoordinates = false;
            q.useBasisVectors = false;
            q.useIrrepsBasisVectors = false;
            // The slots' phases are in the moments now: a plain group typed later must not turn them again.
            if (slotPhasedComponents) q.irrepOfComponent.setZero();
        }
        spacegroupentry::writeInto(reading, q);
    });
    // A magnetic group's coefficients given up for moments: the rows show the moments the phase now holds,
    // which a later apply reads back.
    if ((heldCoefficients && !p->useBasisVectors) || slotPhasedComponents) {
        if (slotPhasedComponents) componentIrreps.setZero();
        const phaseedit::PhaseEdit held = recordOfPhase(*p);
        for (std::size_t r = 0; r < held.spins.size() && int(r) < spinRows.count(); ++r) {
            std::vector<double> values(held.spins[r].begin(), held.spins[r].end());
            const bool typed = r < shownRows.size() && r < shownRecord.spins.size() &&
                               !std::equal(shownRecord.spins[r].begin(), shownRecord.spins[r].end(),
                                           shownRows[r].begin(), shownRows[r].end());
            if (typed && shownVectors[r].rows() > 0) {
                // The moment the typed coefficients give, as components; the rest of the row as typed.
                const Eigen::MatrixXd& B = shownVectors[r];
                std::vector<double> given = shownRows[r];
                if (sphericalRows && given.size() >= 6)
                    for (std::size_t part = 0; part < 6; part += 3) {
                        const Eigen::Vector3d v = p->sph2xyz({given[part], given[part + 1], given[part + 2]});
                        for (std::size_t c = 0; c < 3; ++c)
                            given[part + c] = v[Eigen::Index(c)];
                    }
                Eigen::Matrix<double, 6, 1> m = Eigen::Matrix<double, 6, 1>::Zero();
                for (Eigen::Index i = 0; i < B.rows() && i < 6 && std::size_t(i) < given.size(); ++i)
                    for (Eigen::Index c = 0; c < B.cols() && c < 6; ++c)
                        m[c] += given[std::size_t(i)] * B(i, c);
                if (sphericalRows) m << p->xyz2sph(m.head<3>()), p->xyz2sph(m.tail<3>());
                values = shownRows[r];
                for (int c = 0; c < 6; ++c)
                    values[std::size_t(c)] = m[c];
            }
            spinRows.showValues(int(r), values);
        }
    }
    // The spin table's columns name what the phase now holds: moments, or basis-vector coefficients.
    if (reading.kind == spacegroupentry::Reading::MagneticGroup ||
        reading.kind == spacegroupentry::Reading::SuperSpaceGroup || heldCoefficients != p->useBasisVectors)
        invokeIfPresent(this, "BVswitch(bool)", "BVswitch", p->useBasisVectors);
    setCellConstraints(reading.understood() ? p->crystalSystem : QStringLiteral("none"));
    invokeIfPresent(this, "checkKequivalent()", "checkKequivalent", std::nullopt);
}

void MainWindow::setOriginChoice(QString& symbol)
{
    const auto changed = qOverload<int>(&QComboBox::currentIndexChanged);
    if (originChoiceBox)
        disconnect(originChoiceBox, changed, this, &MainWindow::onoriginChoice_currentIndexChanged);
    const spacegroupentry::Choice choice = spacegroupentry::originChoice(symbol);
    if (choice.kind == spacegroupentry::Choice::None) {
        if (originChoiceBox) {
            ui->gridLayout_6->removeWidget(originChoiceBox);
            delete originChoiceBox;
            originChoiceBox = nullptr;
        }
        return;
    }
    if (choice.typedSuffix) {
        const QSignalBlocker blocker(ui->space_group);
        ui->space_group->setText(choice.entryText);
    }
    if (!originChoiceBox) {
        originChoiceBox = new CustomComboBox(ui->dockWidget_symmetry);
        originChoiceBox->setObjectName(QStringLiteral("originChoice"));
        originChoiceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        ui->gridLayout_6->addWidget(originChoiceBox, 1, 1, 1, 1);
    } else {
        originChoiceBox->clear();
    }
    originChoiceBox->addItems(spacegroupentry::choiceItems(choice.kind));
    originChoiceBox->setCurrentIndex(choice.index);
    symbol = choice.symbol;
    connect(originChoiceBox, changed, this, &MainWindow::onoriginChoice_currentIndexChanged, Qt::UniqueConnection);
}

void MainWindow::onoriginChoice_currentIndexChanged(int index)
{
    const MagMode* p = shownPhase();
    if (!p || !originChoiceBox || index < 0) return;
    QString symbol = spacegroupentry::normalise(ui->space_group->text()).symbol;
    symbol += spacegroupentry::choiceSuffix(originChoiceBox->currentText(), index);
    bool known = false;
    editShownPhase([&](MagMode& q) { known = spacegroupentry::chooseOrigin(symbol, spaceGroupSymbols, q); });
    markGroupEntry(known);
    // Only the trigonal groups change their locks with the choice: hexagonal or rhombohedral axes.
    if (known && (p->crystalSystem == QLatin1String("trigonal_H") || p->crystalSystem == QLatin1String("trigonal_R")))
        setCellConstraints(p->crystalSystem);
}
