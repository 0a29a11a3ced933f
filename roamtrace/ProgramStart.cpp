#include "roamtrace/ProgramStart.h"

#include "roamtrace/CommandLine.h"
#include "roamtrace/DemoRecording.h"
#include "roamtrace/MainApplication.h"
#include "roamtrace/gpsutils/io/ProjectInfo.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "runtime/ModemPort.h"
#include "runtime/ProgramDirectory.h"
#include "runtime/Screen.h"
#include "runtime/SerialPort.h"
#include "runtime/Vm.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace roamtrace {

// What the GPS connections take from the program: the serial port, the program directory, the
// error report and the developer switches of the command line (user-interface thread).
void ProgramStart::wireGpsRuntime(MainApplication& app, const CommandLine& options)
{
    app.myGpsEnvironment.portMaker = ivu::SerialPort::maker();
    app.myGpsEnvironment.modemPortMaker = ivu::ModemPort::maker();
    app.myGpsEnvironment.programDirectory = std::filesystem::path(ivu::ProgramDirectory::path().toStdString());
    app.myGpsEnvironment.errorReport = [&app](const std::string& message, const std::string& error) {
        std::fprintf(stderr, "roamtrace: %s: %s\n", message.c_str(), error.c_str());
        // From the reading thread: the texts cross to the UI thread as copies.
        QMetaObject::invokeMethod(
            &app,
            [&app, m = QString::fromStdString(message), e = QString::fromStdString(error)] {
                app.gpsProblemReported(m, e);
            },
            Qt::QueuedConnection);
    };
    gpsutils::SerialGPSConnection::isLogging = options.capture;
    if (!options.replayFile.isEmpty()) {
        gpsutils::SerialGPSConnection::isEmulating = true;
        app.setReplayFile(options.replayFile);
    }
}

int ProgramStart::main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine options;
    switch (options.parse(arguments)) {
    case CommandLine::Outcome::Help:
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    case CommandLine::Outcome::Version:
        std::printf("roamtrace (%s) %s\n%s\n", gpsutils::ProjectInfo::NAME, gpsutils::ProjectInfo::VERSION,
            gpsutils::ProjectInfo::ADDRESS);
        return 0;
    case CommandLine::Outcome::Error:
        std::fprintf(stderr, "roamtrace: %s\n%s", qPrintable(options.error), qPrintable(CommandLine::usage()));
        return 2;
    case CommandLine::Outcome::Run:
        break;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("roamtrace: no display found (DISPLAY and WAYLAND_DISPLAY are not set)\n", stderr);
        return 1;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RoamTrace"));
    if (options.screen.isValid())
        ivu::Screen::setSize(options.screen);
    // The demo keeps the user's own settings and logs out of it: a scratch directory for the
    // run, unless --home names one.
    QTemporaryDir scratch;
    QString demoRecording;
    QString demoMaps;
    if (options.demo) {
        demoRecording = DemoRecording::find(QCoreApplication::applicationDirPath());
        if (demoRecording.isEmpty()) {
            std::fprintf(stderr, "roamtrace: the demo recording %s was not found; set %s to its folder\n",
                DemoRecording::FILENAME, DemoRecording::ENVIRONMENT);
            return 1;
        }
        if (options.home.isEmpty()) {
            if (!scratch.isValid()) {
                std::fprintf(
                    stderr, "roamtrace: cannot make a scratch directory: %s\n", qPrintable(scratch.errorString()));
                return 1;
            }
            options.home = scratch.path();
        }
        std::fprintf(
            stderr, "roamtrace: demo replaying %s in %s\n", qPrintable(demoRecording), qPrintable(options.home));
        demoMaps = DemoRecording::findMaps(QCoreApplication::applicationDirPath());
        if (demoMaps.isEmpty())
            std::fprintf(stderr,
                "roamtrace: the demo maps (%s, drawn by the build) were not found: Navigate shows no map\n",
                DemoRecording::MAPSDIR);
    }
    if (!ivu::ProgramDirectory::init(options.home)) {
        std::fprintf(
            stderr, "roamtrace: cannot create the program directory %s\n", qPrintable(ivu::ProgramDirectory::path()));
        return 1;
    }

    // Past a file size limit a write then fails with EFBIG and is reported, instead of the
    // process being killed in the middle of a line.
    std::signal(SIGXFSZ, SIG_IGN);
    MainApplication app;
    wireGpsRuntime(app, options);
    if (options.demo)
        app.startDemo(demoRecording, demoMaps);
    ivu::Vm::installTerminationHandler([&app] { app.terminate(); });
    return app.run() ? 0 : 1;
}

} // namespace roamtrace
