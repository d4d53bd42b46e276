/*
 * Drives a dialog that lists space groups, magnetic groups and magnetic superspace groups on three
 * tabs, writes a chosen group into a phase, and previews the phase's free parameters. On each
 * group tab the label box is the hub: filters and lists only write the label, and its slot loads
 * the group in the standard setting and prints it, while Transform applies the basis text, which
 * mirrors the matrix tables. Changes to the phase go through changeBoundPhase, which finds it by
 * the id in phaseSnapshot and tells own edits from foreign ones for noteChange. After a transfer
 * or reset the reference sites are taken again before the parameter tables are rebuilt, since
 * writeRows compares the phase with them and addresses sites by the row maps.
 */
#include "spacegroupinfo_window.h"
#include "app/window_life.h"

#include "ui_spacegroupinfo_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "tools/crystal/crystal_host.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "widgets/customwidgets.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"
#include "widgets/theme.h"
#include "widgets/widget_rows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QSlider>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A superspace basis text, (a', b', c', t') in the old axes and t, as the table converts by it and back:
// the 4-D inverse (sginfo::inverseSetting for a 3-D one).
Symmetry_operator inverseSuperSpaceSetting(const Symmetry_operator& s)
{
    // A setting within the identity's tolerance gives the exact identity, so no rounding residue
    // of an inversion gets into the group's operations.
    if (sginfo::isSuperSpaceIdentity(s)) return Symmetry_operator(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    // Rotation and translation are inverted together as one augmented matrix with last row 0 0 0 0
    // 1: its inverse holds R^-1 in the upper left block and -R^-1 t in the last column. With R the
    // identity and t = (1/4, 0, 0, 0) the last column starts with -1/4.
    Eigen::Matrix<double, 5, 5> m = Eigen::Matrix<double, 5, 5>::Identity();
    m.topLeftCorner<4, 4>() = s.rotation4;
    m.topRightCorner<4, 1>() = s.translation4;
    // A matrix with non-finite entries or without an inverse comes back as it was given, so the
    // caller gets an operator of finite or unchanged entries and no division by zero.
    if (!m.allFinite() || !Eigen::FullPivLU<Eigen::Matrix<double, 5, 5>>(m).isInvertible()) return s;
    Eigen::Matrix<double, 5, 5> inverse = m.inverse();
    for (int i = 0; i < 4; ++i) {
        // Entries within 1e-12 of a twelfth are set to it, so 1/3 is stored as the double nearest
        // to 4/12 and not as a neighbour left by the elimination. Other entries keep their value.
        // Adding 0.0 turns a negative zero into a plain zero.
        for (int j = 0; j < 4; ++j)
            if (std::abs(inverse(i, j) - std::round(inverse(i, j) * 12) / 12) < 1e-12)
                inverse(i, j) = std::round(inverse(i, j) * 12) / 12 + 0.0;
        // Translations use 24ths because they can fall between twelfths: 1/8 is 3/24, but 1.5
        // twelfths.
        if (std::abs(inverse(i, 4) - std::round(inverse(i, 4) * 24) / 24) < 1e-12)
            inverse(i, 4) = std::round(inverse(i, 4) * 24) / 24 + 0.0;
    }
    return Symmetry_operator(1, Eigen::Matrix4d(inverse.topLeftCorner<4, 4>()),
                             Eigen::Vector4d(inverse.topRightCorner<4, 1>()));
}

// These texts are keys as well as labels: they are passed to the range functions and matched with
// what filterSystem returns. They therefore stay untranslated, since a text those functions do not
// know would list their default range.
const QStringList systemEntries = {"all", "triclinic", "monoclinic", "orthorhombic", "tetragonal", "trigonal",
                                   "hexagonal", "cubic"};
// The superspace table has no cubic groups.
const QStringList superSpaceSystemEntries = {"all",        "triclinic", "monoclinic", "orthorhombic",
                                             "tetragonal", "trigonal",  "hexagonal"};

// Takes the symbol from a list entry: "62: Pnma" gives "Pnma", the colon and the blank after it
// skipped. Text without a colon comes back whole, so an empty current text gives an empty label.
// Only the first colon counts.
QString afterColon(const QString& item)
{
    const int colon = item.indexOf(':');
    return colon < 0 ? item : item.mid(colon + 2);
}

// Blanks appended until the text is at least `width` pixels wide in the application font.
QString padded(QString text, int width, const QFontMetrics& fm)
{
    // Widths are compared in pixels because the font is proportional. The result overshoots by
    // less than one blank, and a text that is wide enough already is left alone.
    while (fm.horizontalAdvance(text) < width)
        text += ' ';
    return text;
}

// A triplet (with its padding) that does not break: its spaces are non-breaking and a word joiner
// follows each minus sign, so the box wraps its lines at the tabs between triplets, never inside one.
QString unbroken(QString text)
{
    // Blanks used as padding are replaced too, so this has to run after padded; the joiners are
    // added once the width has been settled on the plain text.
    text.replace(QLatin1Char(' '), QChar::Nbsp);
    return text.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
}

// The property that names a preview widget's row.
const char* const rowProperty = "parameterRow";

// The slider scale of each table: a coordinate to 1e-5, a coefficient to 1e-2.
double sliderScale(bool magnetic)
{
    // A coordinate of 0.25 stands at slider position 25000, a coefficient of -1.5 at -150. The
    // slider ranges in fillParameterTable are the spin box ranges times these factors, so a change
    // here needs the same change there.
    return magnetic ? 100.0 : 100000.0;
}

// Plain green and red read on the light palette only; the dark one takes the theme's marks.
void markUnderstood(QWidget* w, bool good, bool dark)
{
    if (dark)
        w->setStyleSheet(theme::markStyle(good ? theme::Mark::Good : theme::Mark::Bad, true));
    else
        w->setStyleSheet(good ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
}

// The setting tables of the three tabs (N = 3 for space and magnetic groups, 4 for superspace groups):
// the rotation in an N x N table, the translation in an N x 1 table.
template <int N>
void showSetting(QTableWidget* rotation, QTableWidget* translation, const Eigen::Matrix<double, N, N>& R,
                 const Eigen::Matrix<double, N, 1>& t)
{
    // With the signals on, each cell written would run the cellChanged slot, which builds the
    // basis text from the tables, and so rewrite the text the user is typing from a half-filled
    // matrix. Every cell must already have its item, which the constructor sees to before it sets
    // a basis text.
    const QSignalBlocker a(rotation), b(translation);
    for (int r = 0; r < N; ++r) {
        // Six significant digits are for display, so 1/3 reads 0.333333. Transform and the
        // transfers parse the basis text and do not read these cells.
        for (int c = 0; c < N; ++c)
            rotation->item(r, c)->setText(QString::number(R(r, c), 'g', 6));
        translation->item(r, 0)->setText(QString::number(t(r), 'g', 6));
    }
}

template <int N>
void readSetting(const QTableWidget* rotation, const QTableWidget* translation, Eigen::Matrix<double, N, N>& R,
                 Eigen::Matrix<double, N, 1>& t)
{
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c)
            R(r, c) = rotation->item(r, c)->text().toDouble();
        t(r) = translation->item(r, 0)->text().toDouble();
    }
}

// An edited cell shows the number it was read as.
void normaliseCell(QObject* table, int row, int column)
{
    // The slot's sender arrives as a plain QObject, and anything but a table is ignored. The
    // signals are off because setText would otherwise emit cellChanged and run the calling slot
    // again.
    if (auto* t = qobject_cast<QTableWidget*>(table)) {
        const QSignalBlocker quiet(t);
        QTableWidgetItem* item = t->item(row, column);
        item->setText(QString::number(item->text().toDouble(), 'g', 6));
    }
}

// A listing of a group's operations shows several lines at every font: without a least height of its
// own it took what the rows around it left (at 40, three lines in a window the screen had room to grow).
class ListingLines : public QObject
{
public:
    static constexpr int lines = 6;
    // The listing is this object's parent, so it deletes the helper with itself and the reference
    // stays valid as long as the filter runs. The first fit is made here because no font or style
    // event need come after construction.
    explicit ListingLines(QTextEdit& listing) : QObject(&listing), edit(listing)
    {
        fit();
        listing.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Line spacing and frame width depend on font and style, so the height is measured again
        // when either changes. Returning false lets the listing handle the event as usual.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
        return false;
    }

private:
    void fit()
    {
        // The document margin and the frame both count at top and bottom. With a line spacing of
        // 20, a margin of 4 and a frame of 1 the least height is 6 * 20 + 2 * (4 + 1) = 130
        // pixels.
        const int margin = int(std::ceil(edit.document()->documentMargin()));
        const int least = lines * edit.fontMetrics().lineSpacing() + 2 * (margin + edit.frameWidth());
        // Setting the height only when it differs spares the layout a pass for events that change
        // nothing.
        if (edit.minimumHeight() != least) edit.setMinimumHeight(least);
    }
    QTextEdit& edit;
};

// A wrapped note holds the lines its text needs at the width it is given: its page's least height counts
// them, so the rows below it are not pushed past the page (at 40 the superspace basis lost its last row).
// Its least height leaves its width as it is, so this settles at once.
class NoteLines : public QObject
{
public:
    // The note is the parent and deletes this helper with itself. Nothing is measured yet, since
    // the text's height depends on a width the label gets only from its layout; the first Show or
    // Resize does it.
    explicit NoteLines(QLabel& note) : QObject(&note), label(note)
    {
        note.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        // A new width changes how many lines the text wraps to, so Resize counts here as well as
        // font and style.
        if (t == QEvent::Resize || t == QEvent::FontChange || t == QEvent::StyleChange || t == QEvent::Show) fit();
        return false;
    }

private:
    void fit()
    {
        // Never narrower than the rows beside it make the page: before the first layout, or where the
        // window scrolls, the note's own width is no guide and would ask for a line per word.
        const QWidget* page = label.parentWidget();
        const QMargins m = page && page->layout() ? page->layout()->contentsMargins() : QMargins();
        // The width the page's layout needs at least, without its margins, is the room the note
        // will have once the page is laid out. A page without a layout gives 0, and then the
        // label's own width decides.
        const int rows = page && page->layout() ? page->layout()->minimumSize().width() - m.left() - m.right() : 0;
        // Measured from the text: the label's own height for a width is held at its least height.
        const QMargins c = label.contentsMargins();
        // The wider of the two widths is used: a label still 30 pixels wide on a page whose rows
        // need 400 is measured at 400. Contents margins and the label's own margin are separate
        // properties, and both take room from the text.
        const int across = std::max(label.width(), rows) - c.left() - c.right() - 2 * label.margin();
        // The rectangle has height 0 because only its width matters: with word wrap the returned
        // rectangle extends down as far as the text needs. The width is held at 1 or more so that
        // wide margins cannot make it negative.
        const QRect text = label.fontMetrics().boundingRect(QRect(0, 0, std::max(across, 1), 0),
                                                            Qt::TextWordWrap | int(label.alignment()), label.text());
        // An empty note takes no room, not even its margins.
        const int least = label.text().isEmpty() ? 0 : text.height() + c.top() + c.bottom() + 2 * label.margin();
        // A new least height can bring another Resize and so another fit; the comparison ends that
        // loop once the height is right.
        if (label.minimumHeight() != least) label.setMinimumHeight(least);
    }
    QLabel& label;
};

} // namespace

// Builds the window in an order its slots depend on. setupUi connects the slots named after
// widgets, so each setText below can run a slot that reads lists, matrix cells and flags; lists
// and cells are therefore filled first, then basis texts, then labels. A phase already described
// by a magnetic or superspace group is shown by setting its label and basis text and then calling
// the Transform slot as if it had been clicked.
SpaceGroupInfo_window::SpaceGroupInfo_window(QWidget* parent, MagneticSpaceGroups& tables,
                                             std::unique_ptr<CrystalHost> crystalHost)
    : QDialog(parent), ui(new Ui::SpaceGroupInfo_window), host(appHostOf(parent)), crystal(std::move(crystalHost)),
      magneticTables(tables)
{
    ui->setupUi(this);
    // The helpers are not kept in a member, because each listing owns its own.
    for (QTextEdit* listing : {static_cast<QTextEdit*>(ui->sgOutput), static_cast<QTextEdit*>(ui->msgOutput),
                               static_cast<QTextEdit*>(ui->mssgOutput)})
        new ListingLines(*listing);
    notice = new SnapshotNotice(this);
    connect(notice, &SnapshotNotice::reloadRequested, this, &SpaceGroupInfo_window::takePhaseAsFound);
    if (host) windowlife::follow(this, host->modelNotifier(), &SpaceGroupInfo_window::followModel);
    QSettings settings(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    settings.beginGroup(QStringLiteral("Quorvex"));

    const MagMode* phase = nullptr;
    if (host && !host->phaseList().empty()) {
        // The current index is clamped into the list, so an index of -1 selects the first phase.
        // The list is known not to be empty here.
        const int i = std::clamp(host->currentPhase(), 0, int(host->phaseList().size()) - 1);
        phase = host->phaseList()[std::size_t(i)];
    }
    // A phase without sites, or whose first row has no record, cannot be previewed. No snapshot is
    // taken for it, so boundPhase returns null, changeBoundPhase refuses, and the preview tab is
    // switched off.
    const bool hasSites = phase && !phase->sites.empty() && phase->sites.front();
    if (hasSites)
        phaseSnapshot = lastSeen = sginfo::snapshotOf(*phase);
    else
        ui->tabWidget->setTabEnabled(3, false);
    if (crystal) superSpaceTables = &crystal->superSpaceGroups();
    // Two things can be lacking: a crystal host that supplies tables, or groups within the tables.
    // Both lead to the branch below that disables the superspace tab.
    const bool superSpace = superSpaceTables && !superSpaceTables->groupsByIndex.isEmpty();

    {
        // The first entry added to an empty combo box becomes its current one. With signals on,
        // that would write a label and load a group before the settings below are in place.
        const QSignalBlocker a(ui->sgSystem), b(ui->sgList);
        ui->sgSystem->addItems(systemEntries);
        ui->sgList->addItems(sginfo::listItems(QStringLiteral("all")));
    }
    {
        const QSignalBlocker a(ui->msgSystem), b(ui->msgList);
        ui->msgSystem->addItems(systemEntries);
        ui->msgList->addItems(sginfo::magneticListItems(magneticTables, QStringLiteral("all")));
    }
    {
        const QSignalBlocker a(ui->mssgSystem), b(ui->mssgList);
        ui->mssgSystem->addItems(superSpaceSystemEntries);
        if (superSpace) ui->mssgList->addItems(sginfo::superSpaceListItems(*superSpaceTables, QStringLiteral("all")));
    }
    // The cells are created by hand because a table widget has no items at first, and showSetting
    // and readSetting use them without a null check. cellChanged is connected by hand, since two
    // tables share each slot.
    for (QTableWidget* t : {ui->TrotSG, ui->TtransSG, ui->TrotMSG, ui->TtransMSG, ui->TrotMSSG, ui->TtransMSSG}) {
        const QSignalBlocker quiet(t);
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c) {
                auto* item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                t->setItem(r, c, item);
            }
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        const bool magnetic = t == ui->TrotMSG || t == ui->TtransMSG;
        const bool superSpaceTable = t == ui->TrotMSSG || t == ui->TtransMSSG;
        connect(t, &QTableWidget::cellChanged, this,
                superSpaceTable ? &SpaceGroupInfo_window::writeTstringMSSG
                : magnetic      ? &SpaceGroupInfo_window::writeTstringMSG
                                : &SpaceGroupInfo_window::writeTstringSG);
    }
    const Symmetry_operator phaseSetting = phase ? phase->sgTransformation : Symmetry_operator();
    // Setting the text runs its slot, which fills the matrix tables and sets basisUnderstood. The
    // phase stores this setting in the form the basis text has, so it needs no inversion, unlike
    // the two magnetic settings further down.
    ui->TstringSG->setText(sginfo::settingText(phaseSetting));

    if (hasSites && !phase->spaceGroup.isEmpty()) {
        ui->sgLabel->setText(phase->spaceGroup);
    } else {
        ui->sgLabel->setText(QStringLiteral("P1"));
    }
    // This has to come after the label, because the label's slot resets sgSetting. The Transform
    // slot then reads the basis text set above and converts the operators that the label loaded.
    sgSetting = phaseSetting;
    if (hasSites && !sginfo::isIdentity(sgSetting) && spaceGroupSymbols.valid) on_transformSG_clicked();

    // The magnetic tab: P1 unless the phase is described by a magnetic group.
    // The phase holds the group's setting as the tables convert it (coordinates x' = P x + p); the box shows
    // the basis text, as for the space group.
    const Symmetry_operator phaseMsgSetting =
        phase ? sginfo::inverseSetting(phase->msgTransformation) : Symmetry_operator();
    ui->TstringMSG->setText(sginfo::settingText(phaseMsgSetting));
    ui->msgLabel->setText(QStringLiteral("P1"));
    ui->msgSystem->setCurrentIndex(0);
    // The flag alone is not enough: a record without a BNS symbol could not be found again in the
    // tables, and the tab then stays at P1.
    if (hasSites && phase->useMSG && !phase->magneticSpaceGroup.bnsSymbol.isEmpty()) {
        ui->msgLabel->setText(phase->magneticSpaceGroup.bnsSymbol);
        // The label's slot has loaded the group in its standard setting, so the phase's own
        // setting is applied on top by way of the Transform slot.
        if (!sginfo::isIdentity(phaseMsgSetting)) {
            const QSignalBlocker quiet(ui->TstringMSG);
            ui->TstringMSG->setText(sginfo::settingText(phaseMsgSetting));
            on_transformMSG_clicked();
        }
        // The parent's number comes from the record when it has one, else from the first part of
        // the BNS number: for 62.441 that is 62. The label gets "62#", the form that readLabel
        // takes as a group number.
        const int parent = phase->magneticSpaceGroup.spaceGroupNumber > 0 ? phase->magneticSpaceGroup.spaceGroupNumber
                                                                           : phase->magneticSpaceGroup.bnsNumberParts[0];
        if (parent > 0) ui->sgLabel->setText(QStringLiteral("%1#").arg(parent));
        ui->tabWidget->setCurrentIndex(1);
    }

    // The superspace tab: P1.1(a,b,g)0 unless the phase is described by a superspace group; every label
    // it accepts shows the basic group on the magnetic tab.
    // The phase holds the superspace setting as the tables convert it, the box shows its basis text.
    const Symmetry_operator phaseMssgSetting =
        phase ? inverseSuperSpaceSetting(phase->mssgTransformation) : Symmetry_operator();
    ui->TstringMSSG->setText(sginfo::superSpaceSettingText(phaseMssgSetting));
    // The superspace label comes last among the three because its slot writes the magnetic label
    // too.
    if (superSpace) {
        ui->mssgLabel->setText(QStringLiteral("P1.1(a,b,g)0"));
        if (hasSites && phase->useMSSG && !phase->magneticSuperSpaceGroup.symbol.isEmpty()) {
            ui->mssgLabel->setText(phase->magneticSuperSpaceGroup.symbol);
            // The label's slot resets mssgSetting to the identity, so the phase's setting has to
            // be applied after it, by the Transform slot and from the basis text.
            if (!sginfo::isSuperSpaceIdentity(phaseMssgSetting)) {
                const QSignalBlocker quiet(ui->TstringMSSG);
                ui->TstringMSSG->setText(sginfo::superSpaceSettingText(phaseMssgSetting));
                on_transformMSSG_clicked();
            }
            ui->tabWidget->setCurrentIndex(2);
        }
    } else {
        ui->mssgMissing->setText(tr("This program was built without the table of magnetic superspace groups: "
                                    "none can be shown or transferred. A build configured with the option "
                                    "QUORVEX_SSG_TABLE embeds the published table."));
        ui->mssgMissing->setVisible(true);
        new NoteLines(*ui->mssgMissing);
        // Besides blocking input, the disabled label is what changeEvent tests before it marks the
        // two superspace boxes, so they stay unmarked after a change of palette too.
        for (QWidget* w : std::initializer_list<QWidget*>{ui->mssgLabel, ui->mssgSystem, ui->mssgList, ui->mssgOutput,
                                                          ui->TstringMSSG, ui->transformMSSG, ui->TrotMSSG,
                                                          ui->TtransMSSG})
            w->setEnabled(false);
        ui->TstringMSSG->setStyleSheet(QString()); // nothing to mark without a group
        ui->tabWidget->setTabToolTip(2, tr("No magnetic superspace-group table is built into this program."));
        updateButtons();
    }

    // A zero interval lets the write wait until control returns to the event loop. Several moves
    // of a slider handled before then start the timer again and end in one edit of the phase.
    parameterTimer = new QTimer(this);
    parameterTimer->setSingleShot(true);
    parameterTimer->setInterval(0);
    connect(parameterTimer, &QTimer::timeout, this, &SpaceGroupInfo_window::applyParameters);
    // The columns are atom, Wyckoff position, parameter, spin box and slider. followModel and
    // parameterMoved fetch the last two by the column numbers 3 and 4.
    for (QTableWidget* t : {ui->crystalParameters, ui->magneticParameters}) {
        t->setColumnCount(5);
        t->setHorizontalHeaderLabels({tr("Atom"), tr("Wyckoff position"), tr("parameter"), tr("value"), QString()});
        t->setSelectionMode(QAbstractItemView::NoSelection);
    }
    if (hasSites) {
        // The preview remembers the group it belongs to apart from the tab, because the user may
        // type another label without transferring it while the parameters still follow the phase's
        // group.
        previewKey = spaceGroupSymbols.valid ? spaceGroupSymbols.symbol : phase->spaceGroup;
        previewSetting = phaseSetting;
        takeReferenceSites();
        // The type tells writeRows which group's Wyckoff positions hold the sites. The magnetic
        // group goes first when both flags are set.
        previewGroupType = phase->useMSG ? QStringLiteral("MSG") : phase->useMSSG ? QStringLiteral("MSSG") : QStringLiteral("SG");
        createParameterTables(phase->useMSG || phase->useMSSG);
    }

    // The settings group opened above is still open, so the keys are those closeEvent writes. A
    // first run has none and takes the defaults.
    resize(settings.value(QLatin1String(sizeKey), QSize(550, 650)).toSize());
    move(settings.value(QLatin1String(positionKey), QPoint(200, 200)).toPoint());
    settings.endGroup();
    // Until this is set changeEvent leaves the marks alone, as style events can arrive while the
    // widgets and the flags behind the marks are still being set up.
    built = true;
}

void SpaceGroupInfo_window::mark(QWidget* w, bool good)
{
    // Without a host there are no preferences to ask, and the light palette is assumed.
    markUnderstood(w, good, host && host->preferences().darkMode);
}

void SpaceGroupInfo_window::changeEvent(QEvent* event)
{
    // The program's palette changed: the marks follow.
    if (event->type() == QEvent::StyleChange && built) {
        mark(ui->sgLabel, spaceGroupSymbols.valid);
        mark(ui->TstringSG, basisUnderstood);
        mark(ui->msgLabel, !magneticSpaceGroup.bnsSymbol.isEmpty());
        mark(ui->TstringMSG, msgBasisUnderstood);
        if (ui->mssgLabel->isEnabled()) {
            mark(ui->mssgLabel, !magneticSuperSpaceGroup.symbol.isEmpty());
            mark(ui->TstringMSSG, mssgBasisUnderstood);
        }
    }
    QDialog::changeEvent(event);
}

SpaceGroupInfo_window::~SpaceGroupInfo_window()
{
    // This frees the structure of widget pointers only. The widgets are children of the dialog and
    // are deleted by the base class destructor.
    ui.reset();
}

// Refills the list without touching the label. Callers either set the label themselves or run
// inside its slot, where a signal from the list would load another group.
void SpaceGroupInfo_window::fillSGlist(const QString& system)
{
    const QSignalBlocker quiet(ui->sgList);
    ui->sgList->clear();
    ui->sgList->addItems(sginfo::listItems(system));
}

void SpaceGroupInfo_window::on_sgSystem_currentTextChanged(const QString& text)
{
    // The refilled list stands at its first entry, and writing that symbol into the label loads
    // the group by way of on_sgLabel_textChanged.
    fillSGlist(text);
    ui->sgLabel->setText(afterColon(ui->sgList->currentText()));
}

void SpaceGroupInfo_window::on_sgList_currentIndexChanged(int index)
{
    ui->sgLabel->setText(afterColon(ui->sgList->itemText(index)));
}

// Keeps at most one chooser beside the label: made when a symbol offers choices, refilled for the
// next such symbol, and removed for one without. The pointer is null exactly while there is no
// chooser.
void SpaceGroupInfo_window::setChooser(const QStringList& entries, int index)
{
    if (entries.isEmpty()) {
        // The immediate delete relies on the chooser's own slot not getting here. That slot
        // changes the key but does not write the label, and must stay so, or the combo box would
        // be deleted while it emits its signal.
        if (originChoice) {
            ui->sgLabelLayout->removeWidget(originChoice);
            delete originChoice;
            originChoice = nullptr;
        }
        return;
    }
    if (!originChoice) {
        originChoice = new CustomComboBox;
        originChoice->setObjectName(QStringLiteral("originChoice"));
        originChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // Position 1 is directly behind the label. Inserting it into the layout also gives the
        // chooser a parent widget, which owns it from then on.
        ui->sgLabelLayout->insertWidget(1, originChoice);
    }
    // Refilling moves the current index several times; without the blocker the choice slot would
    // run for entries the user did not choose.
    const QSignalBlocker quiet(originChoice);
    originChoice->clear();
    originChoice->addItems(entries);
    originChoice->setCurrentIndex(index);
    // This line runs again for every label with choices while the chooser is reused. The unique
    // connection keeps a second one from being added, which would run the slot twice for each
    // change.
    connect(originChoice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SpaceGroupInfo_window::onsgOriginChoice_currentIndexChanged, Qt::UniqueConnection);
}

void SpaceGroupInfo_window::on_sgLabel_textChanged(const QString& text)
{
    // A newly loaded group is in its standard setting, whatever the basis text says; the text
    // takes effect with the next Transform or transfer.
    sgSetting = Symmetry_operator();
    // Typed text that differs only in blanks is read without being rewritten, so "P n m a" stays
    // as typed though it shows Pnma. The two forms below are the ones replaced, with signals off
    // so that this slot does not start again.
    const sginfo::Label label = sginfo::readLabel(text);
    if (label.shown != text) {
        const QSignalBlocker quiet(ui->sgLabel);
        // "62#" shows the symbol of group 62, "Fd-3m_OC1" the symbol with the choice beside it.
        if (text.trimmed().endsWith('#') || label.choices.size() > 0) ui->sgLabel->setText(label.shown);
    }
    setChooser(label.choices, label.choice);
    // The call has two uses: an empty result means an unknown key, and a known key leaves its
    // operators in spaceGroupSymbols, from which generateSGoutput writes the listing.
    if (spaceGroupSymbols.getGenerators(label.key).isEmpty()) {
        mark(ui->sgLabel, false);
        // The key and the printed listing stay those of the last known group while the user goes
        // on typing; the flag alone closes the buttons.
        spaceGroupSymbols.valid = false;
        updateButtons();
        return;
    }
    mark(ui->sgLabel, true);
    spaceGroupSymbols.valid = true;
    spaceGroupSymbols.symbol = label.key;
    generateSGoutput();
    // The filter follows the group, so a label typed while "all" is selected narrows the list to
    // the group's own system. The filter's signal is off because its slot would put the first
    // group of that system into the label.
    const QString system = sginfo::filterSystem(spaceGroupSymbols.getSystem(label.key, sgSetting.rotation));
    {
        const QSignalBlocker quiet(ui->sgSystem);
        ui->sgSystem->setCurrentText(system);
    }
    fillSGlist(system);
    const QSignalBlocker quiet(ui->sgList);
    // Entries carry the symbol without a choice suffix, so the comparison uses the shown symbol
    // and not the key. The selected row is more than display: on_transferMSG_clicked reads the
    // parent group's number from it.
    for (int i = 0; i < ui->sgList->count(); ++i)
        if (afterColon(ui->sgList->itemText(i)) == label.shown) {
            ui->sgList->setCurrentIndex(i);
            break;
        }
    updateButtons();
}

void SpaceGroupInfo_window::onsgOriginChoice_currentIndexChanged(int index)
{
    // The entries are read back from the box, as the window keeps no copy of them. The shown
    // symbol and the chosen entry together make the key, such as Fd-3m_OC1, while the label text
    // stays as it is.
    QStringList entries;
    for (int i = 0; i < originChoice->count(); ++i)
        entries << originChoice->itemText(i);
    const QString key = sginfo::keyForChoice(ui->sgLabel->text(), entries, index);
    const bool known = !spaceGroupSymbols.getGenerators(key).isEmpty();
    mark(ui->sgLabel, known);
    spaceGroupSymbols.valid = known;
    // An unknown key leaves the former symbol in place, and the cleared flag keeps it from being
    // transferred.
    if (known) spaceGroupSymbols.symbol = key;
    generateSGoutput();
    updateButtons();
}

void SpaceGroupInfo_window::showSettingInTables(const Symmetry_operator& setting)
{
    showSetting<3>(ui->TrotSG, ui->TtransSG, setting.rotation, setting.translation);
}

void SpaceGroupInfo_window::on_TstringSG_textChanged(const QString& text)
{
    bool ok = false;
    const Symmetry_operator parsed = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    // A basis must span space, so a text that parses is still refused when its determinant is
    // practically zero: (a, a, c; 0, 0, 0) has determinant 0 and no inverse for the conversions.
    basisUnderstood = ok && parsed.rotation.allFinite() && std::abs(parsed.rotation.determinant()) > 1e-9;
    mark(ui->TstringSG, basisUnderstood);
    // The tables keep the last basis that was understood while the text is incomplete. Neither
    // sgSetting nor the listing changes before Transform.
    if (basisUnderstood) showSettingInTables(parsed);
    updateButtons();
}

// The way back from tables to text. It finds the edited table through sender(), so it has to be
// run by the cellChanged signal and not called directly.
void SpaceGroupInfo_window::writeTstringSG(int row, int column)
{
    normaliseCell(sender(), row, column);
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    readSetting<3>(ui->TrotSG, ui->TtransSG, R, t);
    const Symmetry_operator op(R, t, 1);
    // With signals off the text's slot does not write the tables again under the user's edit. Its
    // other duties, the flag, the mark and the buttons, are therefore done here.
    const QSignalBlocker quiet(ui->TstringSG);
    ui->TstringSG->setText(MagneticSpaceGroups::conversionOperatorToString(op));
    basisUnderstood = std::abs(R.determinant()) > 1e-9;
    mark(ui->TstringSG, basisUnderstood);
    updateButtons();
}

// Derives the state of the six buttons and their tips from the loaded groups and the three basis
// flags, so slots that change one of these call it at their end. The superspace part stays last
// because it returns early when there is no table.
void SpaceGroupInfo_window::updateButtons()
{
    const QString refused = tr("The group label or the basis text is not understood.");
    const bool usable = spaceGroupSymbols.valid && basisUnderstood;
    ui->transformSG->setEnabled(usable);
    ui->transferSG->setEnabled(usable);
    ui->transformSG->setToolTip(usable ? QString() : refused);
    ui->transferSG->setToolTip(usable ? QString() : refused);
    // The magnetic transfer also writes the crystallographic tab's basis text as the parent's setting.
    const bool magnetic = !magneticSpaceGroup.bnsSymbol.isEmpty() && msgBasisUnderstood;
    ui->transformMSG->setEnabled(magnetic);
    ui->transformMSG->setToolTip(magnetic ? QString() : refused);
    ui->transferMSG->setEnabled(magnetic && basisUnderstood);
    ui->transferMSG->setToolTip(magnetic && basisUnderstood
                                    ? QString()
                                    : tr("The magnetic group label or one of the two basis texts is not understood."));
    if (!superSpaceTables || superSpaceTables->groupsByIndex.isEmpty()) {
        const QString none = tr("No magnetic superspace-group table is built into this program.");
        ui->transformMSSG->setEnabled(false);
        ui->transferMSSG->setEnabled(false);
        ui->transformMSSG->setToolTip(none);
        ui->transferMSSG->setToolTip(none);
        return;
    }
    // The superspace transfer also writes the crystallographic tab's basis text as the parent's setting.
    const bool superSpace = !magneticSuperSpaceGroup.symbol.isEmpty() && mssgBasisUnderstood;
    ui->transformMSSG->setEnabled(superSpace);
    ui->transformMSSG->setToolTip(superSpace ? QString() : tr("The superspace group label or the basis text is not understood."));
    ui->transferMSSG->setEnabled(superSpace && basisUnderstood);
    ui->transferMSSG->setToolTip(superSpace && basisUnderstood
                                     ? QString()
                                     : tr("The superspace group label or one of the two basis texts is not understood."));
}

void SpaceGroupInfo_window::on_transformSG_clicked()
{
    bool ok = false;
    const Symmetry_operator parsed = MagneticSpaceGroups::conversionStringToOperator(ui->TstringSG->text(), &ok);
    // The other tabs' Transform slots make the same test, since the constructor and the superspace
    // tab call these slots directly, where a disabled button is no barrier.
    if (!ok || !spaceGroupSymbols.valid) return; // the button is disabled then
    // convertSG works on the operators as they are, so they are loaded afresh first. Pressing
    // Transform twice with (2a, b, c; 0, 0, 0) thus gives a cell of 2a and not of 4a.
    spaceGroupSymbols.getGenerators(spaceGroupSymbols.symbol);
    sgSetting = parsed;
    // The space group's conversion takes the setting as the basis text states it; the magnetic
    // tables take its inverse.
    spaceGroupSymbols.convertSG(sgSetting.rotation, sgSetting.translation);
    generateSGoutput();
}

void SpaceGroupInfo_window::generateSGoutput()
{
    // sgSetting says how the printed operators stand, and the box only lends its words. For the
    // identity an empty text tells the listing that this is the standard setting.
    const QString settingText = sginfo::isIdentity(sgSetting) ? QString() : ui->TstringSG->text();
    writeOutput(ui->sgOutput, sginfo::listing(spaceGroupSymbols.symbol, spaceGroupSymbols.operators, settingText),
                spaceGroupSymbols.symbol.startsWith('P'),
                sginfo::wyckoffRows(magneticTables, spaceGroupSymbols.symbol, sgSetting), QString());
}

void SpaceGroupInfo_window::generateMSGoutput()
{
    // The record has to be in msgSetting already: this prints operations and positions as stored
    // and adds the basis text to the title.
    const QString settingText = sginfo::isIdentity(msgSetting) ? QString() : ui->TstringMSG->text();
    writeOutput(ui->msgOutput, sginfo::magneticListing(magneticSpaceGroup, settingText),
                magneticSpaceGroup.bnsSymbol.startsWith('P'), sginfo::magneticWyckoffRows(magneticSpaceGroup),
                tr("The magnetic space groups, their operations and Wyckoff positions come from the published "
                   "tables of the 1651 magnetic space groups; please cite those tables when you use them."));
}

// Writes the title, then the operations block by block, then the Wyckoff positions and the source
// note. Headings go in as HTML, but the rows as plain text, because HTML would run the padding
// blanks and tabs together.
void SpaceGroupInfo_window::writeOutput(QTextEdit* box, const sginfo::Listing& list, bool firstLetterP,
                                        const std::vector<sginfo::WyckoffRow>& rows, const QString& source)
{
    box->clear();
    box->setWordWrapMode(QTextOption::WordWrap);
    QTextCursor cursor = box->textCursor();
    cursor.insertHtml(QStringLiteral("<p><b>%1</b></p>").arg(list.title.toHtmlEscaped()));
    // Groups whose symbol does not begin with P get one more empty line between the title and
    // their first block.
    if (!firstLetterP) cursor.insertText(QStringLiteral("\n"));

    const QFontMetrics fm(QApplication::font());
    // A first pass over all blocks finds the widest triplet, so the symbols start at one column in
    // the whole listing and not at another one in each block.
    int widest = 0;
    for (const sginfo::Block& b : list.blocks)
        for (const sginfo::Block::Line& l : b.lines)
            widest = std::max(widest, fm.horizontalAdvance(QStringLiteral("(%1)  %2").arg(l.number).arg(l.triplet)));
    // The five extra pixels force at least one blank behind the widest triplet too: at 100 pixels
    // and a blank of 4 it is padded to 108, past the 105 asked for.
    const int width = widest + 5;
    for (std::size_t b = 0; b < list.blocks.size(); ++b) {
        const sginfo::Block& block = list.blocks[b];
        if (b > 0) cursor.insertHtml(QStringLiteral("<br>"));
        // A primitive group's single block has no heading, and an empty paragraph takes its place.
        cursor.insertHtml(block.heading.isEmpty() ? QStringLiteral("<p></p><br>")
                                                  : QStringLiteral("<p><i>%1</i></p><br>").arg(block.heading));
        // The block is collected and inserted in one go. Each line is padded first and made
        // unbreakable second, so that the padding blanks become non-breaking too, and the tab
        // before the symbol is left as the place to wrap.
        QString text;
        for (const sginfo::Block::Line& l : block.lines)
            text += unbroken(padded(QStringLiteral("(%1)  %2").arg(l.number).arg(l.triplet), width, fm)) + '\t' +
                    unbroken(l.symbol) + '\n';
        cursor.insertText(text);
    }
    cursor.insertText(QStringLiteral("\n\n"));

    if (!rows.empty()) {
        cursor.insertHtml(QStringLiteral("<p><b>%1 Wyckoff positions:</b></p><br>").arg(rows.size()));
        // One column width serves the triplets of all positions, found before any of them is
        // written.
        int tripletWidth = 0;
        for (const sginfo::WyckoffRow& r : rows)
            for (const QString& t : r.triplets)
                tripletWidth = std::max(tripletWidth, fm.horizontalAdvance(t));
        tripletWidth += 5;
        for (const sginfo::WyckoffRow& r : rows) {
            cursor.insertHtml(QStringLiteral("%1  <i>%2</i>").arg(r.multiplicity).arg(r.letter.toHtmlEscaped()));
            cursor.setCharFormat(QTextCharFormat()); // the triplets upright, not in the letter's italics
            QString line = QStringLiteral("\t");
            for (int j = 0; j < r.triplets.size(); ++j) {
                line += unbroken(padded(r.triplets[j], tripletWidth, fm)) + '\t';
                // Four triplets go on a line, and the tab after each break indents the next one.
                // Six triplets make lines of 4 and 2; with eight, the last meets both conditions
                // and still gets a single break.
                if ((j + 1) % 4 == 0 || j + 1 == r.triplets.size()) line += QStringLiteral("\n\t");
            }
            cursor.insertText(line + '\n');
        }
    }
    if (!source.isEmpty()) cursor.insertHtml(QStringLiteral("<br><p>%1</p>").arg(source.toHtmlEscaped()));
    // Moving the cursor back scrolls the box to the title; otherwise it would stand at the end of
    // the inserted text.
    cursor.movePosition(QTextCursor::Start);
    box->setTextCursor(cursor);
}

// ---- the magnetic tab

void SpaceGroupInfo_window::fillMSGlist(const QString& system)
{
    const QSignalBlocker quiet(ui->msgList);
    ui->msgList->clear();
    ui->msgList->addItems(sginfo::magneticListItems(magneticTables, system));
}

void SpaceGroupInfo_window::on_msgSystem_currentTextChanged(const QString& text)
{
    // As on the first tab, the system's first group goes into the label, whose slot does the
    // loading.
    fillMSGlist(text);
    ui->msgLabel->setText(afterColon(ui->msgList->currentText()));
}

void SpaceGroupInfo_window::on_msgList_currentIndexChanged(int index)
{
    ui->msgLabel->setText(afterColon(ui->msgList->itemText(index)));
}

void SpaceGroupInfo_window::on_msgLabel_textChanged(const QString& text)
{
    // The record is asked for with the identity, so the recorded setting goes back to the default
    // with it.
    msgSetting = Symmetry_operator();
    // Blanks are dropped for the lookup only; the box keeps what was typed.
    QString typed = text;
    typed.remove(' ');
    magneticSpaceGroup =
        wyckoff::magneticGroupRecord(magneticTables, typed, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    // An empty BNS symbol marks a group that was not found. The empty record has replaced the
    // former one by now, which is what closes the magnetic buttons, while the listing in the box
    // stays.
    if (magneticSpaceGroup.bnsSymbol.isEmpty()) {
        mark(ui->msgLabel, false);
        updateButtons();
        return;
    }
    mark(ui->msgLabel, true);
    generateMSGoutput();
    const QString system = sginfo::filterSystem(magneticSpaceGroup.system);
    // The list is refilled only when the system changes. Both signals are off here because the
    // filter's slot would replace the typed label by the system's first group.
    if (ui->msgSystem->currentText() != system) {
        const QSignalBlocker quiet(ui->msgSystem);
        ui->msgSystem->setCurrentText(system);
        fillMSGlist(system);
    }
    {
        const QSignalBlocker quiet(ui->msgList);
        for (int i = 0; i < ui->msgList->count(); ++i)
            if (afterColon(ui->msgList->itemText(i)) == magneticSpaceGroup.bnsSymbol) {
                ui->msgList->setCurrentIndex(i);
                break;
            }
    }
    // A dot is taken as the sign of a typed group number such as 62.441, which is replaced by the
    // symbol. The signal is off because the group is loaded already.
    if (text.contains('.')) {
        const QSignalBlocker quiet(ui->msgLabel);
        ui->msgLabel->setText(magneticSpaceGroup.bnsSymbol);
    }
    updateButtons();
}

void SpaceGroupInfo_window::on_TstringMSG_textChanged(const QString& text)
{
    bool ok = false;
    const Symmetry_operator parsed = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    msgBasisUnderstood = ok && parsed.rotation.allFinite() && std::abs(parsed.rotation.determinant()) > 1e-9;
    mark(ui->TstringMSG, msgBasisUnderstood);
    // As on the first tab only the tables follow the text. msgSetting goes on describing the group
    // as it is printed until Transform or a transfer is done.
    if (msgBasisUnderstood) {
        showSetting<3>(ui->TrotMSG, ui->TtransMSG, parsed.rotation, parsed.translation);
    }
    updateButtons();
}

void SpaceGroupInfo_window::writeTstringMSG(int row, int column)
{
    // The same way back as writeTstringSG, with this tab's flag and mark set here because the
    // text's signal is off.
    normaliseCell(sender(), row, column);
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    readSetting<3>(ui->TrotMSG, ui->TtransMSG, R, t);
    const QSignalBlocker quiet(ui->TstringMSG);
    ui->TstringMSG->setText(MagneticSpaceGroups::conversionOperatorToString(Symmetry_operator(R, t, 1)));
    msgBasisUnderstood = std::abs(R.determinant()) > 1e-9;
    mark(ui->TstringMSG, msgBasisUnderstood);
    updateButtons();
}

void SpaceGroupInfo_window::on_transformMSG_clicked()
{
    bool ok = false;
    const Symmetry_operator parsed = MagneticSpaceGroups::conversionStringToOperator(ui->TstringMSG->text(), &ok);
    if (!ok || magneticSpaceGroup.bnsSymbol.isEmpty()) return; // the button is disabled then
    // From the standard setting, so that transforms do not pile up.
    magneticSpaceGroup =
        magneticTables.getMSG(magneticSpaceGroup.bnsSymbol, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    msgSetting = parsed;
    // The basis text names the new axes, the conversion needs the new coordinates. For (2a, b, c;
    // 0, 0, 0) the matrix has 2 in its first place and the inverse 1/2, so a point at x = 0.5
    // moves to 0.25. msgSetting keeps the basis form.
    const Symmetry_operator coordinates = sginfo::inverseSetting(msgSetting);
    magneticTables.convertMSG(magneticSpaceGroup, coordinates.rotation, coordinates.translation);
    // This has to follow convertMSG, since it gives the positions of the setting the record has
    // just been brought to, which the next line prints.
    wyckoff::takeSettingPositions(magneticTables, magneticSpaceGroup);
    generateMSGoutput();
}

// Collects the group, both settings and the options into one request, and changes the window's own
// state only after the phase has taken it. The record shown on the tab is not used as it stands,
// because the basis text may have changed since it was converted.
void SpaceGroupInfo_window::on_transferMSG_clicked()
{
    bool ok = false, sgOk = false;
    Symmetry_operator setting = MagneticSpaceGroups::conversionStringToOperator(ui->TstringMSG->text(), &ok);
    const Symmetry_operator parentSetting =
        MagneticSpaceGroups::conversionStringToOperator(ui->TstringSG->text(), &sgOk);
    if (!ok || !sgOk || magneticSpaceGroup.bnsSymbol.isEmpty() || !phaseSnapshot) return; // disabled then
    QString settingText = ui->TstringMSG->text();
    // The crystal carried into the crystallographic tab's setting carries the group with it: the group's
    // own tab at the identity takes that setting, so that a larger cell keeps its lattice translations as
    // centrings and the reset, which undoes the group's setting, gives the phase back.
    if (sginfo::isIdentity(setting) && !sginfo::isIdentity(parentSetting) &&
        (ui->convertLattice->isChecked() || ui->convertPositions->isChecked())) {
        // With the magnetic text at the identity and the crystallographic one at (2a, b, c; 0, 0,
        // 0), the group too is converted to the doubled cell. With neither conversion box ticked
        // it stays in the standard setting.
        setting = parentSetting;
        settingText = ui->TstringSG->text();
    }
    sginfo::MagneticTransfer t;
    // The group in the setting of the basis text, also when it was typed after the last Transform.
    t.group = magneticTables.getMSG(magneticSpaceGroup.bnsSymbol, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    // The basis text names new axes as the space group's does (x_old = P x_new + p); the tables convert by
    // the coordinates (x_new = P^-1 x_old - P^-1 p), so that the cell made larger takes its centrings.
    const Symmetry_operator coordinates = sginfo::inverseSetting(setting);
    if (!sginfo::isIdentity(setting)) {
        magneticTables.convertMSG(t.group, coordinates.rotation, coordinates.translation);
        // Carried onto a labelled setting (I121, Pnnn_OC1): the label's letters, whatever the transformation.
        wyckoff::takeSettingPositions(magneticTables, t.group);
    }
    // The phase stores the magnetic setting in the tables' form and the space group's in the basis
    // form. The constructor and the reset invert the magnetic one when they read it back, so the
    // two forms must not be exchanged here.
    t.msgSetting = coordinates;
    t.sgSetting = parentSetting;
    t.parentLabel = ui->sgLabel->text();
    t.parentSetting = ui->TstringSG->text();
    t.settingText = settingText;
    // The number in front of the colon of the selected entry: "62: Pnma" gives 62. An empty entry
    // gives 0.
    t.parentNumber = ui->sgList->currentText().section(':', 0, 0).toInt();
    t.splitSites = ui->splitSites->isChecked();
    t.convertLattice = ui->convertLattice->isChecked();
    t.convertPositions = ui->convertPositions->isChecked();
    // On refusal changeBoundPhase has shown the reason, and leaving here keeps settings, reference
    // sites and preview in step with the unchanged phase.
    if (!changeBoundPhase([&](MagMode& phase, QString* why) { return sginfo::transferMagneticGroup(phase, t, why); }))
        return;
    // The tab shows the setting the group took.
    if (settingText != ui->TstringMSG->text()) ui->TstringMSG->setText(settingText);
    msgSetting = setting;
    sgSetting = parentSetting;
    // The transfer may have split sites, so the copies are taken from the phase as it is now. With
    // the old count writeRows would refuse every move.
    takeReferenceSites();
    previewGroupType = QStringLiteral("MSG");
    createParameterTables(true);
}

// ---- the superspace tab

void SpaceGroupInfo_window::fillMSSGlist(const QString& system)
{
    const QSignalBlocker quiet(ui->mssgList);
    ui->mssgList->clear();
    // Without a table the list stays empty.
    if (superSpaceTables) ui->mssgList->addItems(sginfo::superSpaceListItems(*superSpaceTables, system));
}

void SpaceGroupInfo_window::on_mssgSystem_currentTextChanged(const QString& text)
{
    fillMSSGlist(text);
    ui->mssgLabel->setText(afterColon(ui->mssgList->currentText()));
}

void SpaceGroupInfo_window::on_mssgList_currentIndexChanged(int index)
{
    ui->mssgLabel->setText(afterColon(ui->mssgList->itemText(index)));
}

void SpaceGroupInfo_window::on_mssgLabel_textChanged(const QString& text)
{
    if (!superSpaceTables) return;
    // The 4 x 4 identity is written out because this setting is read through its four-dimensional
    // part.
    mssgSetting = Symmetry_operator(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    QString typed = text;
    typed.remove(' ');
    // The group is loaded in its standard setting, and an empty symbol in the result means that
    // none was found. The empty record then keeps both superspace buttons closed.
    magneticSuperSpaceGroup = superSpaceTables->getMSSG(typed, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    if (magneticSuperSpaceGroup.symbol.isEmpty()) {
        mark(ui->mssgLabel, false);
        updateButtons();
        return;
    }
    mark(ui->mssgLabel, true);
    generateMSSGoutput();
    const QString system = sginfo::filterSystem(magneticSuperSpaceGroup.basicGroup.system);
    if (ui->mssgSystem->currentText() != system) {
        const QSignalBlocker quiet(ui->mssgSystem);
        ui->mssgSystem->setCurrentText(system);
        fillMSSGlist(system);
    }
    {
        const QSignalBlocker quiet(ui->mssgList);
        for (int i = 0; i < ui->mssgList->count(); ++i)
            if (afterColon(ui->mssgList->itemText(i)) == magneticSuperSpaceGroup.symbol) {
                ui->mssgList->setCurrentIndex(i);
                break;
            }
    }
    // The symbols have a dot of their own, as in P1.1(a,b,g)0, so one dot does not show that a
    // number was typed; a second one does.
    if (text.count('.') > 1) {
        const QSignalBlocker quiet(ui->mssgLabel);
        ui->mssgLabel->setText(magneticSuperSpaceGroup.symbol);
    }
    updateButtons();
    // The magnetic tab shows the basic group in its standard setting.
    ui->msgLabel->setText(magneticSuperSpaceGroup.basicGroup.bnsSymbol);
}

void SpaceGroupInfo_window::showSuperSpaceSetting(const Symmetry_operator& setting)
{
    showSetting<4>(ui->TrotMSSG, ui->TtransMSSG, setting.rotation4, setting.translation4);
}

void SpaceGroupInfo_window::on_TstringMSSG_textChanged(const QString& text)
{
    bool ok = false;
    const Symmetry_operator parsed = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    // A 3-D basis text is no superspace setting.
    mssgBasisUnderstood = ok && parsed.superspace && parsed.rotation4.allFinite() &&
                          std::abs(parsed.rotation4.determinant()) > 1e-9;
    // The test asks for four axes: (a, b, c, t; 0, 0, 0, 0) passes, while a text with three axes
    // is marked as not understood even though it parses.
    mark(ui->TstringMSSG, mssgBasisUnderstood);
    // Unlike the other two basis boxes, this one also records the parsed setting at once, not only
    // the numbers in the tables.
    if (mssgBasisUnderstood) {
        showSuperSpaceSetting(parsed);
        mssgSetting = parsed;
    }
    updateButtons();
}

void SpaceGroupInfo_window::writeTstringMSSG(int row, int column)
{
    normaliseCell(sender(), row, column);
    Eigen::Matrix4d R;
    Eigen::Vector4d t;
    readSetting<4>(ui->TrotMSSG, ui->TtransMSSG, R, t);
    const Symmetry_operator op(1, R, t);
    {
        // The blocker ends with this scope, before flag and mark are set, which the text's own
        // slot would otherwise have done.
        const QSignalBlocker quiet(ui->TstringMSSG);
        ui->TstringMSSG->setText(MagneticSpaceGroups::conversionOperatorToString(op));
    }
    mssgBasisUnderstood = std::abs(R.determinant()) > 1e-9;
    mark(ui->TstringMSSG, mssgBasisUnderstood);
    // A singular matrix is shown and marked, but the last invertible setting is kept.
    if (mssgBasisUnderstood) mssgSetting = op;
    updateButtons();
}

void SpaceGroupInfo_window::on_transformMSSG_clicked()
{
    bool ok = false;
    const Symmetry_operator parsed = MagneticSpaceGroups::conversionStringToOperator(ui->TstringMSSG->text(), &ok);
    if (!superSpaceTables || !ok || !parsed.superspace || magneticSuperSpaceGroup.symbol.isEmpty())
        return; // the button is disabled then
    // From the standard setting, so that transforms do not pile up.
    magneticSuperSpaceGroup = superSpaceTables->getMSSG(magneticSuperSpaceGroup.symbol, Eigen::Matrix4d::Identity(),
                                                        Eigen::Vector4d::Zero());
    mssgSetting = parsed;
    // The basis text names new axes (x_old = S x_new + s); the table converts by the coordinates.
    const Symmetry_operator coordinates = inverseSuperSpaceSetting(mssgSetting);
    // The standard record needs no conversion for the identity and keeps its table entries as they
    // are.
    if (!sginfo::isSuperSpaceIdentity(mssgSetting))
        superSpaceTables->convertMSSG(magneticSuperSpaceGroup, coordinates.rotation4, coordinates.translation4);
    generateMSSGoutput();
    // The magnetic tab follows with the basic group in the 3-D setting that goes with this one.
    ui->msgLabel->setText(magneticSuperSpaceGroup.basicGroup.bnsSymbol);
    // basicSetting works in the tables' form and adds the basic group's own setting within the
    // superspace group; its inverse is the form a basis text has. The label is written before the
    // text so that its slot cannot reset what follows.
    ui->TstringMSG->setText(MagneticSpaceGroups::conversionOperatorToString(
        sginfo::inverseSetting(sginfo::basicSetting(coordinates, magneticSuperSpaceGroup))));
    // Called directly, this reloads the basic group in its standard setting and converts it by the
    // text just written. It is needed even if the label's text did not change, in which case its
    // slot has not run.
    on_transformMSG_clicked();
    updateButtons();
}

void SpaceGroupInfo_window::generateMSSGoutput()
{
    // The listing takes the setting in the tables' form, hence the inverse, and the box's text for
    // the title's wording. The record must have been converted to that setting before.
    writeOutput(ui->mssgOutput,
                sginfo::superSpaceListing(magneticSuperSpaceGroup, inverseSuperSpaceSetting(mssgSetting),
                                          ui->TstringMSSG->text()),
                magneticSuperSpaceGroup.symbol.startsWith('P'), sginfo::superSpaceWyckoffRows(magneticSuperSpaceGroup),
                tr("The magnetic superspace groups and their operations come from the published tables of the "
                   "(3+1)-dimensional magnetic superspace groups, made by the program that derived them and "
                   "described in two journal articles; please cite those tables when you use them."));
}

void SpaceGroupInfo_window::on_transferMSSG_clicked()
{
    bool ok = false, sgOk = false;
    Symmetry_operator setting = MagneticSpaceGroups::conversionStringToOperator(ui->TstringMSSG->text(), &ok);
    const Symmetry_operator parentSetting =
        MagneticSpaceGroups::conversionStringToOperator(ui->TstringSG->text(), &sgOk);
    if (!superSpaceTables || !ok || !setting.superspace || !sgOk || magneticSuperSpaceGroup.symbol.isEmpty() ||
        !phaseSnapshot)
        return; // disabled then
    QString settingText = ui->TstringMSSG->text();
    // As on the magnetic tab: the group's own tab at the identity goes with the crystal into the
    // crystallographic tab's setting (the fourth coordinate kept).
    if (sginfo::isSuperSpaceIdentity(setting) && !sginfo::isIdentity(parentSetting) &&
        (ui->convertLattice->isChecked() || ui->convertPositions->isChecked())) {
        // The three-dimensional setting is placed in the upper left block and the fourth axis
        // keeps its 1, so (2a, b, c; 0, 0, 0) becomes (2a, b, c, t; 0, 0, 0, 0). The text is made
        // from the result, because the crystallographic box has three axes only.
        Eigen::Matrix4d R = Eigen::Matrix4d::Identity();
        R.topLeftCorner<3, 3>() = parentSetting.rotation;
        Eigen::Vector4d shift = Eigen::Vector4d::Zero();
        shift.head<3>() = parentSetting.translation;
        setting = Symmetry_operator(1, R, shift);
        settingText = sginfo::superSpaceSettingText(setting);
    }
    sginfo::SuperSpaceTransfer t;
    // The group in the setting of the basis text, also when it was typed after the last Transform.
    t.group = superSpaceTables->getMSSG(magneticSuperSpaceGroup.symbol, Eigen::Matrix4d::Identity(),
                                        Eigen::Vector4d::Zero());
    // The basis text names new axes as the magnetic one does; the table converts by the coordinates, so
    // that a larger cell takes its centrings.
    const Symmetry_operator coordinates = inverseSuperSpaceSetting(setting);
    if (!sginfo::isSuperSpaceIdentity(setting))
        superSpaceTables->convertMSSG(t.group, coordinates.rotation4, coordinates.translation4);
    // The phase keeps the form the table converts by, which the constructor and the reset turn
    // back into a basis form.
    t.mssgSetting = coordinates;
    t.sgSetting = parentSetting;
    t.parentSetting = ui->TstringSG->text();
    t.settingText = settingText;
    t.splitSites = ui->splitSites->isChecked();
    t.convertLattice = ui->convertLattice->isChecked();
    t.convertPositions = ui->convertPositions->isChecked();
    if (!changeBoundPhase(
            [&](MagMode& phase, QString* why) { return sginfo::transferSuperSpaceGroup(phase, t, why); }))
        return;
    // The tab shows the setting the group took.
    if (settingText != ui->TstringMSSG->text()) ui->TstringMSSG->setText(settingText);
    // The text's slot sets this only when the text changed, so it is also set here for a text that
    // stayed the same.
    mssgSetting = setting;
    sgSetting = parentSetting;
    takeReferenceSites();
    previewGroupType = QStringLiteral("MSSG");
    createParameterTables(true);
}

// Carries the window's edits into the model. The phase is looked up by id within the host's edit,
// it has to be the one on display, and only then does the given function change it. A false result
// from that function is passed on, its reason is shown, and the phase is not entered in the list
// of changed ones.
bool SpaceGroupInfo_window::changeBoundPhase(const std::function<bool(MagMode&, QString*)>& edit)
{
    if (!host || !phaseSnapshot) return false;
    // The id is used because a phase's index shifts when one before it is added or deleted.
    const unsigned long long id = phaseSnapshot->phaseId;
    QString why;
    // A host may announce the change while changeModel is still running. The flag lets noteChange
    // take that announcement as the window's own edit and not as one made elsewhere.
    const bool wasRunning = std::exchange(ownEditRunning, true);
    const bool done = host->changeModel(
        [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString* reason) {
            const auto at = std::find_if(phases.begin(), phases.end(), [id](const MagMode* p) { return p->id == id; });
            if (at == phases.end()) {
                *reason = tr("The phase this window was opened on has been deleted: close the window and open it "
                             "again on the phase to change.");
                return false;
            }
            // The index serves twice: it is compared with the phase on display and handed to the
            // host as the one changed. People count from 1, hence the added one in the message.
            const int index = int(at - phases.begin());
            if (index != host->currentPhase()) {
                *reason = tr("This window belongs to phase %1: show that phase to change it.").arg(index + 1);
                return false;
            }
            if (!edit(**at, reason)) return false;
            changed.push_back(index);
            return true;
        },
        &why);
    // The flag goes back before any message is shown, so a change made elsewhere while the message
    // is open is not counted as this window's.
    ownEditRunning = wasRunning;
    if (!done && !why.isEmpty()) messages::warn(this, why);
    if (done) {
        // From here on noteChange no longer renews the snapshot, which must remain the phase from
        // before the window's first change for Reset symmetry to return to.
        ownChanges = true;
        // A host that does not announce the edit still leaves the phase as the window saw it.
        if (const MagMode* phase = boundPhase()) lastSeen = sginfo::snapshotOf(*phase);
    }
    return done;
}

void SpaceGroupInfo_window::on_transferSG_clicked()
{
    bool ok = false;
    const Symmetry_operator setting = MagneticSpaceGroups::conversionStringToOperator(ui->TstringSG->text(), &ok);
    if (!ok || !spaceGroupSymbols.valid || !phaseSnapshot) return; // the button is disabled then
    sginfo::Transfer t;
    t.symbol = spaceGroupSymbols.symbol;
    // The operations in the setting that goes with them, also when the basis text was typed after the
    // last Transform.
    SpaceGroupSymbols group;
    // A local object is loaded and converted, so the operators printed on the tab stay as the user
    // last transformed them.
    group.getGenerators(t.symbol);
    // convertSG starts from the operators just loaded, so the conversion is counted from the
    // standard setting.
    if (!sginfo::isIdentity(setting)) group.convertSG(setting.rotation, setting.translation);
    t.operations = group.operators;
    t.setting = setting;
    t.splitSites = ui->splitSites->isChecked();
    t.convertLattice = ui->convertLattice->isChecked();
    t.convertPositions = ui->convertPositions->isChecked();
    if (!changeBoundPhase([&](MagMode& phase, QString* why) { return sginfo::transferSpaceGroup(phase, t, why); }))
        return;
    sgSetting = setting;
    // Key and setting are noted once the transfer has succeeded. For a plain space group writeRows
    // derives the Wyckoff positions from these two, since the phase's magnetic records do not
    // apply.
    previewKey = t.symbol;
    previewSetting = setting;
    takeReferenceSites();
    previewGroupType = QStringLiteral("SG");
    // The moments are not described by a magnetic group now, so the coefficient table stays empty.
    createParameterTables(false);
}

void SpaceGroupInfo_window::on_resetSymmetry_clicked()
{
    // The user is asked only when there is something to put back.
    if (!phaseSnapshot || !overwriteAgreed()) return;
    // A copy is needed: takePhaseAsFound replaces phaseSnapshot below, and the settings and flags
    // are still read after that.
    const sginfo::Snapshot snapshot = *phaseSnapshot;
    if (changeBoundPhase([&](MagMode& phase, QString*) {
            sginfo::restore(phase, snapshot);
            return true;
        })) {
        // Changing the phase has just set ownChanges; this clears it with the list of foreign
        // changes, as the phase is again the one the window started from.
        takePhaseAsFound();
        sgSetting = snapshot.sgTransformation;
        // The snapshot holds both magnetic settings in the tables' form, the window keeps the
        // basis form.
        msgSetting = sginfo::inverseSetting(snapshot.msgTransformation);
        mssgSetting = inverseSuperSpaceSetting(snapshot.mssgTransformation);
        previewGroupType = snapshot.useMSG    ? QStringLiteral("MSG")
                           : snapshot.useMSSG ? QStringLiteral("MSSG")
                                              : QStringLiteral("SG");
        takeReferenceSites();
        createParameterTables(snapshot.useMSG || snapshot.useMSSG);
    }
}

// Sorts a change of the phase into one of three cases. The window's own edit only moves lastSeen
// on; a foreign change before any own edit becomes the new state to return to; a later foreign one
// is described and collected, since a reset would overwrite it.
void SpaceGroupInfo_window::noteChange(const MagMode& phase)
{
    const sginfo::Snapshot now = sginfo::snapshotOf(phase);
    if (!ownEditRunning) {
        if (!ownChanges) {
            phaseSnapshot = now;
        } else if (lastSeen) {
            // The comparison is with the last state seen and not with the snapshot, so the
            // window's own changes do not appear as foreign. Texts already in the list are left
            // out; a cell edge changed twice to different values gives two entries.
            const QStringList d = sginfo::differences(*lastSeen, now);
            for (const QString& item : d)
                if (!changedElsewhere.contains(item)) changedElsewhere << item;
        }
    }
    // This moves on in every case, so that the next comparison covers one step only.
    lastSeen = now;
    if (changedElsewhere.isEmpty()) return;
    notice->text()->setText(
        tr("The phase was changed elsewhere after this window changed it (%1). Reset symmetry "
           "puts back the phase as this window found it, over these changes; Reload keeps the "
           "phase as it is now as the one to return to.")
            .arg(changedElsewhere.join(QStringLiteral(", "))));
    notice->show();
}

bool SpaceGroupInfo_window::overwriteAgreed()
{
    if (changedElsewhere.isEmpty()) return true;
    QMessageBox box(QMessageBox::Warning, tr("Warning"),
                    tr("Since this window changed the phase, it was changed elsewhere too: %1.")
                        .arg(changedElsewhere.join(QStringLiteral(", "))),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(
        tr("Resetting puts back the phase as this window found it and overwrites these changes. "
           "Reset anyway?"));
    // No is the default, and any answer but Yes leaves the phase and the collected list as they
    // are.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Makes the present phase the one Reset symmetry returns to. It serves both the notice's Reload
// and the end of a reset. If the phase has been deleted the old snapshot stays, while the records
// of changes are cleared.
void SpaceGroupInfo_window::takePhaseAsFound()
{
    if (const MagMode* phase = boundPhase()) phaseSnapshot = lastSeen = sginfo::snapshotOf(*phase);
    ownChanges = false;
    changedElsewhere.clear();
    notice->reloaded();
}

const MagMode* SpaceGroupInfo_window::boundPhase() const
{
    // Returns null without a host or snapshot, or when the phase has been deleted. The pointer
    // belongs to the host's model, so callers fetch it again after an edit and do not keep it.
    if (!host || !phaseSnapshot) return nullptr;
    for (const MagMode* p : host->phaseList())
        if (p->id == phaseSnapshot->phaseId) return p;
    return nullptr;
}

void SpaceGroupInfo_window::takeReferenceSites()
{
    referenceSites.clear();
    const MagMode* phase = boundPhase();
    if (!phase) return;
    // A row without a record gets a blank placeholder, so that reference indices equal the phase's
    // site indices and the count comparison in writeRows holds.
    for (const AtomInfo* site : phase->sites)
        referenceSites.push_back(site ? *site : AtomInfo(std::string(), Eigen::Vector3d::Zero(), 0, 0, 0, 0));
}

// Starts the preview anew for the phase as it is. Moves still waiting are dropped, because they
// are stored by row number and would land on whatever parameter has that row next. The fresh
// ledger makes the present values those that Reset parameters returns to.
void SpaceGroupInfo_window::createParameterTables(bool magnetic)
{
    pendingCrystal.clear();
    pendingMagnetic.clear();
    movedRows = ownedits::Ledger(0); // new rows: nothing moved on them yet
    crystalParameterRows.clear();
    magneticParameterRows.clear();
    const MagMode* phase = boundPhase();
    fillParameterTable(ui->crystalParameters, phase ? sginfo::crystalParameters(*phase) : std::vector<sginfo::ParameterRow>(),
                       false);
    fillParameterTable(ui->magneticParameters,
                       phase && magnetic ? sginfo::magneticParameters(*phase) : std::vector<sginfo::ParameterRow>(), true);
}

void SpaceGroupInfo_window::fillParameterTable(QTableWidget* table, const std::vector<sginfo::ParameterRow>& rows,
                                               bool magnetic)
{
    QMap<int, Eigen::Vector2i>& map = magnetic ? magneticParameterRows : crystalParameterRows;
    // Going to zero rows removes the old spin boxes and sliders, and any span over the cells is
    // taken away before the table is filled again.
    table->setRowCount(0);
    table->clearSpans();
    const QString unlisted =
        widgetrows::unlistedReason(rows.size(), magnetic ? tr("magnetic parameters") : tr("free coordinates"),
                                   tr("this window"));
    // When the rows are not to be listed the table shows the reason, and the row map stays empty,
    // so no later step looks for widgets that were not made.
    if (!unlisted.isEmpty()) {
        widgetrows::showUnlisted(table, unlisted);
        return;
    }
    table->setRowCount(int(rows.size()));
    QStringList headers;
    const double scale = sliderScale(magnetic);
    auto label = [](const QString& text) {
        auto* l = new QLabel(QLatin1Char(' ') + text + QLatin1Char(' '));
        l->setMinimumWidth(10);
        l->setMaximumWidth(50);
        return l;
    };
    for (int r = 0; r < int(rows.size()); ++r) {
        const sginfo::ParameterRow& row = rows[std::size_t(r)];
        // The map leads from a row to the site and its coordinate or coefficient. Being sorted by
        // row, it also fixes the order in which rowValues lists the values.
        map.insert(r, Eigen::Vector2i(row.site, row.index));
        headers << QString::number(row.header);
        table->setCellWidget(r, 0, label(row.atom));
        table->setCellWidget(r, 1, label(row.wyckoff));
        QLabel* parameter = label(row.parameter);
        parameter->setToolTip(row.tip);
        table->setCellWidget(r, 2, parameter);
        auto* spin = new CustomDoubleSpinBox;
        // Range and decimals come before the value, because the spin box clamps and rounds by
        // those in force: with its default of two decimals 0.12345 would be stored as 0.12.
        spin->setRange(magnetic ? -3 : 0, magnetic ? 3 : 1);
        spin->setDecimals(magnetic ? 2 : 5);
        spin->setMinimumWidth(10);
        spin->setSingleStep(0);
        spin->setAlignment(Qt::AlignCenter);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setValue(row.value);
        // The row is kept on the widget itself, since the signals carry only a value and
        // parameterMoved has to learn which parameter moved.
        spin->setProperty(rowProperty, r);
        auto* slider = new QSlider(Qt::Horizontal);
        // The spin box range times the scale: 0 to 1 times 100000, and -3 to 3 times 100.
        slider->setRange(magnetic ? -300 : 0, magnetic ? 300 : 100000);
        slider->setSingleStep(0);
        slider->setValue(int(spin->value() * scale));
        slider->setProperty(rowProperty, r);
        table->setCellWidget(r, 3, spin);
        table->setCellWidget(r, 4, slider);
        // Connected only after spin box and slider have their values, so that filling the table
        // does not count as moves and write to the phase.
        if (magnetic) {
            connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                    &SpaceGroupInfo_window::magneticParameterChanged);
            connect(slider, &QSlider::valueChanged, this, &SpaceGroupInfo_window::magneticParameterSliderChanged);
        } else {
            connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                    &SpaceGroupInfo_window::crystalParameterChanged);
            connect(slider, &QSlider::valueChanged, this, &SpaceGroupInfo_window::crystalParameterSliderChanged);
        }
    }
    table->setVerticalHeaderLabels(headers);
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
}

// The parameter tables show the bound phase as it is now, whichever road changed it; a move of this
// window's own that waits for the event loop goes first.
void SpaceGroupInfo_window::followModel(const ModelChange& change)
{
    // Announcements can come for a phase that has been deleted, or without any bound phase; there
    // is nothing to show then.
    const MagMode* phase = boundPhase();
    if (!phase) return;
    const PhaseView phases = host->phaseList();
    // The pointer was taken from this same list, so the search finds it. The change names phases
    // by index, which is why one is needed.
    const int index = int(std::find(phases.begin(), phases.end(), phase) - phases.begin());
    if (!change.touchesPhase(index)) return;
    // Noted before the check for waiting moves, because an announcement skipped here would leave
    // lastSeen behind and hide a change made elsewhere.
    noteChange(*phase);
    if (!pendingCrystal.empty() || !pendingMagnetic.empty()) return;
    for (bool magnetic : {false, true}) {
        QTableWidget* table = magnetic ? ui->magneticParameters : ui->crystalParameters;
        const QMap<int, Eigen::Vector2i>& map = magnetic ? magneticParameterRows : crystalParameterRows;
        const double scale = sliderScale(magnetic);
        for (auto it = map.begin(); it != map.end(); ++it) {
            const int m = it.value()[0], component = it.value()[1];
            // The rows were made for the sites of an earlier state. A row whose site has gone
            // since keeps its last value.
            if (m < 0 || std::size_t(m) >= phase->sites.size() || !phase->sites[std::size_t(m)]) continue;
            if (!magnetic && (component < 0 || component > 2)) continue;
            const AtomInfo& site = *phase->sites[std::size_t(m)];
            const double value = magnetic ? sginfo::coefficient(site, component) : site.position[component];
            auto* spin = qobject_cast<QDoubleSpinBox*>(table->cellWidget(it.key(), 3));
            auto* slider = qobject_cast<QSlider*>(table->cellWidget(it.key(), 4));
            if (!spin || !slider) continue;
            // With signals on, showing the phase's value would count as a move by the user and
            // write it back, rounded to the decimals of the spin box.
            const QSignalBlocker quietSpin(spin), quietSlider(slider);
            spin->setValue(value);
            slider->setValue(int(value * scale));
        }
    }
}

void SpaceGroupInfo_window::parameterMoved(bool magnetic, QObject* from, double value)
{
    QTableWidget* table = magnetic ? ui->magneticParameters : ui->crystalParameters;
    // A widget without the property, or no sender at all, gives row -1 and is ignored.
    const QVariant at = from ? from->property(rowProperty) : QVariant();
    const int row = at.isValid() ? at.toInt() : -1;
    if (row < 0 || row >= table->rowCount()) return;
    const double scale = sliderScale(magnetic);
    auto* spin = qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, 3));
    auto* slider = qobject_cast<QSlider*>(table->cellWidget(row, 4));
    if (!spin || !slider) return;
    // The slider sends whole steps, the spin box the value itself, so only the slider's number is
    // scaled: 25000 becomes 0.25. The partner is updated with its signals off, or the two would
    // answer each other.
    if (from == slider) {
        value /= scale;
        const QSignalBlocker quiet(spin);
        spin->setValue(value);
    } else {
        const QSignalBlocker quiet(slider);
        slider->setValue(int(value * scale)); // toward zero
    }
    (magnetic ? pendingMagnetic : pendingCrystal)[row] = value;
    // Waiting values are kept by row, so a later move of the same row replaces the earlier one and
    // only the last position is written to the phase.
    parameterTimer->start();
}

void SpaceGroupInfo_window::crystalParameterChanged(double value)
{
    // sender() is set only while a slot runs for a signal, so it is read here in the slot and
    // handed on.
    parameterMoved(false, sender(), value);
}

void SpaceGroupInfo_window::crystalParameterSliderChanged(int value)
{
    parameterMoved(false, sender(), value);
}

void SpaceGroupInfo_window::magneticParameterChanged(double value)
{
    parameterMoved(true, sender(), value);
}

void SpaceGroupInfo_window::magneticParameterSliderChanged(int value)
{
    parameterMoved(true, sender(), value);
}

void SpaceGroupInfo_window::applyParameters()
{
    // The timer can still fire after on_resetParameters_clicked has called this directly; it then
    // finds nothing waiting.
    if (pendingCrystal.empty() && pendingMagnetic.empty()) return;
    // The maps are emptied before the write, because followModel refreshes the tables during the
    // edit only when no move is waiting. The explicit clear is needed since a moved-from map has
    // no guaranteed content.
    const std::map<int, double> crystal = std::move(pendingCrystal), magnetic = std::move(pendingMagnetic);
    pendingCrystal.clear();
    pendingMagnetic.clear();
    writeRows(crystal, magnetic, true);
}

// Writes values by row number into the phase, then lets the remaining coordinates of each site
// follow its Wyckoff position. The flag tells the ledger whether the rows were moved by the user
// or put back by Reset parameters.
bool SpaceGroupInfo_window::writeRows(const std::map<int, double>& crystal,
                                      const std::map<int, double>& magnetic, bool noteAsMoved)
{
    // Every listed coordinate counts as free, not only those moved now, so that projecting the
    // sites keeps the values of the other free ones.
    std::vector<std::pair<int, int>> free;
    for (const Eigen::Vector2i& v : crystalParameterRows)
        free.emplace_back(v[0], v[1]);
    std::vector<double> before;
    const bool done = changeBoundPhase([&](MagMode& phase, QString* why) {
        // Rows and reference sites are matched with the phase by index. A site added or removed
        // since would let a value land on another atom, so the whole edit is refused before
        // anything is written.
        if (phase.sites.size() != referenceSites.size()) {
            *why = tr("The phase's sites have changed since the preview was made: transfer again or reset the "
                      "symmetry.");
            return false;
        }
        // Read within the edit and before the first write, so the ledger gets the values the phase
        // had at this very step.
        before = rowValues(phase);
        auto siteAt = [&](int m) -> AtomInfo* {
            return m >= 0 && std::size_t(m) < phase.sites.size() ? phase.sites[std::size_t(m)] : nullptr;
        };
        // A row that is not in the map gives the index -1, for which siteAt returns null, and the
        // value is dropped.
        for (const auto& [row, value] : crystal) {
            const Eigen::Vector2i at = crystalParameterRows.value(row, Eigen::Vector2i(-1, -1));
            if (AtomInfo* site = siteAt(at[0]); site && at[1] >= 0 && at[1] < 3)
                site->position[at[1]] = value;
        }
        for (const auto& [row, value] : magnetic) {
            const Eigen::Vector2i at = magneticParameterRows.value(row, Eigen::Vector2i(-1, -1));
            if (AtomInfo* site = siteAt(at[0])) sginfo::setCoefficient(*site, at[1], value);
        }
        // Coefficients do not move a site, so the projection is needed only after a coordinate
        // changed. For a position x,2x,z a new x of 0.1 brings y to 0.2, while z keeps its value.
        if (!crystal.empty()) {
            // The two magnetic kinds take the group from the phase's own record, which is in the
            // transferred setting. A plain space group is looked up again by the key and setting
            // of the preview.
            const MagneticSpaceGroups::MagneticSpaceGroup group =
                previewGroupType == QLatin1String("MSG")    ? phase.magneticSpaceGroup
                : previewGroupType == QLatin1String("MSSG") ? phase.magneticSuperSpaceGroup.basicGroup
                                                            : sginfo::wyckoffGroup(magneticTables, previewKey, previewSetting);
            sginfo::projectSites(phase, referenceSites, group, free);
        }
        return true;
    });
    // The pointer is fetched again, as the edit went through the host. The values are read after
    // the projection, so coordinates that were rounded or moved with others are noted as they
    // ended up.
    const MagMode* phase = boundPhase();
    if (done && phase) {
        if (noteAsMoved)
            movedRows.note(phase->id, before, rowValues(*phase));
        else
            movedRows.forget(phase->id);
    }
    return done;
}

// Lists the values of all rows, first the coordinates and then the coefficients, each in row
// order. The ledger knows a parameter only by its position in this list, and
// on_resetParameters_clicked splits the list at the number of coordinate rows.
std::vector<double> SpaceGroupInfo_window::rowValues(const MagMode& phase) const
{
    std::vector<double> v;
    for (bool magnetic : {false, true}) {
        const QMap<int, Eigen::Vector2i>& map = magnetic ? magneticParameterRows : crystalParameterRows;
        for (const Eigen::Vector2i& at : map) {
            // A site that is no longer there gives 0.0 and is not left out, so that the positions
            // of the later values do not shift.
            const AtomInfo* site = at[0] >= 0 && std::size_t(at[0]) < phase.sites.size()
                                       ? phase.sites[std::size_t(at[0])]
                                       : nullptr;
            const bool coordinate = at[1] >= 0 && at[1] < 3;
            v.push_back(!site        ? 0.0
                        : magnetic   ? sginfo::coefficient(*site, at[1])
                        : coordinate ? site->position[at[1]]
                                     : 0.0);
        }
    }
    return v;
}

// The rows this window moved go back to their values before its first move, on the phase as it is now; a
// row changed elsewhere since stays, and is named.
void SpaceGroupInfo_window::on_resetParameters_clicked()
{
    // Without the bound phase there are no values to return to and no rows to name.
    const MagMode* phase = boundPhase();
    if (!phase) return;
    applyParameters(); // a move still waiting for the event loop counts
    // Writing the waiting move changed the model, so the pointer from before is not used again.
    phase = boundPhase();
    if (!phase) return;
    const ownedits::Undo u = movedRows.undo(phase->id, rowValues(*phase));
    // Fields below this number are coordinate rows and the others coefficient rows, counted on:
    // with 4 coordinate rows field 5 is coefficient row 1.
    const int crystalRows = crystalParameterRows.size();
    std::map<int, double> crystal, magnetic;
    for (int field : u.undone)
        (field < crystalRows ? crystal[field] : magnetic[field - crystalRows]) = u.values[std::size_t(field)];
    // If the phase refuses the edit the ledger is left as it was, so the rows can be reset later.
    // A successful write forgets the ledger's entry in writeRows, and the next line does it when
    // there was nothing to put back.
    if (u.changes() && !writeRows(crystal, magnetic, false)) return;
    if (!u.changes()) movedRows.forget(phase->id);
    if (u.kept.empty()) return;
    // The name is read from the row's labels, trimmed because fillParameterTable puts a blank on
    // each side, and gives texts such as "Mn1 x".
    const auto name = [&](int field) {
        const bool magneticRow = field >= crystalRows;
        QTableWidget* table = magneticRow ? ui->magneticParameters : ui->crystalParameters;
        const int row = magneticRow ? field - crystalRows : field;
        const auto* atom = qobject_cast<QLabel*>(table->cellWidget(row, 0));
        const auto* parameter = qobject_cast<QLabel*>(table->cellWidget(row, 2));
        return (atom ? atom->text().trimmed() : QString()) + QLatin1Char(' ') +
               (parameter ? parameter->text().trimmed() : QString());
    };
    messages::warn(this, tr("Changed elsewhere after this window moved it, and kept as it is now: %1.")
                             .arg(ownedits::listOfFields(u.kept, name)));
}

void SpaceGroupInfo_window::closeEvent(QCloseEvent* event)
{
    // Organisation, application and group have to be those used by the constructor, which reads
    // size and position back under the same two keys.
    QSettings settings(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    settings.beginGroup(QStringLiteral("Quorvex"));
    settings.setValue(QLatin1String(sizeKey), size());
    settings.setValue(QLatin1String(positionKey), pos());
    settings.endGroup();
    // The host is told before the window goes, so that it drops its record of this tool window.
    if (host) host->forgetToolWindow(this);
    event->accept();
}
