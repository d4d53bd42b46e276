#include "customwidgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QMimeData>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>

CustomComboBox::CustomComboBox(QWidget* parent) : QComboBox(parent) { setAttribute(Qt::WA_MacShowFocusRect, false); }

void CustomComboBox::showPopup()
{
    const QFontMetrics metrics(QApplication::font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(widest + 30);
    QComboBox::showPopup();
}

void CustomComboBox::setContentsWidth(int characters)
{
    contentsWidth = std::max(0, characters);
    updateGeometry();
}

QSize CustomComboBox::sizeHint() const
{
    if (contentsWidth == 0) return QComboBox::sizeHint();
    const QFontMetrics fm = fontMetrics();
    QSize size(contentsWidth * fm.horizontalAdvance(QLatin1Char('X')) + iconSize().width() + 4,
               std::max(int(std::ceil(QFontMetricsF(fm).height())), 14) + 2);
    size.setHeight(std::max(size.height(), iconSize().height() + 2));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, size, this);
}

QSize CustomComboBox::minimumSizeHint() const
{
    return contentsWidth == 0 ? QComboBox::minimumSizeHint() : sizeHint();
}

namespace customwidgets {
void showWholeValues(QAbstractSpinBox* box)
{
    // Measured afresh: the box keeps its size hint until it hears of the new font, which may come later.
    box->setSpecialValueText(box->specialValueText());
    const int need = box->sizeHint().width();
    if (box->maximumWidth() < need) box->setMaximumWidth(need);
}

void keepWholeValues(QAbstractSpinBox* box)
{
    showWholeValues(box);
    static const char* formLeast = "customwidgetsFormLeastWidth";
    if (!box->property(formLeast).isValid()) box->setProperty(formLeast, box->minimumWidth());
    const int least = std::max(box->property(formLeast).toInt(), box->sizeHint().width());
    if (box->minimumWidth() != least) box->setMinimumWidth(least);
}

void showWholeText(QWidget* w)
{
    static const char* formLimit = "customwidgetsFormMaximumSize";
    if (!w->property(formLimit).isValid()) w->setProperty(formLimit, w->maximumSize());
    if (auto* box = qobject_cast<QAbstractSpinBox*>(w))
        box->setSpecialValueText(box->specialValueText()); // afresh
    const QSize limit = w->property(formLimit).toSize().expandedTo(w->sizeHint());
    if (w->maximumSize() != limit) w->setMaximumSize(limit);
}

void setVerticalHeaderLabels(QTableWidget* table, const QStringList& labels)
{
    {
        const QSignalBlocker quiet(table->model());
        table->setVerticalHeaderLabels(labels);
    }
    if (!labels.isEmpty()) emit table->model()->headerDataChanged(Qt::Vertical, 0, int(labels.size()) - 1);
}
} // namespace customwidgets

CustomDoubleSpinBox::CustomDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlignment(Qt::AlignHCenter);
}

CustomSpinBox::CustomSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlignment(Qt::AlignHCenter);
}

CustomLineEdit::CustomLineEdit(QWidget* parent) : QLineEdit(parent) { setAttribute(Qt::WA_MacShowFocusRect, false); }

CustomListWidget::CustomListWidget(QWidget* parent) : QListWidget(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

CustomTableWidget::CustomTableWidget(QWidget* parent) : QTableWidget(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::NoFocus);
}

CustomTimeEdit::CustomTimeEdit(QWidget* parent) : QTimeEdit(parent) { setAttribute(Qt::WA_MacShowFocusRect, false); }

QMimeData* OutputTextEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    if (!data) return data;
    const QChar joiner(0x2060);
    QString html = data->hasHtml() ? data->html() : QString();
    QString text = data->text();
    if (!html.isEmpty()) data->setHtml(html.remove(joiner));
    data->setText(text.remove(joiner));
    return data;
}
