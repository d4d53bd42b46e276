/*
 * Renders a view in tiles, joins them into one picture and copies the optional insets onto it.
 * render() checks the request, then Run::tiles() moves the view from box to box, grabs it and has
 * placeTile() paste each grab; the same routine makes an inset image, which overlay() lays on the
 * picture. Box changes go through Restore, which remembers the last box given and puts the view
 * back when render() returns. A false return with an empty reason means a cancel, so a new failure
 * path must fill in the reason.
 */
#include "graphic_export.h"
#include "files/filewrite.h"

#include "gl_room.h"

#include <QBuffer>
#include <QPainter>
#include <climits>
#include <cmath>

namespace graphicexport {

namespace {
// Rounding and halving as the inset geometry of the view defines them.
int r(double v) { return int(std::trunc(v + 0.5)); }
int half(int n) { return n / 2; }
} // namespace

bool boxUsable(const ViewBox& b, QString* why)
{
    const bool finite = std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) &&
                        std::isfinite(b.ymax) && std::isfinite(b.zmin) && std::isfinite(b.zmax);
    // The finite test is needed besides the comparisons, since an infinite xmax would pass them.
    // The depth range need not be ordered.
    if (finite && b.xmax > b.xmin && b.ymax > b.ymin) return true;
    if (why) *why = QStringLiteral("The view shows no area (view box %1 .. %2 by %3 .. %4).")
                        .arg(b.xmin).arg(b.xmax).arg(b.ymin).arg(b.ymax);
    return false;
}

// Edges are computed from the whole box, not by adding up tile widths, so a tile's right edge is
// the same expression as its neighbour's left edge. For x from -6 to 6 at zoom 3, column 1 spans
// -6 + 12 / 3 = -2 to -6 + 24 / 3 = 2.
ViewBox tileBox(const ViewBox& b, int zoom, int column, int row)
{
    const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    return {b.xmin + w * column / zoom, b.xmin + w * (column + 1) / zoom,
            b.ymin + h * row / zoom,    b.ymin + h * (row + 1) / zoom, b.zmin, b.zmax};
}

std::vector<Tile> tilePlan(const ViewBox& b, int zoom)
{
    std::vector<Tile> plan;
    for (int i = 0; i < zoom; ++i)
        for (int j = 0; j < zoom; ++j) plan.push_back({i, j, tileBox(b, zoom, i, j)});
    return plan;
}

// Zoom 3 with axes but no legend makes 9 * 2 = 18 steps.
int progressSteps(int zoom, bool axes, bool legend) { return zoom * zoom * (1 + int(axes) + int(legend)); }

bool pictureSize(QSize tile, int zoom, int images, qint64 budgetBytes, QSize* out, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (tile.width() <= 0 || tile.height() <= 0) return refuse(QStringLiteral("The view has no size."));
    if (zoom < 1 || zoom > maxZoom) return refuse(QStringLiteral("The zoom factor must lie in 1 .. %1.").arg(maxZoom));
    // Four bytes a pixel. A 1000 x 800 tile at zoom 16 gives 16000 x 12800 pixels, which passes
    // the side limit, but its 819,200,000 bytes (781 MiB) exceed the default budget.
    const qint64 w = qint64(tile.width()) * zoom, h = qint64(tile.height()) * zoom, bytes = w * h * 4;
    if (w > maxSide || h > maxSide || bytes > INT_MAX)
        return refuse(QStringLiteral("An image of %1 x %2 pixels is larger than the %3 pixels a side an export may "
                                     "have; choose a smaller zoom.")
                          .arg(w).arg(h).arg(maxSide));
    if (bytes * images > budgetBytes)
        return refuse(QStringLiteral("The export needs %1 MiB for its images, more than the %2 MiB allowed; choose a smaller zoom.")
                          .arg((bytes * images) >> 20).arg(budgetBytes >> 20));
    *out = QSize(int(w), int(h));
    return true;
}

void placeTile(QImage& picture, const QImage& tile, int column, int row)
{
    QImage pixels = tile;
    pixels.setDevicePixelRatio(1);
    QPainter p(&picture);
    // Replaces the pixels under the tile instead of blending, so alpha in a grab cannot mix with
    // the fill.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Image rows count from the top, tile rows from the bottom: with two rows of 400 pixels, row 0
    // lands at y = 400 and row 1 at 0.
    p.drawImage(QPoint(pixels.width() * column, picture.height() - pixels.height() * (row + 1)), pixels);
}

// The inset box is 12 * aspect units wide and 12 high, so hx and hy are t units in pixels,
// measured from the centre. With inset and picture 1200 x 1200, aspect 1, scale 1 and no shifts,
// hx is 153, the source starts at (447, 447) with side 306, and the target is (0, 894), the bottom
// left corner.
Placement axesPlacement(QSize inset, QSize picture, double aspect, double scale, double dx, double dy)
{
    const double t = 1.53 * scale;
    const int hx = r(inset.width() * (t / (6 * aspect)) * 0.5), hy = r(inset.height() * (t / 6) * 0.5);
    const QRect source(half(inset.width()) - hx, half(inset.height()) - hy, 2 * hx, 2 * hy);
    const int sx = r(-(scale - 1) / (2 * scale) * source.width()), sy = r(-(scale - 1) / (2 * scale) * source.height());
    const QPoint target(r(picture.width() * dx / (12 * aspect)) + sx,
                        picture.height() - source.height() + sy - r(picture.height() * dy / 12));
    return {source, target};
}

// Takes the inset from a little left of and above its centre to its bottom right corner. At 1200 x
// 1200, aspect 1 and scale 1, x0 and y0 are 600 - 50 = 550, and without shifts that corner goes to
// (0, 0).
Placement legendPlacement(QSize inset, QSize picture, double aspect, double scale, double dx, double dy)
{
    const int x0 = half(inset.width()) - r(inset.width() * (0.5 * scale / (6 * aspect)) * 0.5);
    const int y0 = half(inset.height()) - r(inset.height() * (0.5 * scale / 6) * 0.5);
    const QRect source(x0, y0, inset.width() - x0, inset.height() - y0);
    const int sx = r(inset.width() * (-(scale - 1) / (12 * aspect)) * 0.5), sy = r(inset.height() * (-(scale - 1) / 12) * 0.5);
    const QPoint target(r(picture.width() * dx / (12 * aspect)) + sx, sy - r(picture.height() * dy / 12));
    return {source, target};
}

Placement withTexts(const Placement& place, const QRect& texts, QSize inset)
{
    if (texts.isEmpty()) return place;
    const QRect source = (place.source | texts) & QRect(QPoint(0, 0), inset);
    // The target moves by as much as the source's corner did, which keeps the original part in
    // place: texts starting at x = 430 beside a source at 447 move the target 17 pixels left.
    return {source, place.target + (source.topLeft() - place.source.topLeft())};
}

void overlay(QImage& picture, const QImage& inset, const Placement& place, QColor background)
{
    const QRect from = place.source & inset.rect(); // only pixels the inset has
    const QImage src = inset.convertToFormat(QImage::Format_RGB32);
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    // Alpha is masked out here and in the comparison below, so only the colour decides what counts
    // as background.
    const QRgb bg = background.rgb() & RGB_MASK;
    for (int y = from.top(); y <= from.bottom(); ++y) {
        const int ty = place.target.y() + (y - place.source.top());
        if (ty < 0 || ty >= picture.height()) continue;
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(ty));
        for (int x = from.left(); x <= from.right(); ++x) {
            const int tx = place.target.x() + (x - place.source.left());
            // Shifts and scales can push the target past the picture's edges, so each pixel is
            // checked. Only an exact colour match is skipped; an antialiased edge pixel is copied
            // with the background already blended in.
            if (tx < 0 || tx >= picture.width() || (in[x] & RGB_MASK) == bg) continue;
            out[tx] = in[x] | 0xff000000u;
        }
    }
}

namespace {

// Exact equality, so Restore recognises its own box only if the view's box() returns the very
// values setBox() took.
bool sameBox(const ViewBox& a, const ViewBox& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax && a.zmin == b.zmin &&
           a.zmax == b.zmax;
}

// Puts the view back as it was found, however the export ends. A box the view was given meanwhile by
// someone else (a new model shown during an event pass) is its own now and stays.
struct Restore
{
    View& view;
    ViewBox box;
    ViewBox given = box; // the last box the export gave the view

    void set(const ViewBox& b)
    {
        given = b;
        view.setBox(b);
    }
    ~Restore()
    {
        // The pass goes off first, because setBox() renders and must draw the restored box in
        // normal mode.
        view.setPass(View::Pass::None);
        if (sameBox(view.box(), given)) view.setBox(box);
    }
};

// One Run serves all passes of an export: the step count goes on from pass to pass, and the size
// of the first grab binds the insets too.
struct Run
{
    View& view;
    Restore& boxes;
    const Request& request;
    const Progress& progress;
    int done = 0, total = 0;
    QSize tileSize;

    // Renders the tiles of `b` into `image` (allocated from the first grab when null); false on cancel or failure.
    bool tiles(const ViewBox& b, QImage& image, int images, QString* why)
    {
        for (const Tile& t : tilePlan(b, request.zoom)) {
            boxes.set(t.box);
            const QImage tile = view.grab();
            // A null first grab must stop here, or its 0 x 0 size would become the tile size. A
            // later null grab fails the size comparison below.
            if (tile.isNull() && !tileSize.isValid()) {
                *why = QStringLiteral("The view gave no picture.");
                return false;
            }
            if (!tileSize.isValid()) tileSize = tile.size();
            if (tile.size() != tileSize) {
                *why = QStringLiteral("The view changed its size during the export.");
                return false;
            }
            if (image.isNull()) {
                QSize size;
                if (!pictureSize(tileSize, request.zoom, images, request.budgetBytes, &size, why)) return false;
                image = QImage(size, QImage::Format_RGB32);
                if (image.isNull()) {
                    *why = QStringLiteral("Not enough memory for an image of %1 x %2 pixels.").arg(size.width()).arg(size.height());
                    return false;
                }
                image.fill(view.background());
            }
            placeTile(image, tile, t.column, t.row);
            // `why` stays empty here, which is how render() tells a cancel from a failure.
            if (progress && !progress(++done, total)) return false;
        }
        return true;
    }

    bool inset(View::Pass pass, QImage& picture, double aspect, QString* why)
    {
        // These ranges are what the 6 and 12 in axesPlacement() and legendPlacement() refer to;
        // change them together.
        const ViewBox b{-6 * aspect, 6 * aspect, -6, 6, -100, 100};
        view.setPass(pass);
        QImage image;
        if (!tiles(b, image, 2, why)) return false;
        boxes.set(b); // the texts are placed in the whole inset box, not in its last tile
        {
            // The block ends the painter before overlay() reads the image.
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            view.drawTexts(p, pass, request.zoom);
        }
        const bool axes = pass == View::Pass::Axes;
        const Placement shape = axes ? axesPlacement(image.size(), picture.size(), aspect, request.axesScale, request.axesDx, request.axesDy)
                                     : legendPlacement(image.size(), picture.size(), aspect, request.legendScale,
                                                       request.legendDx, request.legendDy);
        // The labels reach past the arrows' square: copied with them, not cut off at its edge.
        const Placement place = withTexts(shape, view.textBounds(), image.size());
        overlay(picture, image, place, view.background());
        return true; // the inset image is freed here, before the next one is made
    }
};

} // namespace

Result render(View& view, const Request& request, const Progress& progress)
{
    Result res;
    if (!glroom::viewsOn()) { // every view here is a GL one
        res.message = glroom::offReason();
        return res;
    }
    const ViewBox b = view.box();
    if (request.zoom < 1 || request.zoom > maxZoom) {
        res.message = QStringLiteral("The zoom factor must lie in 1 .. %1.").arg(maxZoom);
        return res;
    }
    // Written as !(scale > 0) so that NaN is refused as well.
    if ((request.axes && !(request.axesScale > 0)) || (request.legend && !(request.legendScale > 0))) {
        res.message = QStringLiteral("The scale of the axes and of the legend must be above 0.");
        return res;
    }
    if (!boxUsable(b, &res.message)) return res;

    Restore restore{view, b};
    Run run{view, restore, request, progress, 0, 0, QSize()};
    run.total = progressSteps(request.zoom, request.axes, request.legend);
    const int images = request.axes || request.legend ? 2 : 1;
    view.setPass(View::Pass::Scene);
    QImage picture;
    QString why;
    if (!run.tiles(b, picture, images, &why)) {
        res.cancelled = why.isEmpty();
        res.message = why;
        return res;
    }
    // The last tile left the view on the top right part of the box; the texts need the whole of
    // it.
    restore.set({b.xmin, b.xmax, b.ymin, b.ymax, -100, 100});
    {
        QPainter p(&picture);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        view.drawTexts(p, View::Pass::Scene, request.zoom);
    }
    const double aspect = double(run.tileSize.width()) / run.tileSize.height();
    // The legend comes second, so it covers the axes where the two overlap.
    for (View::Pass pass : {View::Pass::Axes, View::Pass::Legend}) {
        if (!(pass == View::Pass::Axes ? request.axes : request.legend)) continue;
        if (!run.inset(pass, picture, aspect, &why)) {
            res.cancelled = why.isEmpty();
            res.message = why;
            return res;
        }
    }
    res.ok = true;
    res.image = std::move(picture);
    return res;
}

QString withPngSuffix(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? fileName : fileName + QLatin1String(".png");
}

bool savePng(const QImage& image, const QString& fileName, QString* why)
{
    // Encoded whole in memory first: the file is replaced only by a complete picture.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    // A null image fails here too, before the target file is touched.
    if (!image.save(&encoded, "PNG")) {
        if (why) *why = QStringLiteral("Could not write the picture to \"%1\".").arg(fileName);
        return false;
    }
    QString reason;
    if (filewrite::replace(fileName, encoded.data(), &reason)) return true;
    if (why) *why = QStringLiteral("Could not write \"%1\": %2").arg(fileName, reason);
    return false;
}

} // namespace graphicexport
