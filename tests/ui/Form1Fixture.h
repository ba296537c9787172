#pragma once

// The main window on a scripted input layer with three devices, whose
// blocks carry the keys of a script.

#include "tests/support/ScriptedWaveIn.h"
#include "tests/ui/ModalBoxCloser.h"
#include "tests/ui/ScriptedWindow.h"
#include "tones/ToneGenerator.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace tonehark::testing {

// Block b of a key's two tones, sounding steadily from the first block on.
inline std::vector<std::int16_t> KeyBlock(char key, int block)
{
    const auto [low, high] = KeyFrequencies(key);
    std::vector<std::int16_t> samples(BlockSamples);
    for (int n = 0; n < BlockSamples; ++n) {
        const double t = (block * BlockSamples + n) / SampleRate;
        samples[n] = static_cast<std::int16_t>(std::lround(6000 * std::sin(2 * std::numbers::pi * low * t) +
                                                           6000 * std::sin(2 * std::numbers::pi * high * t)));
    }
    return samples;
}

class Form1Test : public ScriptedWindowTest {
protected:
    Form1Test()
    {
        api.devices = {{"Mic A", WAVE_FORMAT_1M16 | WAVE_FORMAT_4S16},
                       {"Line B", WAVE_FORMAT_1S16},
                       {"USB C", WAVE_FORMAT_1M16}};
        // Block b carries the key script[b] ('.' and past the end: silence).
        play.blockFor = [this](int block) {
            const bool keyed = block < static_cast<int>(script.size()) && script[block] != '.';
            return keyed ? KeyBlock(script[block], block) : std::vector<std::int16_t>{};
        };
    }
    // Runs the program's event loop until it ends; fails after 20 s.
    int runProgram()
    {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the program did not end";
            QCoreApplication::exit(99);
        });
        guard.start(20000);
        return QApplication::exec();
    }
    std::vector<frmAbout*> aboutWindows() const
    {
        std::vector<frmAbout*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* about = dynamic_cast<frmAbout*>(window); about && about->isVisible())
                shown.push_back(about);
        }
        return shown;
    }

    std::string script;
};

// A modal box with the given text, title and icon and a single OK button.
inline void ExpectModalBox(const ModalBoxCloser::Seen& box, const std::string& text, const std::string& title,
                    QMessageBox::Icon icon)
{
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.title, title);
    EXPECT_EQ(box.icon, icon);
    EXPECT_EQ(box.buttons, 1);
    EXPECT_TRUE(box.modal);
}

}  // namespace tonehark::testing
