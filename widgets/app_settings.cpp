#include "app_settings.h"

Instrument defaultInstrument()
{
    Instrument in(QStringLiteral("Q8"));
    in.scattGeom = QStringLiteral("normal beam");
    in.x = QStringLiteral("+x");
    in.y = QStringLiteral("+y");
    in.z = QStringLiteral("+z");
    in.LR = 1;
    in.thetasense = 1;
    in.omegasense = 1;
    in.phisense = 1;
    in.thmin = -120;
    in.thmax = -2;
    in.ommin = -178;
    in.ommax = 178;
    in.chmin = -30;
    in.chmax = 200;
    in.phmin = -180;
    in.phmax = 180;
    in.numin = -24.6;
    in.numax = -5.4;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

App_settings::App_settings() : instrument(defaultInstrument()) {}
