#pragma once

// The texts a plot draws itself (tick labels, axis labels, legend entries, titles, text items), each
// where the plot drew it at its last replot, in the plot's own coordinates: what a page check reads as
// it reads a caption.

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <vector>

namespace plottexts {

struct Text
{
    QRect area;    // where its ink lies
    QString text;
    bool fits = true; // its whole text within the room the plot gave it
};

namespace detail {

inline QRect sizeOf(const QFont& font, const QString& text)
{
    return QFontMetrics(font).boundingRect(0, 0, 0, 0, Qt::TextDontClip, text);
}

// The span (across the axis, through the middle of its rect) of the part the axis drew there.
inline std::pair<int, int> spanOf(const QCPAxis& axis, QCPAxis::SelectablePart part, const QRect& plot)
{
    const QRect r = axis.axisRect()->rect();
    const bool across = axis.orientation() == Qt::Horizontal;
    int from = INT_MAX, to = INT_MIN;
    const int n = across ? plot.height() : plot.width();
    for (int i = 0; i < n; ++i) {
        const QPointF at = across ? QPointF(r.center().x(), i) : QPointF(i, r.center().y());
        if (axis.getPartAt(at) != part) continue;
        from = std::min(from, i);
        to = std::max(to, i);
    }
    return {from, to};
}

inline void ofAxis(const QCPAxis& axis, const QRect& plot, std::vector<Text>& out)
{
    if (!axis.realVisibility() || !axis.axisRect() || !axis.axisRect()->realVisibility()) return;
    const bool across = axis.orientation() == Qt::Horizontal;
    const QRect r = axis.axisRect()->rect();
    // Each tick label a box of its text's size centred on its tick, as the axis places it.
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> labels = axis.tickVectorLabels();
    const auto [from, to] = spanOf(axis, QCPAxis::spTickLabels, plot);
    if (axis.tickLabels() && qFuzzyIsNull(axis.tickLabelRotation()) && from <= to) {
        for (int i = 0; i < std::min(ticks.size(), labels.size()); ++i) {
            if (labels[i].trimmed().isEmpty()) continue;
            const QRect size = sizeOf(axis.tickLabelFont(), labels[i]);
            const int at = qRound(axis.coordToPixel(ticks[i]));
            const QRect area = across ? QRect(at - size.width() / 2, from, size.width(), to - from + 1)
                                      : QRect(from, at - size.height() / 2, to - from + 1, size.height());
            out.push_back({area, labels[i], plot.contains(area)});
        }
    }
    if (axis.label().trimmed().isEmpty()) return;
    const auto [lfrom, lto] = spanOf(axis, QCPAxis::spAxisLabel, plot);
    if (lfrom > lto) return;
    // The label is centred on the axis; a vertical axis's label is drawn turned.
    const int length = sizeOf(axis.labelFont(), axis.label()).width();
    const int mid = across ? r.center().x() : r.center().y();
    const QRect area = across ? QRect(mid - length / 2, lfrom, length, lto - lfrom + 1)
                              : QRect(lfrom, mid - length / 2, lto - lfrom + 1, length);
    out.push_back({area, axis.label(), plot.contains(area)});
}

inline void ofLegend(const QCPLegend& legend, const QRect& plot, std::vector<Text>& out)
{
    if (!legend.realVisibility()) return;
    for (int i = 0; i < legend.itemCount(); ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(legend.item(i));
        if (!item || !item->realVisibility() || !item->plottable() || item->plottable()->name().trimmed().isEmpty())
            continue;
        // The text stands right of the entry's icon.
        const QRect room = item->rect().adjusted(legend.iconSize().width() + legend.iconTextPadding(), 0, 0, 0);
        const QString text = item->plottable()->name();
        const QRect size = sizeOf(item->font(), text);
        const QRect area(room.topLeft(), QSize(std::min(room.width(), size.width()), room.height()));
        out.push_back({area, text, plot.contains(item->rect()) && room.width() >= size.width()});
    }
}

inline void ofTitle(const QCPTextElement& title, const QRect& plot, std::vector<Text>& out)
{
    if (!title.realVisibility() || title.text().trimmed().isEmpty()) return;
    const QRect need = QFontMetrics(title.font()).boundingRect(title.rect(), title.textFlags(), title.text());
    out.push_back({need.intersected(title.rect()), title.text(),
                   plot.contains(title.rect()) && title.rect().contains(need)});
}

inline void ofItem(const QCPItemText& item, const QRect& plot, std::vector<Text>& out)
{
    if (!item.realVisibility() || item.text().trimmed().isEmpty() || !qFuzzyIsNull(item.rotation())) return;
    const QMargins pad = item.padding();
    QRect box = QFontMetrics(item.font())
                    .boundingRect(0, 0, 0, 0, Qt::TextDontClip | item.textAlignment(), item.text())
                    .adjusted(-pad.left(), -pad.top(), pad.right(), pad.bottom());
    // Placed by its position alignment on its anchor point.
    const QPointF at = item.position->pixelPosition();
    const Qt::Alignment a = item.positionAlignment();
    const double x = a & Qt::AlignHCenter ? at.x() - box.width() / 2.0 : a & Qt::AlignRight ? at.x() - box.width() : at.x();
    const double y = a & Qt::AlignVCenter ? at.y() - box.height() / 2.0 : a & Qt::AlignBottom ? at.y() - box.height() : at.y();
    box.moveTopLeft(QPointF(x, y).toPoint());
    const QRect area = box.adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());
    // An item clipped to its axis rect shows only what lies in it.
    const QRect room = item.clipToAxisRect() && item.clipAxisRect() ? item.clipAxisRect()->rect() & plot : plot;
    out.push_back({area & room, item.text(), room.contains(area)});
}

} // namespace detail

// Every text `plot` drew at its last replot.
inline std::vector<Text> of(const QCustomPlot& plot)
{
    std::vector<Text> out;
    const QRect room = plot.rect();
    for (const QCPAxis* axis : plot.findChildren<QCPAxis*>()) detail::ofAxis(*axis, room, out);
    for (const QCPLegend* legend : plot.findChildren<QCPLegend*>()) detail::ofLegend(*legend, room, out);
    for (const QCPTextElement* title : plot.findChildren<QCPTextElement*>()) detail::ofTitle(*title, room, out);
    for (const QCPItemText* item : plot.findChildren<QCPItemText*>()) detail::ofItem(*item, room, out);
    return out;
}

} // namespace plottexts
