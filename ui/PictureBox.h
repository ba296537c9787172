#pragma once

#include "analysis/DrawingSurface.h"

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointF>

namespace tonehark {

// A picture area with a sunken border: a background colour, a fore colour in
// which lines are drawn, and pixel coordinates whose origin is the top-left
// corner of the drawing area inside the border. It keeps its last picture, so
// a part that another window uncovers shows the bars again at once.
class PictureBox : public QFrame, public DrawingSurface {
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setBackColor(const QColor& colour);
    void setForeColor(const QColor& colour);
    void setFillColor(const QColor& colour) { FillColor = colour; }
    QColor backColor() const { return BackColor; }
    QColor foreColor() const { return ForeColor; }
    QColor fillColor() const { return FillColor; }

    // The drawing as it stands, the size of the area inside the border.
    const QPixmap& picture() const { return Picture; }

    void clear() override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor BackColor{Qt::white};
    QColor ForeColor{Qt::black};
    QColor FillColor{Qt::black};
    QPixmap Picture;
    QPointF CurrentPosition;
};

}  // namespace tonehark
