#pragma once

#include "analysis/DrawingSurface.h"
#include "ui/PictureImage.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPointF>

namespace tonehark {

// A picture area with a sunken border: a background colour, a fore colour in
// which lines are drawn, and pixel coordinates whose origin is the top-left
// corner of the drawing area inside the border. It keeps the lines of its last
// picture and paints them whenever it is shown, so a part that another window
// uncovers shows the bars again at once. Drawing only notes the line and, the
// first time after a paint, asks for one; the painting happens once a frame,
// when the window system asks for it, and covers only the drawing area: the
// border is painted when the window system asks for it, not with every
// picture. A paint writes the picture into an image of the drawing area's
// device pixels and draws that image once.
//
// A line is one unit wide and scales with the unit: a line along x or y
// covers the unit squares it runs through, both ends included, which at one
// device pixel a unit are the pixels a one-pixel line covers, and on a scaled
// screen a band one unit wide, so that lines one unit apart, like the
// spectrum's bars, meet without gaps. A slanted line is drawn with a pen as
// many device pixels wide as a unit has.
//
// While it has the focus, a ring in the highlight colour runs round the
// drawing area's edge.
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
    QPixmap picture() const;

    void clear() override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pictureChanged();
    void paintFocusMark(QPainter& painter) const;

    QColor BackColor{Qt::white};
    QColor ForeColor{Qt::black};
    QColor FillColor{Qt::black};
    PictureLines Lines;
    QPointF CurrentPosition;
    // Set by the first drawing after a paint, which asks for the next one:
    // one request a picture, however many lines it has.
    bool RepaintAsked = false;
    // The drawing area's device pixels as last painted; its memory is kept.
    QImage Shown;
};

}  // namespace tonehark
