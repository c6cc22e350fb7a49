/*
 * Paints one line of plain text cut to the label's current width, while both size hints depend on
 * the font and not on the text, so a long text cannot push its window wider.
 */
#include "app/elidedLabel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace app {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Ignored makes the layout disregard the width hint and give the label whatever width it has
    // to spare.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {minimumSizeHint().width(), fontMetrics().height()};
}

bool ElidedLabel::isElided() const
{
    // Measured against the same contents rectangle that paintEvent elides to, so the answer
    // follows what is drawn.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shown, foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    // The whole text as a tooltip, unless a tooltip of its own was set.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !text().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

} // namespace app
