// The Wyckoff-position menu of a site's label: moves the site onto a chosen member of a position of the
// phase's magnetic group and records the position in the site's record.
#include "mainwindow.h"

#include "app/document/structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "symmetry/rotmats.h"

#include <QComboBox>
#include <QMenu>

namespace {

// Each entry carries its (position, member) pair: equal titles may belong to positions of unequal length.
struct WyckoffEntry
{
    int position = -1, member = -1;
};

QVariant entryData(int position, int member)
{
    return QVariantList{position, member};
}

WyckoffEntry entryOf(const QAction* action)
{
    const QVariantList v = action ? action->data().toList() : QVariantList();
    if (v.size() != 2) return {};
    return {v[0].toInt(), v[1].toInt()};
}

} // namespace

MagneticSpaceGroups::MagneticSpaceGroup MainWindow::wyckoffGroup()
{
    const MagMode* p = sitePhase();
    if (!p) return {};
    if (p->useMSG) return p->magneticSpaceGroup;
    if (p->useMSSG) return p->magneticSuperSpaceGroup.basicGroup;
    if (phaseedit::holdsListedOperations(*p)) return {};
    QString symbol = ui->space_group->text();
    if (symbol.endsWith(QLatin1Char('_'))) symbol.chop(1);
    const bool firstChoice = originChoiceBox && originChoiceBox->currentIndex() == 0;
    if (SpaceGroupSymbols::hasOriginChoice(symbol) && firstChoice) symbol += QStringLiteral("_OC1");
    if (SpaceGroupSymbols::hasAxesChoice(symbol) && firstChoice) symbol += QStringLiteral("_RH1");
    const Eigen::MatrixXd setting =
        makeAugmented(p->sgTransformation.rotation, p->sgTransformation.translation).inverse();
    return wyckoff::spaceGroupRecord(magneticSpaceGroups, symbol, setting.topLeftCorner<3, 3>(),
                                     setting.block<3, 1>(0, 3));
}

void MainWindow::atomLabel_customContextMenuRequested(const QPoint& pos)
{
    const int row = ui->atomTable->indexAt(pos).row();
    const MagMode* p = sitePhase();
    if (row < 0 || !p || !sitecalc::labelIsRecognised(siteRows.label(row), project.userDefinedElements())) return;
    // A row typed but not yet committed has no record: its menu marks no position as the current one.
    const AtomInfo* site = std::size_t(row) < p->sites.size() ? p->sites[std::size_t(row)] : nullptr;
    MagneticSpaceGroups::MagneticSpaceGroup group = wyckoffGroup();
    if (group.bnsWyckoffPositions.isEmpty()) return;

    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setProperty("siteRow", row);
    for (int i = 0; i < group.bnsWyckoffPositions.size(); ++i) {
        MagneticSpaceGroups::WyckoffPosition& w = group.bnsWyckoffPositions[i];
        const QString title = sitecalc::wyckoffTitle(w);
        QMenu* sub = menu->addMenu(title);
        const bool current = site && title == site->wyckoffSymbol;
        if (current) {
            QFont bold = sub->menuAction()->font();
            bold.setWeight(75);
            sub->menuAction()->setFont(bold);
        }
        w.makeTriples();
        for (int k = 0; k < w.coordinateTriples.size(); ++k) {
            QAction* a = sub->addAction(w.coordinateTriples[k]);
            a->setCheckable(true);
            a->setChecked(current && k == site->wyckoffOrbitIndex);
            a->setData(entryData(i, k));
            connect(a, &QAction::triggered, this, &MainWindow::setWyckoffSite);
        }
    }
    menu->popup(ui->atomTable->viewport()->mapToGlobal(pos));
}

void MainWindow::setWyckoffSite()
{
    auto* action = qobject_cast<QAction*>(sender());
    const int row = siteRowOf(action);
    const WyckoffEntry chosen = entryOf(action);
    const MagMode* p = sitePhase();
    if (row < 0 || chosen.position < 0 || !p || row >= siteRows.count()) return;
    MagneticSpaceGroups::MagneticSpaceGroup group = wyckoffGroup();
    // The group is found afresh: it may have changed since the menu was built.
    if (chosen.position >= group.bnsWyckoffPositions.size()) return;
    MagneticSpaceGroups::WyckoffPosition& w = group.bnsWyckoffPositions[chosen.position];
    const auto* sub = qobject_cast<const QMenu*>(action->parent());
    if (sub && sub->title() != sitecalc::wyckoffTitle(w)) return;
    const int k = chosen.member;
    if (k < 0 || k >= w.positionMatrices.size()) return;

    const auto r = std::size_t(row);
    const Eigen::Vector3d typed = siteRows.position(row);
    const Eigen::Vector3d t = k < w.offsets.size() ? w.offsets[k] : Eigen::Vector3d::Zero();
    const sitecalc::WyckoffMove move = sitecalc::moveOntoMember(typed, w.positionMatrices[k], t);
    siteRows.setPosition(row, move.position);
    if (r < p->sites.size() && p->sites[r]) {
        w.makeTriples();
        const QString coordinates = k < w.coordinateTriples.size() ? w.coordinateTriples[k] : QString();
        const QString symbol = sitecalc::wyckoffTitle(w);
        // The record names the position with the moved row, which the apply step commits.
        editShownPhase([&](MagMode& q) {
            AtomInfo& site = *q.sites[r];
            site.wyckoffCoordinates = coordinates;
            site.wyckoffSymbol = symbol;
            site.wyckoffIndex = chosen.position;
            site.wyckoffCentringIndex = 0;
            site.wyckoffOrbitIndex = k;
        });
    }
    if (move.focus >= 0) {
        // The free coordinate opens for typing, its number selected.
        QTableWidget* t = ui->atomTable;
        t->setCurrentCell(row, sitetable::X + move.focus);
        t->setFocus(Qt::OtherFocusReason);
        t->editItem(t->item(row, sitetable::X + move.focus));
    }
}
