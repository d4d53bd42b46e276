#pragma once

#include "detached_frame.h"

class QAction;

// "Multi-q unit cell plot": the first phase's structure with, on its magnetic atoms, the moments summed
// over all phases (one phase per propagation vector, multik_calc.h), the envelope of a rotating part, its
// edge, and a cone around the static part. No phase number: the domain number applies to every phase.
class Multiq_window : public DetachedFrame
{
    Q_OBJECT
public:
    explicit Multiq_window(QWidget* parent);

    QAction* conesAction() const { return cones; }

protected:
    void plot() override;
    void magplot() override;

private:
    QAction* cones = nullptr;
};
