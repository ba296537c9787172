// Screenshots of both windows on a real X server (run under with_xvfb.sh),
// checked for the backdrop's colours and the controls' places.

#include "tests/ui/ScriptedWindow.h"
#include "tests/ui/TestColors.h"
#include "ui/Backdrop.h"
#include "ui/Form1.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"
#include "ui/X11Properties.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonehark::testing {
namespace {

const QRgb Blue = qRgb(0, 57, 173);
const QRgb LightestBand = qRgb(145, 189, 249);

// What the X server shows, after everything pending has been drawn.
QImage Screenshot(const char* name)
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QStringLiteral("%1.png").arg(QString::fromLatin1(name)));
    return shot;
}

// Every control covers its place: inside, the screen differs from the
// backdrop picture somewhere; a pixel ring just outside shows the picture.
void ExpectCoversItsPlace(const QImage& shot, QPoint origin, const QImage& backdrop, const QRect& place,
                          const char* name)
{
    SCOPED_TRACE(name);
    int differing = 0;
    for (int y = place.top() + 3; y <= place.bottom() - 3; ++y)
        for (int x = place.left() + 3; x <= place.right() - 3; ++x)
            differing += shot.pixel(origin + QPoint(x, y)) != backdrop.pixel(x, y);
    EXPECT_GT(differing, (place.width() - 6) * (place.height() - 6) / 2);

    const QRect ring = place.adjusted(-2, -2, 2, 2);
    for (int x = ring.left(); x <= ring.right(); x += 3) {
        EXPECT_EQ(shot.pixel(origin + QPoint(x, ring.top())), backdrop.pixel(x, ring.top())) << x;
        EXPECT_EQ(shot.pixel(origin + QPoint(x, ring.bottom())), backdrop.pixel(x, ring.bottom())) << x;
    }
    for (int y = ring.top(); y <= ring.bottom(); y += 3) {
        EXPECT_EQ(shot.pixel(origin + QPoint(ring.left(), y)), backdrop.pixel(ring.left(), y)) << y;
        EXPECT_EQ(shot.pixel(origin + QPoint(ring.right(), y)), backdrop.pixel(ring.right(), y)) << y;
    }
}

class ScreenshotTest : public ScriptedWindowTest {
protected:
    ScreenshotTest() { api.devices = {{"Virtual card", WAVE_FORMAT_1M16}}; }

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under with_xvfb.sh";
        ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96);
    }

    // The main window and, over it, the about window that its About opened.
    frmAbout* showMainAndAbout()
    {
        load();
        form.About->click();
        frmAbout* about = form.aboutWindow();
        if (about == nullptr || !QTest::qWaitForWindowExposed(about)) {
            ADD_FAILURE() << "About showed no about window";
            return nullptr;
        }
        return about;
    }

    const QImage backdrop = MakeBackdrop().convertToFormat(QImage::Format_RGB32);
};

TEST_F(ScreenshotTest, MainWindow)
{
    load();
    const QImage shot = Screenshot("main_window");
    const QPoint origin = form.mapToGlobal(QPoint(0, 0));
    ASSERT_TRUE(shot.rect().contains(QRect(origin, QSize(459, 359))));

    // The backdrop where no control lies: the lightest band in the corner,
    // the bands' edge, and deep blue on the right.
    for (QPoint p : {QPoint(2, 2), QPoint(20, 300), QPoint(300, 5), QPoint(306, 0), QPoint(450, 10),
                     QPoint(440, 350), QPoint(150, 280), QPoint(5, 200), QPoint(458, 358)}) {
        EXPECT_EQ(shot.pixel(origin + p), backdrop.pixel(p)) << p.x() << ", " << p.y();
    }
    EXPECT_EQ(shot.pixel(origin + QPoint(2, 2)), LightestBand);
    EXPECT_EQ(shot.pixel(origin + QPoint(450, 10)), Blue);

    // Each control at its place, the pale yellow ones in their colour.
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(96, 56, 161, 25), "Text1");
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(288, 56, 65, 33), "Command1");
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(96, 128, 255, 81), "Display");
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(104, 232, 249, 24), "DeviceBox");
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(40, 304, 89, 33), "Start");
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(184, 304, 89, 33), "Close");
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(330, 304, 89, 33), "About");
    EXPECT_EQ(shot.pixel(origin + QPoint(96 + 140, 56 + 12)), PaleYellow);
    EXPECT_EQ(shot.pixel(origin + QPoint(104 + 200, 232 + 4)), PaleYellow);
    // The spectrum area: plain pale yellow inside its sunken border.
    for (int y = 128 + 2; y < 128 + 81 - 2; y += 5)
        for (int x = 96 + 2; x < 96 + 255 - 2; x += 5)
            ASSERT_EQ(shot.pixel(origin + QPoint(x, y)), PaleYellow) << x << ", " << y;
    EXPECT_NE(shot.pixel(origin + QPoint(96, 160)), PaleYellow);
    EXPECT_NE(shot.pixel(origin + QPoint(97, 160)), PaleYellow);

    // Beyond the picture, the button-face colour.
    form.resize(700, 520);
    const QImage larger = Screenshot("main_window_larger");
    const QRgb buttonFace = form.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(larger.pixel(origin + QPoint(680, 20)), buttonFace);
    EXPECT_EQ(larger.pixel(origin + QPoint(20, 500)), buttonFace);
    EXPECT_EQ(larger.pixel(origin + QPoint(639, 479)), backdrop.pixel(639, 479));
    EXPECT_EQ(larger.pixel(origin + QPoint(2, 2)), LightestBand);
}

TEST_F(ScreenshotTest, AboutWindow)
{
    frmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QImage shot = Screenshot("about_window");
    const QPoint origin = about.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(origin, QPoint(156, 129));

    for (QPoint p : {QPoint(1, 1), QPoint(30, 150), QPoint(380, 2), QPoint(380, 235), QPoint(3, 235)})
        EXPECT_EQ(shot.pixel(origin + p), backdrop.pixel(p)) << p.x() << ", " << p.y();
    EXPECT_EQ(shot.pixel(origin + QPoint(1, 1)), LightestBand);
    EXPECT_EQ(shot.pixel(origin + QPoint(380, 2)), Blue);

    // The separator: a grey row with a white row below it.
    for (int x = 10; x < 376; x += 15) {
        EXPECT_EQ(shot.pixel(origin + QPoint(x, 192)), qRgb(128, 128, 128)) << x;
        EXPECT_EQ(shot.pixel(origin + QPoint(x, 193)), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(shot.pixel(origin + QPoint(x, 195)), backdrop.pixel(x, 195)) << x;
    }
    ExpectCoversItsPlace(shot, origin, backdrop, QRect(136, 200, 84, 23), "cmdOK");

    // The labels' letters are drawn over the picture, inside their places;
    // around them the picture shows through.
    struct Text {
        QLabel* label;
        QRgb colour;
    };
    for (const Text& text : {Text{about.lblTitle, qRgb(0, 0, 0)}, Text{about.lblDescription, qRgb(0, 0, 0)},
                             Text{about.Label1, about.Label1->palette().color(QPalette::WindowText).rgb()}}) {
        SCOPED_TRACE(text.label->objectName().toStdString());
        const QRect place = text.label->geometry();
        int letters = 0;
        int picture = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                const QRgb shown = shot.pixel(origin + QPoint(x, y));
                letters += shown == text.colour;
                picture += shown == backdrop.pixel(x, y);
            }
        EXPECT_GT(letters, 40);
        EXPECT_GT(picture, place.width() * place.height() / 2);
    }
}

// The about window asks for a fixed dialog frame: a title bar with a close
// box and nothing else (no window menu, where the icon would go, no resize
// handles or resizing), no task-bar entry and no icon, and it belongs to the
// main window. The main window keeps its task-bar entry.
TEST_F(ScreenshotTest, AboutWindowAsksForAFixedFrameWithoutIconOrTaskBarEntry)
{
    frmAbout* about = showMainAndAbout();
    ASSERT_NE(about, nullptr);

    xcb_connection_t* connection = X11Connection();
    ASSERT_NE(connection, nullptr);
    const auto values = [connection](const QWidget& window, const char* property) {
        return X11PropertyValues(connection, static_cast<xcb_window_t>(window.winId()), X11Atom(connection, property),
                                 XCB_GET_PROPERTY_TYPE_ANY);
    };
    const auto atom = [connection](const char* name) { return X11Atom(connection, name); };
    // Functions and decorations are flagged; move and close; border and title.
    EXPECT_EQ(values(*about, "_MOTIF_WM_HINTS"),
              (std::vector<std::uint32_t>{(1 << 0) | (1 << 1), (1 << 2) | (1 << 5), (1 << 1) | (1 << 3), 0, 0}));
    const auto states = values(*about, "_NET_WM_STATE");
    ASSERT_TRUE(states.has_value());
    EXPECT_NE(std::find(states->begin(), states->end(), atom("_NET_WM_STATE_SKIP_TASKBAR")), states->end());
    EXPECT_EQ(values(*about, "_NET_WM_ICON"), std::nullopt);
    EXPECT_EQ(values(*about, "WM_TRANSIENT_FOR"), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(form.winId())}));
    const auto types = values(*about, "_NET_WM_WINDOW_TYPE");
    ASSERT_TRUE(types.has_value());
    ASSERT_FALSE(types->empty());
    EXPECT_EQ(types->front(), atom("_NET_WM_WINDOW_TYPE_DIALOG"));

    const auto mainStates = values(form, "_NET_WM_STATE").value_or(std::vector<std::uint32_t>{});
    EXPECT_EQ(std::find(mainStates.begin(), mainStates.end(), atom("_NET_WM_STATE_SKIP_TASKBAR")),
              mainStates.end());
}

// The about window, left open behind the main window, comes to the front
// when About is pressed again.
TEST_F(ScreenshotTest, AboutAgainRaisesTheAboutWindowOverTheMainWindow)
{
    frmAbout* about = showMainAndAbout();
    ASSERT_NE(about, nullptr);
    const QPoint aboutOrigin = about->mapToGlobal(QPoint(0, 0));
    const QRect mainPlace(form.mapToGlobal(QPoint(0, 0)), form.size());
    // Where the about window's separator lies over the main window.
    const QPoint separator = aboutOrigin + QPoint(40, 192);
    ASSERT_TRUE(mainPlace.contains(separator));
    EXPECT_EQ(Screenshot("about_in_front").pixel(separator), qRgb(128, 128, 128));

    form.raise();
    form.activateWindow();
    EXPECT_NE(Screenshot("about_behind").pixel(separator), qRgb(128, 128, 128));

    form.About->click();
    EXPECT_EQ(Screenshot("about_raised").pixel(separator), qRgb(128, 128, 128));
    EXPECT_TRUE(QTest::qWaitForWindowActive(about));
}

}  // namespace
}  // namespace tonehark::testing
