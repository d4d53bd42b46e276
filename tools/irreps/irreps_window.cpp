/*
 * Runs the dialog around a representation analysis of one phase. analyse() copies the phase's
 * atoms, builds the analysis from the copies and refills the report, both group tables and the
 * basis-vector table, so later model edits do not alter what is shown. The report goes through
 * insertParagraphs(), which writes long paragraphs as one text block per line. Selections made in
 * the basis-vector table are kept per irrep and orbit in basisVectorSelection, outlast a change of
 * tab or irrep, and are what transferIrreps() hands to the phase. The phase is remembered by id
 * and its index looked up at each use.
 */
#include "irreps_window.h"
#include "app/window_life.h"

#include "irreps_transfer.h"
#include "ui_irreps_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "widgets/messages.h"
#include "widgets/settings_store.h"
#include "model/magmode.h"
#include "model/magmode_exchange.h"
#include "tables/magneticspacegroups.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTabBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <memory>

namespace {

// Irreps are labelled with capital gamma and basis vectors with psi. The labels count from 1 while
// the indices in the code count from 0, so index 0 reads as number 1.
const QChar kGamma(0x0393);
const QChar kPsi(0x03C8);

QTableWidgetItem* centred(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Below the given count the sections share the space evenly, from that count on they take the size
// of their contents. With a limit of 13, 12 columns stretch and 13 do not; a limit of 1 << 30
// means that rows stretch at any realistic count.
void sizeSections(QTableWidget* t, int stretchColumnsBelow, int stretchRowsBelow)
{
    t->horizontalHeader()->setSectionResizeMode(t->columnCount() < stretchColumnsBelow ? QHeaderView::Stretch
                                                                                      : QHeaderView::ResizeToContents);
    t->verticalHeader()->setSectionResizeMode(t->rowCount() < stretchRowsBelow ? QHeaderView::Stretch
                                                                              : QHeaderView::ResizeToContents);
    // Stretched columns never get narrower than their header or cells: the table scrolls instead.
    const QAbstractItemView* view = t;
    int widest = 0;
    // The hint is asked for through the base class because QTableView declares sizeHintForColumn()
    // protected, while it is public in QAbstractItemView.
    for (int c = 0; c < t->columnCount(); ++c)
        widest = std::max({widest, t->horizontalHeader()->sectionSizeHint(c), view->sizeHintForColumn(c)});
    // The minimum belongs to the header as a whole, so the widest column sets it for all columns.
    // The floor of 20 pixels also covers a table without columns, where widest is still 0.
    t->horizontalHeader()->setMinimumSectionSize(std::max(widest, 20));
}

// A cell without an item counts as not selected. A table without columns has no selected rows;
// without the first test the loop would pass over nothing and report every row as selected.
bool rowFullySelected(const QTableWidget* t, int row)
{
    if (t->columnCount() == 0) return false;
    for (int c = 0; c < t->columnCount(); ++c) {
        const QTableWidgetItem* item = t->item(row, c);
        if (!item || !item->isSelected()) return false;
    }
    return true;
}

// The setting transformation's text, empty in the standard setting.
QString settingTextOf(const Symmetry_operator& t)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const double d = (t.rotation - I).squaredNorm();
    // Both sides are squares, so 1e-12 stands for a relative difference of 1e-6 between the
    // matrices. The translation is compared exactly: any shift other than zero, however small,
    // gets its text.
    const double scale = std::min(t.rotation.squaredNorm(), I.squaredNorm());
    if (d <= 1e-12 * scale && t.translation == Eigen::Vector3d::Zero()) return QString();
    return MagneticSpaceGroups::conversionOperatorToString(t);
}

// A visible tab bar lays out every tab again at each insertion and removal: thousands of orbit tabs
// are added and removed with it hidden.
class TabBarAside
{
public:
    // isHidden() tells whether the bar was hidden explicitly. isVisible() would also be false
    // while the window itself is not shown yet, as during the constructor's first fill, and the
    // bar would then stay hidden for good.
    explicit TabBarAside(QTabWidget* tabs) : bar(tabs->tabBar()), wasShown(!bar->isHidden()) { bar->hide(); }
    ~TabBarAside()
    {
        if (wasShown) bar->show();
    }
    // A copy would show the bar as soon as it went out of scope, in the middle of the insertions.
    TabBarAside(const TabBarAside&) = delete;
    TabBarAside& operator=(const TabBarAside&) = delete;

private:
    QTabBar* bar;
    bool wasShown;
};

// A paragraph of the report as lines, each a run of plain, bold, italic or subscript pieces.
struct Piece
{
    QString text;
    bool bold = false, italic = false, sub = false;
};
using Line = std::vector<Piece>;
using Paragraph = std::vector<Line>;

// The paragraphs of `html` when it is nothing but <p> paragraphs of text, <b>, <i>, <sub> and <br>, its text
// free of entities, line breaks and the blanks the rich-text reader would fold; false otherwise.
bool paragraphsOf(const QString& html, std::vector<Paragraph>& out)
{
    // The result is built locally and moved to `out` only at the end, so `out` is unchanged on
    // false. "<p>a<b>b</b><br>c</p>" gives one paragraph of two lines: a plain "a" with a bold
    // "b", then a plain "c".
    std::vector<Paragraph> paragraphs;
    const QStringView all(html);
    int at = 0, bold = 0, italic = 0, sub = 0;
    bool inside = false;
    while (at < all.size()) {
        if (all[at] != QLatin1Char('<')) {
            if (!inside) return false;
            int end = at;
            while (end < all.size() && all[end] != QLatin1Char('<')) ++end;
            const QStringView text = all.mid(at, end - at);
            if (text.contains(QLatin1Char('&')) || text.contains(QLatin1Char('>')) || text.contains(QLatin1String("  ")))
                return false;
            // isSpace() is true for tabs, line feeds and the no-break space as well, so a text
            // with any of these is left to the HTML reader.
            for (const QChar c : text)
                if (c.isSpace() && c != QLatin1Char(' ')) return false;
            Line& line = paragraphs.back().back();
            // The HTML reader drops a blank at the start of a line; keeping it here would give a
            // different text.
            if (text.startsWith(QLatin1Char(' ')) && line.empty()) return false;
            line.push_back({text.toString(), bold > 0, italic > 0, sub > 0});
            at = end;
            continue;
        }
        const int close = int(all.indexOf(QLatin1Char('>'), at));
        if (close < 0) return false;
        const QStringView tag = all.mid(at + 1, close - at - 1);
        at = close + 1;
        if (tag == QLatin1String("p")) {
            if (inside) return false;
            inside = true;
            // A paragraph starts with one empty line, so that back().back() above has a line to
            // append to.
            paragraphs.emplace_back(1);
        } else if (tag == QLatin1String("/p")) {
            if (!inside || bold || italic || sub) return false;
            inside = false;
        } else if (!inside) {
            return false;
        } else if (tag == QLatin1String("br")) {
            // A look may not run across a line break, because htmlOf() and the insertion treat
            // each line by itself and would lose the state carried over.
            if (bold || italic || sub) return false;
            paragraphs.back().emplace_back();
        } else if (tag == QLatin1String("b") || tag == QLatin1String("i") || tag == QLatin1String("sub")) {
            // Depths are counted instead of flags set, so in "<b><b>x</b>y</b>" the y is still
            // bold. The order in which different tags close is not checked.
            ++(tag == QLatin1String("b") ? bold : tag == QLatin1String("i") ? italic : sub);
        } else if (tag == QLatin1String("/b") || tag == QLatin1String("/i") || tag == QLatin1String("/sub")) {
            int& depth = tag == QLatin1String("/b") ? bold : tag == QLatin1String("/i") ? italic : sub;
            if (--depth < 0) return false;
        } else {
            return false;
        }
    }
    if (inside || paragraphs.empty()) return false;
    out = std::move(paragraphs);
    return true;
}

// The text needs no escaping, as paragraphsOf() accepts none with an entity or an angle bracket.
// Tags close in the reverse of the order they open.
QString htmlOf(const Line& line)
{
    QString h;
    for (const Piece& p : line)
        h += QString(p.bold ? "<b>" : "") + (p.italic ? "<i>" : "") + (p.sub ? "<sub>" : "") + p.text +
             (p.sub ? "</sub>" : "") + (p.italic ? "</i>" : "") + (p.bold ? "</b>" : "");
    return h;
}

// How much further apart two lines of one block stand than two blocks of a line each (negative: nearer),
// as the document lays them out.
double lineGap(const QTextDocument& like, QTextBlockFormat format, const QTextCharFormat& text)
{
    // The margins are taken out first, so that the result holds only what a block boundary itself
    // adds or takes away in comparison with a line break.
    format.setTopMargin(0);
    format.setBottomMargin(0);
    // Distance from the first "x" to the second in a scratch document, with the second either
    // behind a line separator in the same block or in a block of its own.
    const auto pitch = [&](bool oneBlock) {
        QTextDocument probe;
        probe.setDefaultFont(like.defaultFont());
        probe.setDocumentMargin(like.documentMargin());
        // Wide enough that nothing wraps, which would add lines to the count.
        probe.setTextWidth(1e6);
        QTextCursor c(&probe);
        c.setBlockFormat(format);
        c.setBlockCharFormat(text);
        c.insertText(QStringLiteral("x"), text);
        if (oneBlock)
            c.insertText(QString(QChar(QChar::LineSeparator)), text);
        else
            c.insertBlock(format, text);
        c.insertText(QStringLiteral("x"), text);
        QAbstractTextDocumentLayout* layout = probe.documentLayout();
        // Asking for the size makes the layout finish; the positions read below are valid only
        // after that.
        layout->documentSize();
        const QTextBlock first = probe.begin(), last = probe.lastBlock();
        // With one block this is its second line, with two blocks the only line of the second one.
        // Adding the block's position to the line's makes both cases comparable.
        const QTextLine second = last.layout()->lineAt(last.layout()->lineCount() - 1);
        return last.layout()->position().y() + second.y() - first.layout()->position().y() -
               first.layout()->lineAt(0).y();
    };
    // If two lines stand 18 apart within a block and 16 apart as blocks, the result is 2, and a
    // margin of 2 between the blocks restores the spacing.
    return pitch(true) - pitch(false);
}

// A long paragraph of <br> lines is one block to the text edit, read through the HTML reader and laid out
// whole at every width (seconds for a report of thousands of orbits). Here each further line is a block
// of its own, the lines spaced as in one block, written straight into the document: the text edit lays
// out only the lines in view and the rest as it goes. The paragraphs themselves, each with its first
// line, come from the HTML reader as before, so their formats and the way they join the text before
// them are its own.
bool insertParagraphs(QTextCursor& cursor, const QString& html)
{
    // False means that nothing was inserted and the caller has to insert the HTML itself. True
    // means that the text is in the document, also when the check further down fell back to the
    // plain HTML reader.
    std::vector<Paragraph> paragraphs;
    if (!paragraphsOf(html, paragraphs)) return false;
    for (const Paragraph& p : paragraphs)
        if (p.front().empty()) return false; // an empty first line is no block of its own to the reader
    QString firstLines;
    for (const Paragraph& p : paragraphs)
        firstLines += "<p>" + htmlOf(p.front()) + "</p>";
    // Remembered so that the fallback can select and remove exactly what the next call inserts.
    const int start = cursor.position();
    cursor.insertHtml(firstLines);
    // The paragraphs' blocks, the last one the cursor's.
    std::vector<QTextBlock> blocks(paragraphs.size());
    // The cursor stands in the last paragraph's block after the insertion, so the blocks are
    // collected from the last to the first. If the reader made fewer blocks than paragraphs, the
    // remaining entries are invalid and the check below catches them.
    QTextBlock b = cursor.block();
    for (std::size_t i = paragraphs.size(); i-- > 0; b = b.previous())
        blocks[i] = b;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // endsWith() and not equality, because the first paragraph may have joined text that
        // already stood in the cursor's block.
        QString first;
        for (const Piece& piece : paragraphs[i].front()) first += piece.text;
        if (!blocks[i].isValid() || !blocks[i].text().endsWith(first)) {
            // Not what the reader was expected to make of it: the paragraphs as it reads them whole.
            cursor.setPosition(start, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.insertHtml(html);
            return true;
        }
    }
    // The formats the HTML reader gives text of each look.
    QTextCharFormat formats[8];
    {
        QString probe = "<p>";
        // The bits of f are bold (1), italic (2) and subscript (4), so f = 5 is a bold subscript.
        // The same bits form `look` further down, and the two must stay in step.
        for (int f = 0; f < 8; ++f)
            probe += htmlOf({{QStringLiteral("x"), (f & 1) != 0, (f & 2) != 0, (f & 4) != 0}});
        QTextDocument read;
        QTextCursor(&read).insertHtml(probe + "</p>");
        for (int f = 0; f < 8; ++f) {
            QTextCursor at(&read);
            // charFormat() describes the character before the cursor, so the f-th "x" is read at
            // position f + 1.
            at.setPosition(f + 1);
            formats[f] = at.charFormat();
        }
    }
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& lines = paragraphs[i];
        // A paragraph of one line is already complete as the HTML reader inserted it.
        if (lines.size() < 2) continue;
        QTextCursor c(blocks[i]);
        c.movePosition(QTextCursor::EndOfBlock);
        // The paragraph's margins above its first line and below its last; between its lines margins that
        // (collapsing, the larger of two meeting margins taken) make up for what blocks add to a line.
        const QTextBlockFormat paragraph = blocks[i].blockFormat();
        const double gap = lineGap(*cursor.document(), paragraph, formats[0]);
        QTextBlockFormat firstLine = paragraph, middle = paragraph, lastLine = paragraph;
        firstLine.setBottomMargin(gap);
        middle.setTopMargin(gap);
        middle.setBottomMargin(gap);
        lastLine.setTopMargin(gap);
        // The first line's format has to be set before insertBlock(), which moves the cursor on
        // into the second line's block.
        c.setBlockFormat(firstLine);
        c.insertBlock(middle, formats[0]);
        // Plain text in runs, its line ends making the blocks (of the cursor's block format): one insertion
        // for many lines.
        QString run;
        for (std::size_t l = 1; l < lines.size(); ++l) {
            if (l > 1) run += QLatin1Char('\n');
            for (const Piece& piece : lines[l]) {
                const int look = (piece.bold ? 1 : 0) | (piece.italic ? 2 : 0) | (piece.sub ? 4 : 0);
                if (look == 0) {
                    run += piece.text;
                    continue;
                }
                // The plain text gathered so far goes in before the styled piece, or the order
                // would be lost. It may end in a line end, which opens the block the styled piece
                // belongs to.
                if (!run.isEmpty()) c.insertText(run, formats[0]);
                run.clear();
                c.insertText(piece.text, formats[look]);
            }
        }
        if (!run.isEmpty()) c.insertText(run, formats[0]);
        // The cursor is now in the last line's block, which was created with the middle format. In
        // a paragraph of two lines this is the block opened by insertBlock() above.
        c.setBlockFormat(lastLine);
    }
    // Moves to the end of the whole document, not of the inserted text, so this function suits a
    // cursor that writes at the document's end, as writeReport() does.
    cursor.movePosition(QTextCursor::End);
    return true;
}

} // namespace

Irreps_window::Irreps_window(QWidget* parent) : QDialog(parent), ui(new Ui::Irreps_window)
{
    ui->setupUi(this);
    // The page and its table are created once and belong to the window. The tab widget only
    // borrows the page, which lets clearBasisVectorTabs() take it out and buildBasisVectorTabs()
    // put it back.
    bvPage = new QWidget(this);
    bvPage->hide();
    auto* pageLayout = new QVBoxLayout(bvPage);
    pageLayout->setSpacing(10);
    bvTable = new QTableWidget(bvPage);
    pageLayout->addWidget(bvTable);
    bvTable->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bvTable->verticalHeader(), &QWidget::customContextMenuRequested, this,
            &Irreps_window::on_BVcustomVHeaderContextMenuRequested);
    connect(bvTable->verticalHeader(), &QHeaderView::sectionClicked, this, &Irreps_window::on_BVsectionClicked);
    connect(ui->bvTabWidget, &QTabWidget::currentChanged, this, &Irreps_window::showBasisVectorOrbit);
    // Has to exist before analyse() is called below, which ends by reporting to it.
    notice = new SnapshotNotice(this);
    AppHost* host = appHostOf(parent);
    if (host && !host->phaseList().empty()) {
        const PhaseView phases = host->phaseList();
        // The index is clamped, so a current phase of -1 picks the first one. The id is kept
        // instead of the index because indices shift when phases are added or removed.
        phaseId = phases[std::size_t(std::clamp(host->currentPhase(), 0, int(phases.size()) - 1))]->id;
        windowlife::follow(this, host->modelNotifier(), &Irreps_window::followModel);
        // The index is looked up at each change, so the notice follows the phase when its place in
        // the list moves.
        notice->watch(host->modelNotifier(),
                      [this](const ModelChange& c) { return c.touchesPhase(phaseIndex()); });
    }
    connect(notice, &SnapshotNotice::reloadRequested, this, &Irreps_window::analyse);
    analyse();
    restoreStoredGeometry();
}

// Place of the analysed phase in the host's list at this moment. A negative result, also given
// without a host, means there is no phase to work on, so callers test for it before indexing.
int Irreps_window::phaseIndex() const
{
    AppHost* host = appHostOf(parentWidget());
    return host ? phaseIndexOfId(host->phaseList(), phaseId) : -1;
}

void Irreps_window::followModel(const ModelChange& change)
{
    // The analysis of a deleted phase is of nothing any more.
    if (change.has(ModelChange::PhaseList) && phaseIndex() < 0) close();
}

void Irreps_window::analyse()
{
    QString settingText;
    // The analysis holds pointers to these copies, so both are dropped together, with nothing
    // reading the old analysis in between. Without a host or phase the empty analysis stays and
    // the tables come out empty.
    atomCopies.clear();
    irreps = Irreps();
    abbreviations = irrepscalc::Abbreviations();
    // The remembered rows belong to the previous analysis. With the list empty, the next transfer
    // counts as a first one and removes the contained sites instead.
    insertedSites.clear();
    if (AppHost* host = appHostOf(parentWidget()); host && phaseIndex() >= 0) {
        const MagMode& p = *host->phaseList()[std::size_t(phaseIndex())];
        std::vector<AtomInfo*> sites, cell;
        for (const AtomInfo* a : p.sites) {
            if (!a) continue; // a site row still without its record is no site yet
            atomCopies.push_back(std::make_unique<AtomInfo>(*a));
            sites.push_back(atomCopies.back().get());
        }
        for (const AtomInfo* a : p.cellAtoms) {
            atomCopies.push_back(std::make_unique<AtomInfo>(*a));
            cell.push_back(atomCopies.back().get());
        }
        irreps = Irreps(p.spaceGroup, p.centringLetter, p.operators, p.propagationVector, sites, cell,
                        p.magneticSites, Eigen::Vector3d(p.a, p.b, p.c));
        settingText = settingTextOf(p.sgTransformation);
    }
    ui->output->clear();
    writeReport(settingText);
    fillMultiplicationTable();
    fillIrrepsTable();
    {
        // Filling the box changes its current index, which would refill the basis-vector table
        // while the tabs and the selection still belong to the old analysis.
        const QSignalBlocker block(ui->selectedIrrep);
        ui->selectedIrrep->clear();
        for (std::size_t r = 0; r < irreps.irrepMatrices.size(); ++r)
            ui->selectedIrrep->addItem(QString(kGamma) + QString::number(r + 1));
    }
    clearBasisVectorTabs();
    // Must come before the tabs are built, since showing the first orbit already reads the
    // selection to mark its rows.
    basisVectorSelection = irreps.basisVectorFlags;
    buildBasisVectorTabs();
    notice->reloaded();
}

Irreps_window::~Irreps_window() { ui.reset(); }

void Irreps_window::restoreStoredGeometry()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    resize(s.value(QStringLiteral("irrepsWindowSize"), QSize(600, 600)).toSize());
    move(s.value(QStringLiteral("irrepsWindowPosition"), QPoint(200, 200)).toPoint());
}

// Escape reaches a dialog as reject(), which by default only hides it. Going through close() runs
// closeEvent(), so the geometry is stored and the host told.
void Irreps_window::reject() { close(); }

void Irreps_window::closeEvent(QCloseEvent* event)
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("irrepsWindowSize"), size());
    s.setValue(QStringLiteral("irrepsWindowPosition"), pos());
    s.endGroup();
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    // QDialog's own handler is not called: it would call reject(), which leads back to close().
    event->accept();
}

// ---- the "Symmetry" tab

void Irreps_window::writeReport(const QString& settingText)
{
    const QFontMetrics metrics(QApplication::font());
    // The lambda refers to `metrics`, so it must not outlive this function; symmetryReport() is
    // called only within it.
    const auto width = [&metrics](const QString& s) { return metrics.horizontalAdvance(s); };
    QTextDocument* document = ui->output->document();
    // One change for the layout to take up, and no undo steps for a text nobody typed.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor = ui->output->textCursor();
    cursor.beginEditBlock();
    for (const irrepscalc::ReportPiece& piece : irrepscalc::symmetryReport(irreps, settingText, width)) {
        if (!piece.html)
            cursor.insertText(piece.text);
        else if (!insertParagraphs(cursor, piece.text))
            cursor.insertHtml(piece.text);
    }
    if (!irreps.analysisErrors.isEmpty())
        cursor.insertHtml("<p><b>The analysis is incomplete:</b><br>" + irrepscalc::errorNote(irreps) + "</p>");
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    // Setting a cursor at the start leaves the view at the top of the report and not at the last
    // line written.
    cursor.movePosition(QTextCursor::Start);
    ui->output->setTextCursor(cursor);
}

// ---- the group tables

void Irreps_window::fillMultiplicationTable()
{
    QTableWidget* t = ui->multTable;
    const int n = int(irreps.littleGroup.size());
    t->setRowCount(n);
    t->setColumnCount(n);
    QStringList labels;
    for (const Symmetry_operator& g : irreps.littleGroup)
        labels << g.symbol;
    t->setHorizontalHeaderLabels(labels);
    t->setVerticalHeaderLabels(labels);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            t->setItem(r, c, centred(irrepscalc::productSymbol(irreps, r, c)));
    for (int g = 0; g < n; ++g) {
        const QString tip = irrepscalc::operationDescription(irreps.littleGroup[std::size_t(g)]);
        t->horizontalHeaderItem(g)->setToolTip(tip);
        t->verticalHeaderItem(g)->setToolTip(tip);
    }
    // Shows the default note. With nothing selected the arguments are not used, so -1 is allowed
    // here.
    on_cellClicked(-1, -1);
    sizeSections(t, 13, 1 << 30);
    // This runs again at each analysis. Without UniqueConnection every reload would add one more
    // call per click.
    connect(t, &QTableWidget::cellClicked, this, &Irreps_window::on_cellClicked, Qt::UniqueConnection);
    connect(t, &QTableWidget::currentCellChanged, this, &Irreps_window::on_currentCellChanged,
            Qt::UniqueConnection);
}

void Irreps_window::on_cellClicked(int row, int column)
{
    QString note = ui->multTable->selectedItems().isEmpty() ? irrepscalc::defaultProductNote(irreps)
                                                            : irrepscalc::productNote(irreps, row, column);
    if (!irreps.analysisErrors.isEmpty()) note += "<br>" + irrepscalc::errorNote(irreps);
    ui->legend_mt->setText(note);
    // One line where it fits; a long note wraps at a width that still reads as a sentence.
    QTextDocument doc;
    doc.setDefaultFont(ui->legend_mt->font());
    doc.setHtml(note);
    // An ideal width of 320 pixels gives a minimum of 324, one of 700 is cut to 500 and the note
    // wraps.
    ui->legend_mt->setMinimumWidth(std::min(int(doc.idealWidth()) + 4, 500));
}

// Covers moves by keyboard, for which cellClicked is not sent.
void Irreps_window::on_currentCellChanged(int row, int column, int, int) { on_cellClicked(row, column); }

void Irreps_window::fillIrrepsTable()
{
    QTableWidget* t = ui->irrepsTable;
    const int n = int(irreps.littleGroup.size());
    const int count = int(irreps.irrepMatrices.size());
    t->setRowCount(count);
    t->setColumnCount(n);
    QStringList rows, columns;
    for (int r = 0; r < count; ++r)
        rows << QString(kGamma) + QString::number(r + 1);
    for (const Symmetry_operator& g : irreps.littleGroup)
        columns << g.symbol;
    t->setVerticalHeaderLabels(rows);
    t->setHorizontalHeaderLabels(columns);
    for (int r = 0; r < count; ++r) {
        const auto& matrices = irreps.irrepMatrices[std::size_t(r)];
        for (int c = 0; c < n && std::size_t(c) < matrices.size(); ++c) {
            const Eigen::MatrixXcd& m = matrices[std::size_t(c)];
            // Walks the matrix by rows, so names are given in reading order: in a 2 by 2 matrix i
            // = 1 is element (0, 1) and i = 2 is element (1, 0).
            for (Eigen::Index i = 0; i < m.size(); ++i)
                irrepscalc::registerAbbreviation(abbreviations, m(i / m.cols(), i % m.cols()));
            t->setItem(r, c, centred(irrepscalc::matrixText(m)));
        }
    }
    // A second pass, so that all cells are rewritten with the same finished set of names. Cells
    // stay without an item where an irrep has fewer matrices than the group has elements, hence
    // the test.
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < n; ++c)
            if (QTableWidgetItem* item = t->item(r, c)) item->setText(irrepscalc::abbreviated(item->text(), abbreviations));
    QString left, right;
    const QStringList lines = irrepscalc::legendLines(abbreviations);
    for (int i = 0; i < lines.size(); ++i)
        (i % 2 == 0 ? left : right) += lines[i];
    if (!irreps.analysisErrors.isEmpty()) left += irreps.analysisErrors.join("\n");
    ui->legend_irreps_left->setText(left.trimmed());
    ui->legend_irreps_right->setText(right.trimmed());
    sizeSections(t, 13, 1 << 30);
    for (int g = 0; g < n; ++g)
        t->horizontalHeaderItem(g)->setToolTip(irrepscalc::operationDescription(irreps.littleGroup[std::size_t(g)]));
    t->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(t->verticalHeader(), &QWidget::customContextMenuRequested, this,
            &Irreps_window::on_customVHeaderContextMenuRequested, Qt::UniqueConnection);
}

// ---- the basis-vector tables

// One page for all orbits: the tab widget holds it under the first orbit's tab, its bar a tab for each
// further orbit, and the page shows the orbit of the tab chosen. A page per orbit costs Qt a walk over
// all pages at each one added, shown and removed.
void Irreps_window::buildBasisVectorTabs()
{
    QTabWidget* tabs = ui->bvTabWidget;
    {
        // Signals are blocked while tabs are added, so the table is not filled on the way; the
        // call at the end fills it once.
        const QSignalBlocker block(tabs);
        const TabBarAside aside(tabs);
        for (std::size_t i = 0; i < irreps.orbitOperators.size(); ++i) {
            const int n = int(irreps.orbitOperators[i].size());
            for (int j = 0; j < n; ++j) {
                const QString name = irrepscalc::siteTabName(int(i), j, n);
                // Only the first tab carries the page. The tab index runs through the orbits of
                // all sites: with 2 orbits for the first site and 3 for the second, index 3 is the
                // second site's second orbit. The same index is used for irreps.orbits and the
                // basis vectors.
                if (tabs->count() == 0)
                    tabs->addTab(bvPage, name);
                else
                    tabs->tabBar()->addTab(name);
            }
        }
        tabs->setCurrentIndex(tabs->count() > 0 ? 0 : -1);
    }
    showBasisVectorOrbit(tabs->currentIndex());
}

void Irreps_window::clearBasisVectorTabs()
{
    QTabWidget* tabs = ui->bvTabWidget;
    const QSignalBlocker block(tabs);
    const TabBarAside aside(tabs);
    // Tabs without a page are removed from the bar directly, from the last down so that the
    // remaining indices stay valid.
    for (int i = tabs->count() - 1; i > 0; --i)
        tabs->tabBar()->removeTab(i);
    if (tabs->count() > 0) tabs->removeTab(0); // the page stays the window's
}

void Irreps_window::showBasisVectorOrbit(int orbit)
{
    if (orbit >= 0) fillBasisVectorTable(orbit, ui->selectedIrrep->currentIndex());
}

int Irreps_window::shownOrbit() const { return ui->bvTabWidget->currentIndex(); }

void Irreps_window::fillBasisVectorTable(int orbit, int irrep)
{
    QTableWidget* t = bvTable;
    t->clear();
    // Fails for an irrep of -1, which the empty box gives. The columns may still be labelled with
    // the orbit's atoms then, but there are no rows.
    const bool known = irrep >= 0 && std::size_t(irrep) < irreps.basisVectors.size() &&
                       std::size_t(orbit) < irreps.basisVectors[std::size_t(irrep)].size() &&
                       std::size_t(orbit) < irreps.orbits.size();
    const int rows = known ? irrepscalc::basisVectorRows(irreps, irrep, orbit) : 0;
    const int columns = std::size_t(orbit) < irreps.orbits.size() ? int(irreps.orbits[std::size_t(orbit)].size()) : 0;
    t->setRowCount(rows);
    t->setColumnCount(columns);
    QStringList columnLabels, rowLabels;
    for (int a = 0; a < columns; ++a)
        columnLabels << irrepscalc::positionLabel(irreps.orbits[std::size_t(orbit)][std::size_t(a)].position);
    for (int v = 0; v < rows; ++v)
        rowLabels << QString(kPsi) + QString::number(v + 1);
    t->setHorizontalHeaderLabels(columnLabels);
    t->setVerticalHeaderLabels(rowLabels);
    const irrepscalc::DisplayMode mode = irrepscalc::displayModeOf(ui->displayMode->currentText());
    if (known) {
        const auto& atoms = irreps.basisVectors[std::size_t(irrep)][std::size_t(orbit)];
        for (int v = 0; v < rows; ++v) {
            // Taken once per vector over all atoms of the orbit, so the cells of a row share one
            // reference value. The data are stored by atom first and vector second, the table has
            // vectors as rows.
            const double smallest = irrepscalc::smallestComponent(atoms, std::size_t(v));
            for (int a = 0; a < columns && std::size_t(a) < atoms.size(); ++a)
                if (std::size_t(v) < atoms[std::size_t(a)].size())
                    t->setItem(v, a, centred(irrepscalc::basisVectorText(atoms[std::size_t(a)][std::size_t(v)], mode,
                                                                          smallest, abbreviations)));
        }
    }
    const bool legends = mode == irrepscalc::DisplayMode::Abbreviated;
    ui->legend_irreps_left_2->setText(legends ? ui->legend_irreps_left->text() : QString());
    ui->legend_irreps_right_2->setText(legends ? ui->legend_irreps_right->text() : QString());
    sizeSections(t, 9, 7);
    if (!known || std::size_t(irrep) >= basisVectorSelection.size() ||
        std::size_t(orbit) >= basisVectorSelection[std::size_t(irrep)].size() ||
        basisVectorSelection[std::size_t(irrep)][std::size_t(orbit)].empty())
        return;
    // The first atom's flags stand for the whole orbit; on_BVsectionClicked() writes the same
    // value to each atom.
    const std::vector<bool>& flags = basisVectorSelection[std::size_t(irrep)][std::size_t(orbit)][0];
    // clear() dropped the selection with the items, so it is restored from the flags. This does
    // not send sectionClicked, so the flags are not written back.
    for (int v = 0; v < rows && std::size_t(v) < flags.size(); ++v)
        for (int a = 0; a < columns; ++a)
            if (QTableWidgetItem* item = t->item(v, a)) item->setSelected(flags[std::size_t(v)]);
}

void Irreps_window::on_selectedIrrep_currentIndexChanged(int irrep)
{
    if (shownOrbit() >= 0) fillBasisVectorTable(shownOrbit(), irrep);
}

void Irreps_window::on_displayMode_currentIndexChanged(const QString&)
{
    on_selectedIrrep_currentIndexChanged(ui->selectedIrrep->currentIndex());
}

void Irreps_window::on_BVsectionClicked(int)
{
    const int t = shownOrbit();
    const int r = ui->selectedIrrep->currentIndex();
    if (t < 0 || r < 0 || std::size_t(r) >= basisVectorSelection.size() ||
        std::size_t(t) >= basisVectorSelection[std::size_t(r)].size())
        return;
    QTableWidget* table = bvTable;
    // All rows are read again, not only the clicked one, because a plain click also deselects the
    // others. The header selects its row on the press, so the selection is already up to date when
    // the click is reported.
    for (auto& atom : basisVectorSelection[std::size_t(r)][std::size_t(t)])
        for (int v = 0; v < table->rowCount() && std::size_t(v) < atom.size(); ++v)
            atom[std::size_t(v)] = rowFullySelected(table, v);
}

void Irreps_window::on_BVcustomVHeaderContextMenuRequested(const QPoint& position)
{
    auto* header = qobject_cast<QHeaderView*>(sender());
    if (!header) return;
    const int row = header->logicalIndexAt(position.y());
    if (row < 0) return; // below the last row
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* action = new QAction(tr("Multiply by i"), menu);
    // popup() returns at once, so the row and the orbit travel with the action until it is
    // triggered. The irrep is read from the box at that time.
    action->setData(row);
    action->setProperty("orbit", shownOrbit());
    connect(action, &QAction::triggered, this, &Irreps_window::multBVbyImag);
    menu->addAction(action);
    menu->popup(header->mapToGlobal(position));
}

void Irreps_window::multBVbyImag(bool)
{
    auto* action = qobject_cast<QAction*>(sender());
    const int t = action ? action->property("orbit").toInt() : -1;
    const int r = ui->selectedIrrep->currentIndex();
    const int v = action ? action->data().toInt() : -1;
    if (t < 0 || r < 0 || v < 0 || std::size_t(r) >= irreps.basisVectors.size() ||
        std::size_t(t) >= irreps.basisVectors[std::size_t(r)].size())
        return;
    const std::complex<double> i(0, 1);
    auto& atoms = irreps.basisVectors[std::size_t(r)][std::size_t(t)];
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        if (std::size_t(v) >= atoms[a].size()) continue;
        // A vector (1, 0, -i) becomes (i, 0, 1) on every atom of the orbit, and four applications
        // restore it. The phases get the same factor so that both stay consistent. The change is
        // made in the window's analysis, so a later transfer carries it along.
        atoms[a][std::size_t(v)] *= i;
        if (std::size_t(r) < irreps.basisVectorPhases.size() &&
            std::size_t(t) < irreps.basisVectorPhases[std::size_t(r)].size() &&
            a < irreps.basisVectorPhases[std::size_t(r)][std::size_t(t)].size() &&
            std::size_t(v) < irreps.basisVectorPhases[std::size_t(r)][std::size_t(t)][a].size())
            irreps.basisVectorPhases[std::size_t(r)][std::size_t(t)][a][std::size_t(v)] *= i;
    }
    on_selectedIrrep_currentIndexChanged(r);
}

// ---- the transfer

void Irreps_window::on_customVHeaderContextMenuRequested(const QPoint& position)
{
    auto* header = qobject_cast<QHeaderView*>(sender());
    if (!header) return;
    QTableWidget* t = ui->irrepsTable;
    const int row = header->logicalIndexAt(header->orientation() == Qt::Vertical ? position.y() : position.x());
    if (row < 0) return; // below the last row
    // Adds the clicked row to the selection without clearing the others, so a second irrep can be
    // joined to one already selected.
    for (int c = 0; c < t->columnCount(); ++c)
        if (QTableWidgetItem* item = t->item(row, c)) item->setSelected(true);
    irreps.selectedIrreps.clear();
    QList<int> chosen;
    for (int r = 0; r < t->rowCount(); ++r) {
        const bool full = rowFullySelected(t, r);
        // Each row gets an entry, also the unselected ones. Only a row selected across all
        // elements counts as a chosen irrep.
        irreps.selectedIrreps.insert(r, full);
        if (full) chosen << r;
    }
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString text = irrepscalc::transferMenuText(chosen);
    auto* action = new QAction(text, menu);
    // With too many irreps the entry shows only the message and is left unconnected, so choosing
    // it does nothing.
    if (text != QLatin1String(irrepscalc::kTooManyIrreps))
        connect(action, &QAction::triggered, this, &Irreps_window::transferIrreps);
    menu->addAction(action);
    menu->popup(header->mapToGlobal(position));
}

void Irreps_window::transferIrreps(bool)
{
    AppHost* host = appHostOf(parentWidget());
    // The analysis goes to the phase it was made of, wherever it stands now.
    const int own = phaseIndex();
    if (!host || own < 0) return;
    irrepstransfer::Result r;
    bool done = false;
    {
        // The guard lives just for the inner block, so it spans the model change and is gone
        // before a message box opens.
        const SnapshotNotice::OwnEdit mine(notice);
        done = host->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString* why) {
            // On a copy: a transfer whose cells run out of memory leaves the phase as it was.
            const std::unique_ptr<MagMode> trial = phaseexchange::copyWithoutCells(*phases[std::size_t(own)]);
            r = irrepstransfer::transfer(*trial, irreps, basisVectorSelection, insertedSites);
            if (!r.ok) {
                *why = r.message;
                return false;
            }
            // Reached only after a successful transfer; until then all work is on the copy, and a
            // return of false leaves the phase untouched.
            phaseexchange::swapDescription(*phases[std::size_t(own)], *trial);
            changed.push_back(own);
            return true;
        });
    }
    // Here the transfer itself refused, or never ran, in which case r is still at its defaults and
    // there is no message to show. A transfer that succeeded while changeModel() failed is caught
    // by the test of `done`.
    if (!r.ok) {
        if (!r.message.isEmpty()) messages::warn(this, r.message);
        return;
    }
    if (!done) return;
    if (!r.note.isEmpty()) messages::warn(this, r.note);
    Irreps::Nested4<bool> chosen = basisVectorSelection;
    // transfer() completes its own copy of the selection, so the same step is repeated here: an
    // orbit with nothing selected gets all its vectors. The result needs no check, since the
    // transfer has just passed with the same input. The user's own selection stays as it was.
    irrepstransfer::chosenBasisVectors(irreps, chosen, nullptr);
    irreps.basisVectorFlags = chosen;
    // Needed by the next transfer to undo this one. If the site in row 0 was split into three
    // orbits, rows 1 and 2 are stored, and the next transfer removes row 1 twice, as the first
    // removal moves row 2 up.
    insertedSites = r.inserted;
    emit phaseSitesChanged(own);
    host->disableFitBVcoefficients();
}
