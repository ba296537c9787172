// The whole program on the real ALSA layer: a private sound server plays a
// key sequence into a virtual input, and the main window decodes it.

#include "capture/AlsaWaveIn.h"
#include "tones/ToneGenerator.h"
#include "tests/support/VirtualInput.h"
#include "ui/DeviceComboBox.h"
#include "ui/Form1.h"
#include "ui/PictureBox.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace tonehark::testing {
namespace {

using namespace std::chrono_literals;

TEST(ProgramTest, DecodesAKeySequencePlayedIntoTheInput)
{
    VirtualInput input;
    ASSERT_TRUE(input.ok()) << input.error();

    AlsaWaveIn api;
    Form1 form(api);
    ASSERT_TRUE(form.Form_Load());
    const int entry = form.DeviceBox->findText(QString::fromStdString(input.deviceName()));
    ASSERT_GE(entry, 0) << "the virtual input is not listed";
    form.DeviceBox->setCurrentIndex(entry);
    form.show();

    const std::string keys = "159D*0#26A";
    DtmfOptions tones;
    tones.onMs = 150;
    tones.offMs = 150;
    tones.lowDbfs = -12;
    tones.highDbfs = -12;

    // Once capture runs, the keys are played; the program is closed as soon
    // as they have all been decoded, or after 20 seconds.
    bool played = false;
    bool barsSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form.captureLoop().capturing())
            return;
        if (!played) {
            input.play(GenerateDtmf(keys, tones));
            played = true;
        }
        const QImage picture = form.Display->picture().toImage();
        for (int x = 1; x < picture.width() && !barsSeen; ++x)
            barsSeen = picture.pixel(x, 40) == qRgb(255, 128, 0);
        if (form.Text1->QLineEdit::text().size() > static_cast<int>(keys.size()) ||
            std::chrono::steady_clock::now() > deadline)
            form.Close->click();
    });
    watch.start(20);
    QTimer::singleShot(0, form.Start, &QPushButton::click);

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(played);
    EXPECT_TRUE(barsSeen) << "no bar reached halfway up the spectrum area";
    EXPECT_EQ(form.Text1->text(), " " + keys);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace tonehark::testing
