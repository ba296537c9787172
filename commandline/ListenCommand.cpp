#include "commandline/ListenCommand.h"

#include "analysis/DiscardedText.h"
#include "analysis/DrawingSurface.h"
#include "capture/CaptureLoop.h"
#include "output/Printable.h"

namespace tonehark {

namespace {

// While a block is awaited, a stop is looked for this often: soon enough to
// end at once for a person, and seldom enough that the wait for a block
// (about 46 ms) is not cut in two.
constexpr std::chrono::milliseconds StopInterval{200};

// No spectrum is drawn without a window.
class NoDrawing : public DrawingSurface {
public:
    void clear() override {}
    void moveTo(float /*x*/, float /*y*/) override {}
    void lineTo(float /*x*/, float /*y*/) override {}
};

}  // namespace

ErrorLines::ErrorLines(std::ostream& err)
    : Err(err)
{
}

void ErrorLines::showMessage(const std::string& text, const std::string& /*title*/, MessageIcon /*icon*/)
{
    Err << "tonehark: " << Printable(text) << '\n';
    Err.flush();
}

int RunListen(WaveInApi& api, DeviceBox& devices, KeyOutput& keys, UserMessages& messages, const StopRequest& stop)
{
    NoDrawing display;
    DiscardedText text;
    CaptureLoop* running = nullptr;
    // The loop hands over to the "window" after every block and, while it
    // waits for one, every PumpInterval: the moment to see whether the run
    // is to end.
    const auto pumpEvents = [&] {
        if (stop.requested() || !keys.ok()) {
            running->CloseDevice();
            running->requestEnd();
        }
    };
    CaptureLoop loop(api, {devices, display, text, messages, pumpEvents, &keys, StopInterval});
    running = &loop;
    loop.audioFFT().BuildReverseTable();
    loop.BarScale = 100;

    keys.begin({});
    if (!stop.requested()) {
        loop.Start_Click();
    }
    // A capture that began has its line of keys, if only an empty one.
    if (loop.waveIn() != 0) {
        keys.end(loop.samplesAnalysed());
    }
    if (!keys.ok()) {
        messages.showMessage("cannot write the keys to standard output", {}, MessageIcon::Exclamation);
        return ListenFailed;
    }
    return stop.requested() ? ListenStopped : ListenFailed;
}

}  // namespace tonehark
