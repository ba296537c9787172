// The main and the about window as a scaled screen shows them. The same
// tests run at 100 % and, with the toolkit's scaling set from outside (see
// CMakeLists.txt), at 125 %, 150 % and 200 %, and with scaling switched off
// but a large font resolution: the bars cover the spectrum area without
// gaps, the spectrum shows the same pixels as filling each bar with the
// painter would, the backdrop's edges stay sharp, the backdrop covers the
// whole window, and a block repaints nothing but the spectrum's drawing area.

#include "analysis/Block.h"
#include "analysis/SpectrumBars.h"
#include "tests/support/ScriptedWaveIn.h"
#include "tests/ui/BackdropEdges.h"
#include "tests/ui/ReferencePictureBox.h"
#include "tests/ui/ScriptedWindow.h"
#include "tests/ui/Settle.h"
#include "ui/Form1.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace tonehark::testing {
namespace {

const QRgb PaleYellow = qRgb(255, 255, 192);
const QRgb Orange = qRgb(255, 128, 0);

// A click: every bin of its spectrum holds the same real part, so every bar
// has the same height, and it is no key.
std::vector<std::int16_t> ClickBlock()
{
    std::vector<std::int16_t> samples(BlockSamples, 0);
    samples[0] = 20000;
    return samples;
}
// Each bin's real part is 20,000: two halves of sqrt(200) pixels each.
const double ClickBarHeight = 2 * std::sqrt(200.0);

// The device pixels whose centres lie strictly between `from` and `to` on a
// logical axis (a centre right on an edge may go either way).
struct DeviceSpan {
    int first;
    int last;  // inclusive; below first when there are none
};
DeviceSpan CentresWithin(double from, double to, double ratio)
{
    return {static_cast<int>(std::floor(from * ratio - 0.5)) + 1, static_cast<int>(std::ceil(to * ratio - 0.5)) - 1};
}

// The scale that the test's environment asks the toolkit for: a font
// resolution counts against 96 dots per inch.
double RequestedScale()
{
    if (qEnvironmentVariableIsSet("QT_FONT_DPI"))
        return qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0;
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    return 1.0;
}

class WindowScaleTest : public ScriptedWindowTest {
protected:
    WindowScaleTest()
    {
        api.devices = {{"Mic A", WAVE_FORMAT_1M16}};
        // Every block carries a click.
        play.blockFor = [](int) { return ClickBlock(); };
        play.limit = 100;
    }
    void load()
    {
        ScriptedWindowTest::load();
        ratio = form.devicePixelRatioF();
        scale = ratio * form.logicalDpiX() / 96.0;
        ASSERT_DOUBLE_EQ(scale, RequestedScale());
    }

    double ratio = 1;  // device pixels a unit
    double scale = 1;  // device pixels a pixel at 96 dots per inch
};

TEST_F(WindowScaleTest, BarsOfAClickCoverTheDrawingAreaWithoutGaps)
{
    load();
    QImage shot;
    actions[2] = [&] {
        shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        form.Close->click();
    };
    form.Start->click();
    ASSERT_FALSE(shot.isNull());

    // The drawing area in the window's units; bar i covers [i, i + 1) of it
    // from BaseLine up, so the first column, left of bar 1, stays empty, and
    // so does whatever lies right of bar 255 (at a large font resolution
    // the area is wider than the 255 bars).
    const QRect area(form.Display->geometry().topLeft() + form.Display->contentsRect().topLeft(),
                     form.Display->contentsRect().size());
    const double top = form.captureLoop().BaseLine - ClickBarHeight;
    ASSERT_LT(top, area.height() - 4) << "the bars must show";
    const DeviceSpan columns = CentresWithin(area.left() + 1, area.left() + std::min(area.width(), 256), ratio);
    const DeviceSpan rows = CentresWithin(area.top() + top + 1, area.top() + area.height(), ratio);
    ASSERT_GT(columns.last - columns.first, 200);
    ASSERT_GT(rows.last, rows.first);
    for (int x = columns.first; x <= columns.last; ++x) {
        for (int y = rows.first; y <= rows.last; ++y)
            ASSERT_EQ(shot.pixel(x, y), Orange) << "device pixel " << x << ", " << y << " at ratio " << ratio;
    }
    // Above the bars, the background.
    const DeviceSpan above = CentresWithin(area.top() + 1, area.top() + top - 1, ratio);
    for (int x = columns.first; x <= columns.last; ++x)
        ASSERT_EQ(shot.pixel(x, above.last), PaleYellow) << "device pixel " << x << ", " << above.last;
}

// The spectrum's picture area against one that fills each bar with the
// painter, at the same place in the same window: the same pixels in and
// around it, border and focus ring included, both when the whole window is
// drawn for a grab and as the window shows a new picture.
TEST_F(WindowScaleTest, SpectrumShowsThePixelsOfFillingEachBar)
{
    load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ReferencePictureBox reference(&form, form.Display->backColor(), form.Display->foreColor());
    reference.setGeometry(form.Display->geometry());
    const QRgb mark = form.Display->palette().color(QPalette::Highlight).rgb();
    const Spectrum spectrum = MixedSpectrum();
    const auto draw = [&](DrawingSurface& surface) {
        DrawBars(spectrum, form.captureLoop().BaseLine, form.captureLoop().BarScale, surface);
    };
    // The picture area and a little of the backdrop around it, in device
    // pixels of the whole window.
    const QRect around = form.Display->geometry().adjusted(-4, -4, 4, 4);
    const QRect pixels(static_cast<int>(around.x() * ratio), static_cast<int>(around.y() * ratio),
                       static_cast<int>(around.width() * ratio), static_cast<int>(around.height() * ratio));
    // Shows `shown` in place of `hidden` with its picture, and takes the
    // window's pixels.
    const auto shoot = [&](QWidget& shown, QWidget& hidden, DrawingSurface& surface, bool focused, bool onScreen) {
        hidden.hide();
        shown.show();
        (focused ? &shown : static_cast<QWidget*>(form.Start))->setFocus();
        Settle();
        draw(surface);
        Settle();
        const QImage shot = onScreen ? form.screen()->grabWindow(form.winId()).toImage() : form.grab().toImage();
        return shot.convertToFormat(QImage::Format_RGB32).copy(pixels);
    };
    for (const bool onScreen : {false, true}) {
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(std::string(onScreen ? "as shown" : "drawn for a grab") +
                         (focused ? ", with the focus" : ", without the focus"));
            const QImage ours = shoot(*form.Display, reference, *form.Display, focused, onScreen);
            const QImage plain = shoot(reference, *form.Display, reference, focused, onScreen);
            ASSERT_EQ(ours.size(), pixels.size());
            ASSERT_EQ(plain.size(), ours.size());
            int differences = 0;
            QPoint first;
            std::map<QRgb, int> colours;
            for (int y = 0; y < ours.height(); ++y) {
                for (int x = 0; x < ours.width(); ++x) {
                    ++colours[ours.pixel(x, y)];
                    if (ours.pixel(x, y) != plain.pixel(x, y) && differences++ == 0)
                        first = QPoint(x, y);
                }
            }
            EXPECT_EQ(differences, 0) << "first at device pixel " << first.x() + pixels.x() << ", "
                                      << first.y() + pixels.y();
            // What was compared holds bars, background, a border and, with
            // the focus, the ring.
            EXPECT_GT(colours[Orange], ours.width() * ours.height() / 10);
            EXPECT_GT(colours[PaleYellow], ours.width() * ours.height() / 10);
            EXPECT_GT(colours.size(), 4u);
            EXPECT_EQ(colours[mark] > 0, focused);
        }
    }
    reference.hide();
    form.Display->show();
}

TEST_F(WindowScaleTest, BackdropEdgesAreSharpInBothWindows)
{
    load();
    {
        SCOPED_TRACE("main window");
        const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Above the decoded text, nothing but the backdrop.
        ExpectSharpStraightEdges(shot, static_cast<int>(form.Text1->y() * ratio),
                                 static_cast<int>(form.width() * ratio), scale);
    }
    {
        SCOPED_TRACE("about window");
        form.About->click();
        frmAbout* about = form.aboutWindow();
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        const QImage shot = about->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ExpectSharpStraightEdges(shot, static_cast<int>(about->lblTitle->y() * ratio),
                                 static_cast<int>(about->width() * ratio), scale);
    }
}

// Every pixel of the window that no control covers shows the backdrop: the
// picture grows with the layout, so no button-face strip cuts through it.
TEST_F(WindowScaleTest, BackdropFillsTheWindowAroundEveryControl)
{
    load();
    ASSERT_EQ(form.size(), QSize(TwipsToPixelsX(form, 6885), TwipsToPixelsY(form, 5385)));
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<QRect> controls;
    for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            controls.push_back(child->geometry().adjusted(-1, -1, 1, 1));
    }
    ASSERT_EQ(controls.size(), 7u);
    int checked = 0;
    for (int y = 0; y < static_cast<int>(form.height() * ratio); ++y) {
        for (int x = 0; x < static_cast<int>(form.width() * ratio); ++x) {
            const QPoint unit(static_cast<int>((x + 0.5) / ratio), static_cast<int>((y + 0.5) / ratio));
            if (std::any_of(controls.begin(), controls.end(), [&](const QRect& r) { return r.contains(unit); }))
                continue;
            ASSERT_TRUE(BandOf(shot.pixel(x, y)).has_value()) << "device pixel " << x << ", " << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, shot.width() * shot.height() / 3);
}

// Counts the paint events of a window and its controls, and where they
// were asked to paint.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& window)
    {
        watch(&window);
        for (QWidget* child : window.findChildren<QWidget*>())
            watch(child);
    }
    void reset() { painted.clear(); }

    std::map<QWidget*, std::vector<QRegion>> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted[static_cast<QWidget*>(watched)].push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }

private:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
};

TEST_F(WindowScaleTest, ABlockRepaintsOnlyTheSpectrumsDrawingArea)
{
    load();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    PaintCounter counter(form);
    // Blocks 2 to 11 are counted; each pump step waits a little, so that the
    // window system asks for a frame after every block.
    for (int block = 0; block < 14; ++block) {
        const std::function<void()> pause = [] { QTest::qWait(5); };
        actions[block] = pause;
    }
    actions[1] = [&] { counter.reset(); };
    actions[12] = [&] {
        const auto painted = counter.painted;
        form.Close->click();
        const QRect area = form.Display->contentsRect();
        int displayPaints = 0;
        for (const auto& [widget, regions] : painted) {
            if (widget != form.Display) {
                ADD_FAILURE() << widget->metaObject()->className() << " '" << widget->objectName().toStdString()
                              << "' was painted " << regions.size() << " times";
                continue;
            }
            for (const QRegion& region : regions) {
                ++displayPaints;
                EXPECT_EQ(region.subtracted(area), QRegion())
                    << "painted beyond the drawing area: " << region.boundingRect().x() << ", "
                    << region.boundingRect().y() << ", " << region.boundingRect().width() << " x "
                    << region.boundingRect().height();
            }
        }
        EXPECT_GE(displayPaints, 5);
    };
    form.Start->click();
}

}  // namespace
}  // namespace tonehark::testing
