// Start-up on Linux: make sure there is a display to talk to, create the application, then
// run ProgramEntry: the window and the event loop until the window is closed.
#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QString>
#include <QWindow>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/application_qt.h"
#include "app/countdown_state.h"
#include "app/display_choice.h"
#include "ui/main_window_qt.h"

namespace {

constexpr int kFatalExitCode = -1;

constexpr char kNoWindowMessage[] = "无法创建主窗口。";
constexpr char kNoWindowStderr[] =
    "shutdown-timer: 无法创建主窗口 (the main window could not be created)\n";

std::string displayProblem;  // said if Qt gives up while connecting to the display

void SayNoDisplay(const std::string& problem) {
    std::fprintf(stderr, "shutdown-timer: 无法打开窗口 (no display to show the window on: %s)\n",
                 problem.c_str());
}

bool PlatformPluginInstalled(const char* fileName) {
    const QString directory = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    return QFileInfo::exists(directory + QStringLiteral("/platforms/") + QLatin1String(fileName));
}

// Without a usable display QApplication aborts with a core dump, so the platform is chosen,
// and a missing display or plugin caught, before it is created.
bool ChooseDisplayOrSayWhyNot() {
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    const QByteArray xDisplay = qgetenv("DISPLAY");
    const QByteArray waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    const DisplayEnvironment environment{
        {requested.constData(), static_cast<size_t>(requested.size())},
        {xDisplay.constData(), static_cast<size_t>(xDisplay.size())},
        {waylandDisplay.constData(), static_cast<size_t>(waylandDisplay.size())},
        PlatformPluginInstalled("libqxcb.so"),
        PlatformPluginInstalled("libqwayland-generic.so") ||
            PlatformPluginInstalled("libqwayland-egl.so"),
    };
    const DisplayChoice choice = ChooseDisplay(environment);
    if (!choice.problem.empty()) {
        SayNoDisplay(choice.problem);
        return false;
    }
    if (!choice.platforms.empty()) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(choice.platforms));
    }
    displayProblem = UnreachableDisplayProblem(environment);
    return true;
}

// A display that is named but cannot be reached still makes Qt give up while the application
// is being created; this turns its abort into the program's own fatal start-up error.
void ExitOnFatalStartupMessage(QtMsgType type,
                               const QMessageLogContext& /*context*/,
                               const QString& message) {
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    if (type == QtFatalMsg) {
        SayNoDisplay(displayProblem);
        std::_Exit(kFatalExitCode);
    }
}

int ProgramEntry() {
    CountdownSeconds = 0;
    MainWindow window;
    window.show();
    if (window.windowHandle() == nullptr || !window.isVisible()) {
        std::fputs(kNoWindowStderr, stderr);
        QMessageBox::critical(nullptr, QString::fromUtf8("定时关机"),
                              QString::fromUtf8(kNoWindowMessage));
        return kFatalExitCode;
    }
    // Closing the window ends the loop; a countdown still running is abandoned with it.
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (!ChooseDisplayOrSayWhyNot()) {
        return kFatalExitCode;
    }
    const QtMessageHandler previous = qInstallMessageHandler(ExitOnFatalStartupMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);

    SetUpApplication();
    const int exitCode = ProgramEntry();
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Qt 6.4's Wayland client can deadlock while it closes its display connection (its
        // event thread waits for a read that the main thread prepared and never finishes),
        // leaving a process without a window that never ends. By now the window is gone, and
        // what remains (the connections to the compositor and the buses) goes with the process.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
