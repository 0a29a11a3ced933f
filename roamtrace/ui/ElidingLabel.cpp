#include "roamtrace/ui/ElidingLabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace roamtrace {

ElidingLabel::ElidingLabel(int maxLines, QWidget* parent) : QLabel(parent), myMaxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false); // the lines are made here, never by QLabel
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QStringList ElidingLabel::linesFor(int width, bool* elided) const
{
    QStringList lines;
    if (elided)
        *elided = false;
    const QString whole = text();
    if (whole.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics fm = fontMetrics();
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() + 1 == myMaxLines) {
            // The last line allowed takes the rest of the text, shortened to fit.
            const QString rest = whole.mid(line.textStart()).simplified();
            const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            if (elided)
                *elided = shown != rest;
            lines << shown;
            break;
        }
        lines << whole.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

bool ElidingLabel::isElided() const
{
    bool elided = false;
    static_cast<void>(linesFor(contentsRect().width(), &elided));
    return elided;
}

int ElidingLabel::heightForLines(int lines) const
{
    const QMargins m = contentsMargins();
    return std::max(1, lines) * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

int ElidingLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return heightForLines(static_cast<int>(linesFor(width - m.left() - m.right()).size()));
}

void ElidingLabel::setDetail(const QString& detail)
{
    myDetail = detail;
    setToolTip(detail);
}

QSize ElidingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = fontMetrics().horizontalAdvance(text()) + m.left() + m.right();
    return { w, heightForLines(1) };
}

QSize ElidingLabel::minimumSizeHint() const
{
    // As narrow as an ellipsis: the text gives way, never the panel.
    const QMargins m = contentsMargins();
    return { fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right(), heightForLines(1) };
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = contentsRect();
    bool elided = false;
    const QStringList lines = linesFor(r.width(), &elided);
    // The whole text where the line shows less of it (QLabel says nothing of a new text).
    const QString tip = !myDetail.isEmpty() ? myDetail : elided ? text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
    const int step = fontMetrics().lineSpacing();
    int y = r.top();
    for (const QString& line : lines) {
        p.drawText(QRect(r.left(), y, r.width(), step), static_cast<int>(alignment() | Qt::TextSingleLine), line);
        y += step;
    }
}

void ElidingLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QLabel::mouseReleaseEvent(event);
}

void ElidingLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        updateGeometry();
    QLabel::changeEvent(event);
}

} // namespace roamtrace
