#pragma once

#include "tests/support/ScriptedWaveIn.h"
#include "tests/ui/Settle.h"
#include "ui/Form1.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace tonehark::testing {

// What a window test plays into the scripted input while capture runs: block
// b (the b-th wait's) carries blockFor(b), and the action listed for b runs at
// the event pump step after it. A capture still running after `limit` blocks
// is a failure, and Close ends it. The script is read as the blocks are
// waited for, so it may be written after attaching.
struct BlockScript {
    std::function<std::vector<std::int16_t>(int block)> blockFor;
    std::map<int, std::function<void()>> actions;
    int limit = 400;

    void attach(ScriptedWaveIn& api, Form1& form)
    {
        api.onWait = [this, &api, &form] {
            const int block = api.count("wait") - 1;
            api.blocks.push_back(blockFor(block));
            if (block >= limit) {
                ADD_FAILURE() << "capture did not end";
                QTimer::singleShot(0, form.Close, &QPushButton::click);
            }
            const auto action = actions.find(block);
            if (action != actions.end())
                QTimer::singleShot(0, &form, action->second);
        };
    }
};

// A main window on the scripted input, shown by load(), with the blocks and
// actions that a test plays into it (a fixture writes play.blockFor, and
// play.limit where another suits it); taken down with the test.
class ScriptedWindowTest : public ::testing::Test {
protected:
    ScriptedWindowTest() { play.attach(api, form); }
    ~ScriptedWindowTest() override
    {
        form.hide();
        delete form.aboutWindow();
        Settle();
    }

    void load()
    {
        ASSERT_TRUE(form.Form_Load());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    ScriptedWaveIn api;
    Form1 form{api};
    BlockScript play;
    std::map<int, std::function<void()>>& actions = play.actions;
};

}  // namespace tonehark::testing
