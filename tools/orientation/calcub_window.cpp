/*
 * Refines a crystal's cell and orientation matrix from measured peak positions. Peaks are typed
 * into the table or read from a centring file; the cell, wavelength and crystal system start from
 * the main window's current phase. Refining takes the table texts, derives a starting orientation
 * from the first two peaks, fits, appends a report and puts the refined cell back into its boxes.
 * The resulting matrix stays in UB until the dialog is accepted, when it goes to the parent
 * orientation window. The instrument's geometry decides how many angle columns a peak has, so the
 * table's columns must be set before its rows are filled.
 */
#include "calcub_window.h"

#include "centring_file.h"
#include "ub_refinement.h"
#include "ub_window.h"
#include "ui_calcub_window.h"

#include "app/app_host.h"
#include "model/errorpos.h"
#include "model/magmode.h"
#include "model/regularfile.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTextCursor>

#include <cmath>

namespace {

const QString kNormalBeam = QStringLiteral("normal beam");

// A value that rounds to zero at `decimals` printed as 0.00, not as -0.00 (printf keeps the sign of -1e-12).
double noNegativeZero(double v, int decimals)
{
    // At two decimals -0.004 scales to -0.4 and rounds to zero, so 0.0 is printed; -0.006 rounds
    // to -1 and is kept as it is.
    return std::round(v * std::pow(10.0, decimals)) == 0.0 ? 0.0 : v;
}

QString matrixRows(const Eigen::Matrix3d& M)
{
    QString out;
    for (int r = 0; r < 3; ++r)
        out += QString::asprintf("%10.6f %10.6f %10.6f\n", noNegativeZero(M(r, 0), 6), noNegativeZero(M(r, 1), 6),
                                 noNegativeZero(M(r, 2), 6));
    return out;
}

// The boxes a crystal system fixes (value box and check box): b, c tied to a; angles fixed or tied.
struct FixedBoxes
{
    const char* system;
    // True means that the value box is locked and its check box cleared and locked. There is no
    // flag for a, which stays free in these systems.
    bool b, c, alpha, beta, gamma;
};
// A system without an entry, such as a triclinic one, keeps all its boxes open. In trigonal_R
// alpha stays open while beta and gamma are locked.
const FixedBoxes kFixed[] = {
    {"monoclinic_a", false, false, false, true, true}, {"monoclinic_b", false, false, true, false, true},
    {"monoclinic_c", false, false, true, true, false}, {"orthorhombic", false, false, true, true, true},
    {"tetragonal", true, false, true, true, true},     {"trigonal_H", true, false, true, true, true},
    {"hexagonal", true, false, true, true, true},      {"cubic", true, true, true, true, true},
    {"trigonal_R", true, true, false, true, true},
};

} // namespace

calcUB_window::calcUB_window(QWidget* parent) : QDialog(parent), ui(new Ui::calcUB_window)
{
    ui->setupUi(this);
    setColumns();
    AppHost* host = appHostOf(parent);
    // Without a host the boxes keep the values of the form.
    if (host) {
        const MagMode* phase = host->phaseList()[size_t(host->currentPhase())];
        const std::array<double, 6> c = phase->cell();
        QDoubleSpinBox* boxes[] = {ui->a, ui->b, ui->c, ui->alpha, ui->beta, ui->gamma};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setValue(c[size_t(i)]);
        ui->lambda->setValue(host->wavelengthInUse());
        crystalSystem = phase->crystalSystem;
    }
    ui->label_alpha->setText(QString(QChar(0x03b1)) + QStringLiteral(" = "));
    ui->label_beta->setText(QString(QChar(0x03b2)) + QStringLiteral(" = "));
    ui->label_gamma->setText(QString(QChar(0x03b3)) + QStringLiteral(" = "));
    ui->label_lambda->setText(QString(QChar(0x03bb)) + QStringLiteral(" = "));
    for (const FixedBoxes& f : kFixed) {
        if (crystalSystem != QLatin1String(f.system)) continue;
        const struct
        {
            bool fixed;
            QWidget* box;
            QCheckBox* check;
        } rows[] = {{f.b, ui->b, ui->fit_b},
                    {f.c, ui->c, ui->fit_c},
                    {f.alpha, ui->alpha, ui->fit_alpha},
                    {f.beta, ui->beta, ui->fit_beta},
                    {f.gamma, ui->gamma, ui->fit_gamma}};
        for (const auto& r : rows)
            if (r.fixed) {
                r.box->setEnabled(false);
                // The check must be cleared and not only disabled: on_refine_clicked() builds its
                // flags from isChecked(), which a disabled box still answers.
                r.check->setChecked(false);
                r.check->setEnabled(false);
            }
    }
}

calcUB_window::~calcUB_window() { delete ui; }

// Looked up on each call instead of being stored, so the preferences in force at that moment
// count. Without a host the dialog's own fallback instrument serves.
const Instrument& calcUB_window::instrument() const
{
    AppHost* host = appHostOf(parentWidget());
    return host ? host->preferences().instrument : fallback;
}

// Normal beam gives six columns, the other geometries seven. on_refine_clicked() reads three
// indices plus anglesPerPeak() angles from each row, so the column count here has to agree with
// that number.
void calcUB_window::setColumns()
{
    const QString g = instrument().scattGeom;
    QStringList headers = {QStringLiteral("h"), QStringLiteral("k"), QStringLiteral("l")};
    if (g == kNormalBeam)
        headers << QStringLiteral("gamma") << QStringLiteral("omega") << QStringLiteral("nu");
    else if (g == QLatin1String("minimum tilt"))
        headers << QStringLiteral("theta") << QStringLiteral("omega") << QStringLiteral("gl") << QStringLiteral("gu");
    else
        headers << QStringLiteral("theta") << QStringLiteral("omega") << QStringLiteral("chi") << QStringLiteral("phi");
    ui->peaktable->setColumnCount(headers.size());
    ui->peaktable->setHorizontalHeaderLabels(headers);
    ui->peaktable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// Going from 2 to 5 peaks creates items for rows 2, 3 and 4 and leaves the typed rows 0 and 1
// alone. With a smaller number the surplus rows are dropped and the loop does not run.
void calcUB_window::on_numpeaks_valueChanged(int rows)
{
    const int before = ui->peaktable->rowCount();
    ui->peaktable->setRowCount(rows);
    // every cell holds an item, so a cell left empty reads as empty text
    for (int r = before; r < rows; ++r)
        for (int c = 0; c < ui->peaktable->columnCount(); ++c)
            ui->peaktable->setItem(r, c, new QTableWidgetItem);
}

void calcUB_window::on_browse_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open file"),
                                                      host ? host->openDirectory() : QString(),
                                                      QStringLiteral("Centering file (*.dat)"));
    if (!path.isEmpty()) loadFile(path);
}

// The file is read and parsed completely before the table is touched, so a file that fails either
// step leaves the typed peaks in place.
bool calcUB_window::loadFile(const QString& path)
{
    QByteArray bytes;
    QString why;
    if (!regularfile::readRegularFile(path, centringfile::kFileLimit, bytes, &why)) {
        messages::error(this, why);
        return false;
    }
    std::vector<centringfile::Peak> read;
    if (!centringfile::read(bytes, ubrefinement::anglesPerPeak(instrument()), read, &why)) {
        messages::error(this, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why));
        return false;
    }
    // clear() removes the column titles along with the items, which is why setColumns() runs again
    // below.
    ui->peaktable->clear();
    {
        // The box starts from 0 so that the later setValue() is a change even when the file has as
        // many peaks as the table had. Without a change there would be no valueChanged signal and
        // so no new rows. The signal is blocked here because the rows are removed directly.
        const QSignalBlocker quiet(ui->numpeaks);
        ui->numpeaks->setValue(0);
    }
    ui->peaktable->setRowCount(0);
    setColumns();
    // This runs on_numpeaks_valueChanged(), which creates the rows and items that the loop below
    // writes to.
    ui->numpeaks->setValue(int(read.size()));
    const int n = ubrefinement::anglesPerPeak(instrument());
    for (int r = 0; r < int(read.size()); ++r) {
        // Six significant digits go into the cell, so 123.45678 becomes 123.457, and the
        // refinement later reads that text and not the file's value.
        for (int c = 0; c < 3; ++c)
            ui->peaktable->item(r, c)->setText(QString::number(read[size_t(r)].hkl(c), 'g', 6));
        for (int k = 0; k < n; ++k)
            ui->peaktable->item(r, 3 + k)->setText(QString::number(read[size_t(r)].angles(k), 'g', 6));
    }
    return true;
}

void calcUB_window::on_refine_clicked()
{
    const Instrument& in = instrument();
    const int n = ubrefinement::anglesPerPeak(in);
    const int rows = std::min(ui->numpeaks->value(), ui->peaktable->rowCount());
    ubrefinement::Problem p;
    for (int r = 0; r < rows; ++r) {
        // Three indices and up to four angles; with three angles the last element stays 0.
        double v[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int c = 0; c < 3 + n; ++c) {
            const QTableWidgetItem* item = ui->peaktable->item(r, c);
            bool ok = false;
            v[c] = item ? item->text().toDouble(&ok) : 0.0;
            if (!ok || !std::isfinite(v[c]))
                return messages::warn(this, QStringLiteral("Peak %1: the column %2 holds no number.")
                                                .arg(r + 1)
                                                .arg(ui->peaktable->horizontalHeaderItem(c)->text()));
        }
        Hklobs peak(v[0], v[1], v[2]);
        peak.lambda = ui->lambda->value();
        peak.instrument = in; // before the angles: they are stored by its senses
        Eigen::Vector4d typed(v[3], v[4], v[5], n == 4 ? v[6] : 0.0);
        if (n == 3)
            peak.set_angles(typed(0), typed(1), typed(2));
        else
            peak.set_angles(typed(0), typed(1), typed(2), typed(3));
        p.peaks.push_back(peak);
        // peaks and observed run in parallel, one entry each per row. The angles are kept as typed
        // for the report, since the peak stores them by the instrument's senses.
        p.observed.push_back(typed);
    }
    // The starting orientation below is built from peaks 0 and 1.
    if (p.peaks.size() < 2)
        return messages::warn(this, QStringLiteral("At least two peaks are needed; %1 given.").arg(p.peaks.size()));
    Eigen::Matrix<double, 6, 1> cell;
    cell << ui->a->value(), ui->b->value(), ui->c->value(), ui->alpha->value(), ui->beta->value(), ui->gamma->value();
    p.start = ubrefinement::startVector(cell, p.peaks[0], p.peaks[1]);
    // Nine parameters, all free at first. The check boxes decide the first six, the cell in the
    // order a, b, c, alpha, beta, gamma; the last three stay free.
    p.flags = Eigen::VectorXi::Ones(9);
    QCheckBox* checks[] = {ui->fit_a, ui->fit_b, ui->fit_c, ui->fit_alpha, ui->fit_beta, ui->fit_gamma};
    for (int i = 0; i < 6; ++i)
        p.flags(i) = checks[i]->isChecked() ? 1 : 0;
    p.crystalSystem = crystalSystem;
    Eigen::Matrix3d start;
    QString why;
    // The orientation before the fit is needed for the report, and a start that gives none stops
    // here with its reason.
    if (!ubrefinement::orientation(p, p.start, start, &why)) return messages::warn(this, why);
    fitresults r;
    if (!ubrefinement::refine(p, r, &why)) return messages::warn(this, why);
    peaks = p.peaks;

    QString report = QStringLiteral("UB matrix from first two peaks:\n") + matrixRows(start) + QStringLiteral("\n\n");
    const QString g = in.scattGeom;
    report += g == kNormalBeam ? QStringLiteral("h      k      l           gamma   omega   nu     \n")
              : g == QLatin1String("minimum tilt")
                  ? QStringLiteral("h      k      l           theta   omega    gl      gu     \n")
                  : QStringLiteral("h      k      l           theta   omega   chi     phi     \n");
    const Eigen::VectorXd calc = ubrefinement::calculatedAngles(p, r.values);
    for (size_t i = 0; i < p.peaks.size(); ++i) {
        const Eigen::Vector3d& h = p.peaks[i].hkl;
        const Eigen::Vector4d& o = p.observed[i];
        // The calculated angles lie in one flat vector, n for each peak: with n = 3, angle 1 of
        // peak 2 is element 7.
        const auto c = [&](int k) { return calc(Eigen::Index(i) * n + k); };
        report += QString::asprintf("(%.2f%7.2f%7.2f)\n", noNegativeZero(h.x(), 2), noNegativeZero(h.y(), 2),
                                    noNegativeZero(h.z(), 2));
        // The angles of a peak, eight columns each.
        const auto angles = [&](const char* lead, const auto& angle) {
            QString line = QString::fromLatin1(lead);
            for (int k = 0; k < n; ++k)
                line += QString::asprintf("%8.2f", noNegativeZero(angle(k), 2));
            return line + QLatin1Char('\n');
        };
        report += angles("      obs ", [&](int k) { return o(k); });
        report += angles("      cal  ", c);
    }
    report += QStringLiteral("\n\nRefined UB matrix\n") + matrixRows(r.orientation) + QStringLiteral("\n\n");
    ErrorPos e;
    e.values = r.values;
    e.errors = r.errors;
    e.refined = r.freeFlags;
    e.caldec();
    const QStringList texts = e.makeQStrings(3);
    const char* names[] = {"a = ", "b = ", "c = ", "alpha = ", "beta = ", "gamma = "};
    report += QStringLiteral("Refined parameters:\n");
    // A parameter without a text is listed by its name alone, so a short list does not cause a
    // read past its end.
    for (int i = 0; i < 6; ++i)
        report += QLatin1String(names[i]) + (i < texts.size() ? texts[i] : QString()) +
                  (i == 5 ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    report += QString::asprintf("reduced chi square = %5.2f\n\n", r.reducedChi2);
    // A successful refinement may also leave a remark in why; it goes into the report instead of a
    // message box.
    if (!why.isEmpty()) report += why + QStringLiteral("\n\n");
    QTextCursor cursor = ui->textEdit->textCursor();
    // The cursor may stand wherever the user last clicked. Moving it to the end adds this report
    // below the earlier ones and replaces no selected text.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(report);
    ui->textEdit->setTextCursor(cursor);
    ui->textEdit->ensureCursorVisible();

    QDoubleSpinBox* boxes[] = {ui->a, ui->b, ui->c, ui->alpha, ui->beta, ui->gamma};
    for (int i = 0; i < 6; ++i)
        boxes[i]->setValue(r.values(i));
    // Set only after a successful fit, so a later attempt that fails leaves the last good matrix
    // to be handed over.
    UB = r.orientation;
}

void calcUB_window::on_buttonBox_accepted()
{
    // only a refined, finite matrix goes on
    if (!UB.isZero(0.0) && UB.allFinite())
        if (auto* orientation = qobject_cast<UB_window*>(parentWidget())) orientation->takeRefined(UB);
    // The dialog closes as accepted even when nothing was refined or the parent is not an
    // orientation window; no matrix is passed on then.
    accept();
}
