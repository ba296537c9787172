// The window program: the main window and its about window. The program
// `tonehark` becomes it (WindowStart.cpp) once the command line has asked
// for the window.

#include "commandline/CommandLine.h"
#include "commandline/RunCommand.h"
#include "ui/AppIcon.h"
#include "ui/WindowProgram.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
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
