#pragma once

#include "tools/maps/reflist_calc.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class ReflistHost;
class Reflistresult;

namespace Ui {
class Reflist;
}

// The reflection-list generator: index, Q, sin(theta)/lambda, alpha and angle ranges, intensity,
// polarisation and flipping-ratio ranges, preset from the shown phase, the wavelength and the instrument
// when it opens; the index and sin(theta)/lambda ranges follow the model afterwards. "Create hkl list" lists the reflections of the model as it is then (reflist_calc.h) in a
// new result window, with progress and Cancel; that window's Reload lists the model again with the same
// limits and phase. It changes nothing in the model.
class Reflist : public QDialog
{
    Q_OBJECT

public:
    Reflist(QWidget* parent, std::unique_ptr<ReflistHost> host);
    ~Reflist() override;

    reflist::Limits readForm() const;
    // The model side of a list, read from the host now.
    reflist::Model readModel() const;

    Ui::Reflist* ui;
    // The result window of the last list (closed: gone).
    QPointer<Reflistresult> resultWindow;

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void on_create_clicked();
    void on_Qmin_valueChanged(double q);
    void on_Qmax_valueChanged(double q);
    void on_sintlmin_valueChanged(double s);
    void on_sintlmax_valueChanged(double s);

private:
    // One end (0 lower, 1 upper) of the Q range, given as Q or as sin(theta)/lambda: the partner box shows
    // it to its decimals, the list takes it as given.
    void takeQ(int end, double Q, bool givenAsQ);
    double exactQ[2] = {0, 100};
    void preset();
    // The h, k, l ranges of the shown phase's cell at the wavelength: set whole when `fresh`, else followed.
    void presetIndices(bool fresh);
    void followModel();
    // Lists the model as it is now into `result`, with the limits and the phase it holds; `fresh` (a new
    // window) sizes the window to the list, else its size and sort order stay.
    void list(Reflistresult* result, bool fresh);
    // The list of the model for the limits, or a box saying that memory ran short (false).
    bool generateList(const reflist::Model& setup, const reflist::Limits& limits, reflist::Result* listed);
    void fill(Reflistresult* result, const reflist::Model& setup, const reflist::Result& listed, bool fresh);
    void noteCount(const reflist::Result& listed);
    std::unique_ptr<ReflistHost> host;
};
