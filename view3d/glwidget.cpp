#include "glwidget.h"

GLWidget::GLWidget(QWidget* parent) : QOpenGLWidget(parent) {}

GLWidget::~GLWidget() = default;

void GLWidget::setbox(double, double, double, double, double, double) {}
GLWidget::Box GLWidget::getbox() const { return Box::Zero(); }
void GLWidget::setZoom(double, double, double, double, double, double) {}
void GLWidget::transformPoint(double out[4], const double[16], const double[4]) { out[0] = out[1] = out[2] = out[3] = 0; }
bool GLWidget::project(double, double, double, const double[16], const double[16], const int[4], double*, double*,
                       double*)
{
    return false;
}
void GLWidget::getScreenPosition(int&, int&, int, int, Eigen::Vector3d) const {}
void GLWidget::renderText(QPainter*, Eigen::Vector3d, const QString&) const {}
void GLWidget::setClearcolor(QColor) {}
void GLWidget::setFaceCulling(bool) {}
void GLWidget::readViewSettings() {}
void GLWidget::setcell(double, double, double, double, double, double) {}
void GLWidget::setRotationSpeed(int) {}
void GLWidget::setZoomSpeed(int) {}
GLWidget::Box GLWidget::defaultBox() const { return Box::Zero(); }
void GLWidget::setDefaultBox() {}
void GLWidget::getExportTextPosition(QString, int, int&, int&, Eigen::Vector3d, Eigen::Vector3d) {}
void GLWidget::deleteExtraObjects() {}
double GLWidget::wheelFactor(int, int) { return 1.0; }
void GLWidget::setAtomSelected(Eigen::Vector3d) {}
void GLWidget::setSpinSelected(Eigen::Vector3d) {}
Eigen::Vector3d GLWidget::convertToCrystalCoordinates(Eigen::Vector3d, bool) const { return Eigen::Vector3d::Zero(); }
void GLWidget::clearSelectionLists() {}
void GLWidget::initializeGL() {}
void GLWidget::resizeGL(int, int) {}
void GLWidget::paintGL() {}
void GLWidget::mousePressEvent(QMouseEvent*) {}
void GLWidget::mouseMoveEvent(QMouseEvent*) {}
void GLWidget::mouseReleaseEvent(QMouseEvent*) {}
void GLWidget::wheelEvent(QWheelEvent*) {}
void GLWidget::releaseGL() {}
