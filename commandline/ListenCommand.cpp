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

// The keys as the capture hears them, each told to the output together
// with where the capture has come to, so that its time of day is known.
class HeardKeys : public KeyListener {
public:
    explicit HeardKeys(KeyOutput& out)
        : Out(out)
    {
    }
    // The capture that hears them.
    void heardBy(const CaptureLoop& loop) { Loop = &loop; }

    void keyAppended(char key, std::int64_t at) override
    {
        arrived();
        Out.keyAppended(key, at);
    }
    void keyReleased(char key, std::int64_t at) override
    {
        arrived();
        Out.keyReleased(key, at);
    }
    void keyMeasured(char key, std::int64_t at, const KeyMeasures& measures) override
    {
        arrived();
        Out.keyMeasured(key, at, measures);
    }
    void pressRejected(const RejectedPress& press) override
    {
        arrived();
        Out.pressRejected(press);
    }

private:
    void arrived()
    {
        if (Loop != nullptr) {
            Out.arrived(Loop->samplesAnalysed(), WallClock::now());
        }
    }

    KeyOutput& Out;
    const CaptureLoop* Loop = nullptr;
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

int RunListen(WaveInApi& api, DeviceNames& devices, KeyOutput& keys, UserMessages& messages, const StopRequest& stop,
              const std::optional<std::string>& asked)
{
    NoDrawing display;
    DiscardedText text;
    CaptureLoop* running = nullptr;
    // The loop hands over to the "window" after every block and, while it
    // waits for one, every PumpInterval: the moment to see whether the run
    // is to end, and whether the line of keys in hand is over.
    const auto pumpEvents = [&] {
        keys.waited(running->samplesAnalysed(), KeySequence::Clock::now());
        if (stop.requested() || !keys.ok()) {
            running->CloseDevice();
            running->requestEnd();
        }
    };
    // An input that does not open is named, with the layer's reason.
    const auto openFailed = [&](UINT device) {
        UINT tried = device;
        const std::string reason = api.waveInOpenFailure(&tried);
        std::string name = asked.value_or(std::string());
        if (name.empty()) {
            for (const DeviceNames::Entry& entry : devices.entries) {
                if (entry.device == tried) {
                    name = entry.name;
                    break;
                }
            }
        }
        messages.showMessage("cannot open the input" + (name.empty() ? std::string() : " '" + name + "'") + ": " +
                                 (reason.empty() ? "it did not open" : reason),
                             {}, MessageIcon::Exclamation);
    };
    HeardKeys heard(keys);
    CaptureLoop loop(api, {devices, display, text, messages, pumpEvents, &heard, StopInterval, openFailed});
    heard.heardBy(loop);
    running = &loop;
    loop.audioFFT().BuildReverseTable();
    loop.BarScale = 100;

    keys.begin({}, InputKind::Capture);
    if (!stop.requested()) {
        loop.Start_Click();
    }
    // A capture that began has its line of keys, if only an empty one.
    if (loop.waveIn() != 0) {
        keys.end(loop.samplesAnalysed());
    }
    if (!keys.ok()) {
        messages.showMessage(WriteFailure(keys), {}, MessageIcon::Exclamation);
        return ListenFailed;
    }
    return stop.requested() ? ListenStopped : ListenFailed;
}

}  // namespace tonehark
