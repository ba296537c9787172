// The window program: the main window and its about window. The program
// `tonehark` becomes it (WindowStart.cpp) once the command line has asked
// for the window.

#include "commandline/CommandLine.h"
#include "commandline/RunCommand.h"
#include "output/Printable.h"
#include "program/DisplayCheck.h"
#include "ui/AppIcon.h"
#include "ui/WindowProgram.h"

#include <QApplication>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int CannotStart = 2;

// The display named in a report that the window cannot open it.
std::string Shown(const std::string& display, const std::string& cause)
{
    return "tonehark: cannot open the display " + tonehark::Printable(display) + (cause.empty() ? "" : " (" + cause + ")") +
           ": use --decode or --listen\n";
}

// While the toolkit starts, its words about the platform are held back: if
// it finds no display after all (the check below passed, but a platform
// tried first has no plug-in here, say), its abort becomes one line and
// status 2; if it starts, they are told as they would have been.
struct StartingToolkit {
    static inline QtMessageHandler Previous = nullptr;
    static inline std::string Display;
    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };
    static inline std::vector<Held> held;

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const std::string category = context.category != nullptr ? context.category : "";
        if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
            std::cerr << Shown(Display, {}) << std::flush;
            ::_exit(CannotStart);
        }
        if (category.rfind("qt.qpa.", 0) == 0 && type != QtFatalMsg) {
            held.push_back({type, category, text});
            return;
        }
        Previous(type, context, text);
    }

    static void started()
    {
        qInstallMessageHandler(Previous);
        for (const Held& message : held) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
            Previous(message.type, context, message.text);
        }
        held.clear();
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    // The display is looked at before the toolkit opens it: one that does
    // not answer is one line and status 2, not the toolkit's abort.
    const tonehark::Arguments given = tonehark::ReadArguments(std::vector<std::string>(argv + 1, argv + argc), true);
    std::string cause;
    const char* platformVariable = std::getenv("QT_QPA_PLATFORM");
    const std::string platform =
        given.isSet("platform") ? given.value("platform") : platformVariable != nullptr ? platformVariable : "";
    const std::string unanswering =
        tonehark::UnansweringDisplay(platform, given.value("display"), tonehark::DisplayAnswerBound, cause);
    if (!unanswering.empty()) {
        std::cerr << Shown(unanswering, cause) << std::flush;
        return CannotStart;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    StartingToolkit::Display = given.isSet("display") ? given.value("display")
                               : x11 != nullptr && *x11 != '\0' ? x11
                               : wayland != nullptr         ? wayland
                                                            : "";
    StartingToolkit::Previous = qInstallMessageHandler(StartingToolkit::handle);
    QApplication app(argc, argv);
    StartingToolkit::started();

    // What the toolkit did not take is ours to check; it hands the arguments
    // over decoded from the locale's encoding.
    std::vector<std::string> rest;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        rest.push_back(argument.toStdString());
    }
    if (const std::string problem = tonehark::CheckWindowArguments(rest); !problem.empty()) {
        return tonehark::Usage(problem);
    }
    QApplication::setApplicationName(QStringLiteral("Tonehark"));
    QApplication::setDesktopFileName(QStringLiteral("tonehark"));
    QApplication::setWindowIcon(tonehark::AppIcon());
    return tonehark::RunWindowProgram();
}
