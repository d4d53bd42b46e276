#pragma once

// A plot's PDF export written whole. The plot writes its PDF to a file of its own name only; that file is
// made in a folder of temporary files, checked to be whole and then written into the target, so that a
// failed export leaves an existing file as it was and a new file gets the permissions the user's umask
// gives (an existing one keeps its own), as the picture and text exports have them.

#include <QString>
#include <qcustomplot.h>

namespace plotpdf {

// Width and height 0: the plot's own size. False with the reason in *why.
bool save(QCustomPlot& plot, const QString& path, int width = 0, int height = 0,
          QCP::ExportPen pen = QCP::epAllowCosmetic, QString* why = nullptr);

} // namespace plotpdf
