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
#include <cctype>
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
    editShownPhase([&reading](MagMode& q) {
        // A plain group has no basis vectors for the moments a magnetic group's vectors gave: the sites
        // take those moments as components, so the phase calculates what it did before.
        if (reading.kind == spacegroupentry::Reading::SpaceGroup && q.useBasisVectors &&
            !q.useIrrepsBasisVectors && !q.localSusceptibility && (q.useMSG || q.useMSSG)) {
            for (AtomInfo* site : q.sites)
                if (site) momentcoefficients::setParameters(*site, momentcoefficients::momentOf(*site));
            q.useBasisVectors = false;
            q.sphericalCoordinates = false;
        }
        spacegroupentry::writeInto(reading, q);
    });
    // A magnetic group's coefficients given up for moments: the rows show the moments the phase now holds,
    // which a later apply reads back.
    if (heldCoefficients && !p->useBasisVectors) {
        const phaseedit::PhaseEdit held = recordOfPhase(*p);
        for (std::size_t r = 0; r < held.spins.size() && int(r) < spinRows.count(); ++r)
            spinRows.showValues(int(r), std::vector<double>(held.spins[r].begin(), held.spins[r].end()));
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
