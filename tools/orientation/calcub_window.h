#pragma once

#include "model/hklobs.h"

#include <Eigen/Dense>
#include <QDialog>

#include <vector>

namespace Ui {
class calcUB_window;
}

// "Calculate UB matrix": centred reflections typed into the peak table or loaded from a centring file
// (centring_file.h) refine the orientation matrix and the cell (ub_refinement.h); the report accumulates
// in the text box. OK hands the refined matrix to the orientation window that opened the dialog; the
// model changes only through that window's OK.
class calcUB_window : public QDialog
{
    Q_OBJECT
public:
    explicit calcUB_window(QWidget* parent);
    ~calcUB_window() override;

    // Fills the table from a centring file; false (reason shown) when it cannot be read, the table as it was.
    bool loadFile(const QString& path);
    const Eigen::Matrix3d& refinedUB() const { return UB; }

    Ui::calcUB_window* ui; // the form, owned; public for the tests that drive it

public slots:
    void on_browse_clicked();
    void on_numpeaks_valueChanged(int rows);
    void on_refine_clicked();
    void on_buttonBox_accepted();

private:
    void setColumns();
    const Instrument& instrument() const;

    std::vector<Hklobs> peaks;
    QString crystalSystem;
    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    Instrument fallback;
};
