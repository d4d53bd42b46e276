#pragma once

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <map>
#include <qcustomplot.h>
#include <vector>

class QRubberBand;

// The one 2-D plot widget of the program. On top of the plotting library it adds interaction modes set by
// the owning window (zoom by rubber band and restore, background points, excluded regions, satellites,
// peaks, the weight marker, integration rectangles on colour maps, correlation bonds), hover labels with
// the values under the cursor, transient arrows, and a dark or light look fixed at construction.
//
// The owning window fills the public data below whenever it replots and stores its home ranges. The plot
// calls the owner (plot_owners.h) and never changes the owner's data itself. Interaction state lives in
// the cursor shape: hovering sets it, press and release read it back.
//
//   customplotzoom.cpp         construction, theme, rectangles, arrows, home view
//   customplotzoom_mouse.cpp   press, drag and release
//   customplotzoom_hover.cpp   hover labels and pick hovers
class CustomPlotZoom : public QCustomPlot
{
    Q_OBJECT
public:
    explicit CustomPlotZoom(QWidget* parent = nullptr);
    ~CustomPlotZoom() override;
    // At least as high as each vertical axis's label is long, with the margins above and below its axes.
    QSize minimumSizeHint() const override;

    QString plotType;
    QCPItemText* valueLabel = nullptr;
    QCPRange xAxisRange, yAxisRange, xAxis2Range, yAxis2Range; // home view
    int zDecimals = 1;
    int bgrPointIndex = -1;
    int exclRegionEdge = 0; // 0 none, -(i+1) hovering edge of region i, +(i+1) dragging it
    int pickIndex = -1;
    int rectMoveIndex = -1;
    int rectResizeIndex = -1;
    int labelFontSize = 12;
    int xUnit = 0; // 0 2-theta (TOF from 200 on), 1 Q, 2 d
    std::vector<QMultiMap<double, QString>> labelMaps, labelMaps2;
    std::map<int, QString> graphKinds;
    double powderDifOffset = 0.0;
    double crystalDifOffset = 0.0;
    QCPBars* bars = nullptr;
    QCPBars* bars2 = nullptr;
    std::vector<QCPItemRect*> rects;
    std::vector<QCPItemText*> rectLabels;

    bool zoomMode = false;
    bool dataInspectionMode = true;
    bool powderMode = false;
    bool scfMode = false;
    bool bgrSelectMode = false;
    bool exclRegSelectMode = false;
    bool powderPatternMode = false;
    bool fitTriangleMode = false;
    bool satelliteSelectMode = false;
    bool peakSelectMode = false;

    QRubberBand* rubberBand = nullptr;
    QPoint origin;
    QPointer<QWidget> projectionsWindow;

    // Opens the projections of a colour map for the box (x1, x2, y1, y2) drawn with Ctrl; set by the window
    // family that provides them. Without it a Ctrl-drag opens nothing.
    static std::function<QWidget*(CustomPlotZoom*, double, double, double, double)> projectionsFactory;

    void setZoomMode(bool on) { zoomMode = on; }
    void setDataInspectionMode(bool on) { dataInspectionMode = on; }
    void setPowderMode(bool on) { powderMode = on; }
    void setScfMode(bool on) { scfMode = on; }
    void setBgrSelectMode(bool on) { bgrSelectMode = on; }
    void setExclRegSelectMode(bool on) { exclRegSelectMode = on; }
    void setPowderPatternMode(bool on) { powderPatternMode = on; }
    void setFitTriangleMode(bool on) { fitTriangleMode = on; }
    void setSatelliteSelectMode(bool on) { satelliteSelectMode = on; }
    void setPeakSelectMode(bool on) { peakSelectMode = on; }

    // A curved arrow with a text, drawn into one rendering only and removed again.
    void addArrow(QPointF start, QPointF startDir, QPointF end, QPointF endDir, QPointF textPos, QString text,
                  int fontSize, QColor color, int style);
    void addIntegrationRectangle(QPointF topLeft, QPointF bottomRight);
    // Sum of the colour-map cells of rectangle i (both corners' cells included), written into its label.
    void integrateRectangle(int i);
    void setIntegrationRectangleLabel(int i);
    // Restores the four stored home ranges, or rescales to the data on a plot without graphs; replots.
    void restoreHomeView();
    bool isDark() const { return dark; }

protected:
    // Lays the plot out, then again with fewer ticks on an axis whose tick labels would touch.
    void updateLayout() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool dark = false;
    // Per axis, the ticker it had, the tick count its owner asked of it and the count it was given.
    struct OwnTicks
    {
        QWeakPointer<QCPAxisTicker> ticker;
        int count = 0; // asked for
        int set = 0;   // given
    };
    std::map<const QCPAxis*, OwnTicks> ownTicks;
    // Each axis takes the most ticks up to its owner's count whose labels keep apart at its length now;
    // true where a count changed.
    bool spaceTickLabels();
    // The band's rectangle as the mouse drew it: a press leaves it empty, so a release with width 0 is a
    // click (the widget's own geometry is adjusted by the toolkit for empty sizes).
    QRect bandRect;
    void setBand(const QRect& r);

    // A text item shown for one rendering at pixel `at` (bottom-left), kept inside the axis rectangle.
    void showLabel(const QString& text, QPoint at);
    // Re-renders once when a label is on screen, so moving off a point removes it; misses cost nothing more.
    void clearLabel();
    bool labelOnScreen = false;
    QFont labelFont(int pointSize) const;
    void deleteRectangle(int i);
    void zoomTo(const QRect& band);
    bool insideAxes(double x, double y) const;
    // The data position of the mouse by a plottable's own conversion.
    static QPointF dataPosition(QCPAbstractPlottable* plottable, QPoint mouse);
    QCPColorMap* colourMap();

    // Hover: the label cases in order; true when the move handling ends here (a rectangle corner).
    bool hoverLabels(QPoint mouse);
    bool graphLabel(QPoint mouse);
    bool colourMapHover(QPoint mouse);
    void powderLabel(QPoint mouse);
    void correlationLabel(QPoint mouse);
    void pickHover(QPoint mouse);
    void excludedEdgeDrag(QPoint mouse);
    QString graphText(int graph, double K, double V) const;
    QString powderText(int graph, double K, double V, double mouseY) const;
    // Drags of grabbed objects and the rubber band while a left button is held.
    void dragMove(QPoint mouse);
    void releaseClickActions(QMouseEvent* event, bool click);
    void scfClick(QPoint mouse);
};
