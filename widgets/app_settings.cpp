#include "app_settings.h"

Instrument defaultInstrument()
{
    // The "Q8" diffractometer as the instrument dialog's preset fills it: a record named Q8 with other senses
    // or limits (chi and nu senses 0 fail every sense test) would not be the instrument it names.
    Instrument in(QStringLiteral("Q8"));
    in.scattGeom = QStringLiteral("normal beam");
    in.x = QStringLiteral("+x");
    in.y = QStringLiteral("+y");
    in.z = QStringLiteral("+z");
    in.LR = 1;
    in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = -1;
    in.thmin = -120;
    in.thmax = -2;
    in.ommin = -180;
    in.ommax = 180;
    in.chmin = -30;
    in.chmax = 200;
    in.phmin = -180;
    in.phmax = 180;
    in.numin = -24.6;
    in.numax = 5.4;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

App_settings::App_settings() : instrument(defaultInstrument()) {}
