#pragma once

#include <QColor>
#include <QWidget>

namespace tonehark {

// A straight horizontal line of a given colour and width, drawn from its left
// end up to (not including) its right end; its rows run downward from y.
class LineControl : public QWidget {
public:
    LineControl(QWidget* parent, const QColor& colour, int width);

    // Ends in the parent's pixels.
    void setLine(int x1, int x2, int y);

    QColor borderColor() const { return Colour; }
    int borderWidth() const { return Width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor Colour;
    int Width;
};

}  // namespace tonehark
