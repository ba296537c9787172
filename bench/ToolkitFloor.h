#pragma once

// The toolkit's own floor for the spectrum: a bare window with one widget of
// the size of the spectrum's drawing area, at its place, repainted once a
// block (512 samples at 11,025 Hz, about 21.5 times a second) with one of a
// few pictures of bars made beforehand, drawn as one image. Whatever the
// toolkit and the window system take to show a changing picture there at
// that rate, this takes too; what the program takes beyond it is its own.

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace tonehark::bench {

class FloorWindow : public QWidget {
public:
    // `area` is in the window's coordinates.
    FloorWindow(QSize windowSize, QRect area);

    // Repaints the area once a block from now on.
    void start();
    long paints() const;

private:
    class Area;
    void tick();

    Area* Bars;
    QTimer Timer;
    QElapsedTimer Clock;
    long Ticks = 0;
};

}  // namespace tonehark::bench
