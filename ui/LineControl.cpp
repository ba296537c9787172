#include "ui/LineControl.h"

#include <QPainter>

#include <algorithm>

namespace tonehark {

LineControl::LineControl(QWidget* parent, const QColor& colour, int width)
    : QWidget(parent), Colour(colour), Width(std::max(width, 1))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void LineControl::setLine(int x1, int x2, int y)
{
    setGeometry(std::min(x1, x2), y, std::abs(x2 - x1), Width);
}

void LineControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Colour);
}

}  // namespace tonehark
