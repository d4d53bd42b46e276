#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

// The tiled picture export of a 3-D view, without widgets: the view renders the picture Z x Z times at its
// own size, each time through a Z-th of its view box, and the tiles are put together into one image of Z
// times the view's pixels. The axes (compass) and the legend are rendered the same way into images of their
// own, whose non-background pixels are then copied onto the picture.
//
// Calling order: render() with a View and a Request, then save() the image it returns.
namespace graphicexport {

constexpr int maxZoom = 25;
// The largest side of an exported picture: a poster at 300 dpi is some 10,000 pixels across, and larger
// pictures take a minute to render and more memory than the machine may have.
constexpr qint64 maxSide = 16000;
// What the images of one export may take together (the picture and at most one inset at a time).
constexpr qint64 defaultBudgetBytes = qint64(512) << 20;

struct ViewBox
{
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
};

// A box whose x and y ranges are finite and of positive width, and whose depth range is finite.
bool boxUsable(const ViewBox& b, QString* why = nullptr);

// The box of tile (column i, row j) of a zoom x zoom plan; row 0 is the bottom strip, depth unchanged.
ViewBox tileBox(const ViewBox& b, int zoom, int column, int row);

struct Tile
{
    int column, row;
    ViewBox box;
};
// Columns outside, rows inside, as the tiles are rendered.
std::vector<Tile> tilePlan(const ViewBox& b, int zoom);

// The steps of the progress count: zoom² per pass.
int progressSteps(int zoom, bool axes, bool legend);

// The size of the picture for tiles of `tile` pixels (as grabbed, so device pixels), counted in 64 bits:
// refused when a side or the byte count of one image exceeds what an image can hold, or when `images`
// images of that size exceed `budgetBytes`.
bool pictureSize(QSize tile, int zoom, int images, qint64 budgetBytes, QSize* out, QString* why = nullptr);

// Draws `tile` into `picture` at column i, row j, placed by the tile's own pixel size (a tile grabbed on a
// high-density screen is not scaled down to its logical size).
void placeTile(QImage& picture, const QImage& tile, int column, int row);

// Where an inset lands: the part of the inset image that is copied and the picture pixel that its top-left
// pixel goes to.
struct Placement
{
    QRect source;
    QPoint target;
};
// The axes inset at the bottom left; aspect = picture width / height, scale = labels/axesScale, shifts
// labels/axesDx and labels/axesDy.
Placement axesPlacement(QSize inset, QSize picture, double aspect, double scale, double dx, double dy);
// The legend inset at the top; scale = labels/legendScale, shifts labels/legendDx and labels/legendDy.
Placement legendPlacement(QSize inset, QSize picture, double aspect, double scale, double dx, double dy);
// The placement widened to hold `texts` too (pixels of the inset image, such as the labels a, b, c beside
// the axes): the inset keeps its place in the picture, the added part lands around it.
Placement withTexts(const Placement& place, const QRect& texts, QSize inset);
// Copies the pixels of `place.source` that do not have the background's red, green and blue onto
// `picture`; pixels that would land outside it are skipped.
void overlay(QImage& picture, const QImage& inset, const Placement& place, QColor background);

// What the export needs of a 3-D view.
class View
{
public:
    enum class Pass { None, Scene, Axes, Legend };
    virtual ~View() = default;
    virtual ViewBox box() const = 0;
    virtual void setBox(const ViewBox& b) = 0; // also renders, so the next grab shows b
    virtual QImage grab() = 0;
    // Export mode on (no painted text overlays) and the view rendering only that part; None: all off.
    virtual void setPass(Pass pass) = 0;
    virtual QColor background() const = 0;
    // Draws the texts of a pass into its enlarged image.
    virtual void drawTexts(QPainter& painter, Pass pass, int zoom) = 0;
    // Where the last drawTexts wrote, in pixels of the image it painted on; empty when unknown.
    virtual QRect textBounds() const { return {}; }
};

struct Request
{
    int zoom = 1;
    bool axes = false, legend = false; // plot/plotCompass, plot/plotLegend
    double axesScale = 1, axesDx = 0, axesDy = 0;
    double legendScale = 1, legendDx = 0, legendDy = 0;
    qint64 budgetBytes = defaultBudgetBytes;
};

// Told after each tile with the steps done and the total; returns false to cancel.
using Progress = std::function<bool(int done, int total)>;

struct Result
{
    bool ok = false;
    bool cancelled = false;
    QString message; // why it failed
    QImage image;
};

// Renders the picture. The view's normal painting is restored whatever happens, and its box too, unless
// the view was given another one during a pass of `progress` (that one stays).
Result render(View& view, const Request& request, const Progress& progress);

// The file name with ".png" added unless it ends in ".png" (any case).
QString withPngSuffix(const QString& fileName);
// Writes the image as PNG through a temporary file that replaces `fileName` only when complete.
bool savePng(const QImage& image, const QString& fileName, QString* why = nullptr);

} // namespace graphicexport
