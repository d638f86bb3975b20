// Test driver for the logind power service: the real window, window operations, power-off and
// keep-awake code, run on command by tests/system/logind_test.py against a mock logind on a
// private bus. One command per line on stdin, one answer per line on stdout:
//   power          -> "power 1|0"       a forced power-off request and logind's verdict, once
//                                       it comes (the event loop runs meanwhile)
//   awake 1|0      -> "awake 1|0"       KeepSystemAwake and its result
//   run MS         -> "ran"             the event loop runs for MS milliseconds
//   countdown S    -> "confirmed", then "caption X at=MS" on every tick, then
//                     "end caption=X count=N": a type-1 entry of one minute is confirmed in the
//                     window, then the count is cut to S; MS is when the caption changed, in ms
//                     from just before the confirmation. The run ends two periods after the
//                     last change (a tick left running would be due one period later and
//                     arrive within its own period), and only once the label has been painted
//                     showing its last caption: a window frozen after the last tick never ends.
// After each answer, "logind_probe: answered" on stderr: the program's own stderr lines for
// that command are all out before it. Between commands the event loop runs, as the program's
// does, so that answers from the buses that come later are taken in.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "app/countdown_state.h"
#include "scheduler/integer_text.h"
#include "system/keep_awake.h"
#include "system/power_logind.h"
#include "ui/main_window_qt.h"

namespace {

void Say(const std::string& line) {
    std::cout << line << std::endl;
}

// This driver powers off for real on a real system bus. It runs only where the test driver has
// named the private bus it started, and that bus is the one the D-Bus library will use.
void RefuseTheRealSystemBus() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* privateBus = std::getenv("SHUTDOWN_TIMER_PRIVATE_BUS");
    if (address == nullptr || privateBus == nullptr || std::strcmp(address, privateBus) != 0 ||
        std::strstr(address, "/run/dbus/system_bus_socket") != nullptr) {
        std::fputs("logind_probe: refusing to run without a private system bus\n", stderr);
        std::abort();
    }
}

constexpr qint64 kPeriodMs = 1000;

// The caption a label showed when it was last painted.
class PaintWatch : public QObject {
   public:
    explicit PaintWatch(QLabel* label) : label_(label) { label->installEventFilter(this); }

    QString painted;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            painted = label_->text();
        }
        return QObject::eventFilter(watched, event);
    }

   private:
    QLabel* label_;
};

void RunCountdown(int32_t seconds) {
    MainWindow window;
    window.show();
    auto* label = qobject_cast<QLabel*>(window.ControlWidget(Control::标签7));
    qobject_cast<QAbstractButton*>(window.ControlWidget(Control::单选框1))->click();
    qobject_cast<QLineEdit*>(window.ControlWidget(Control::编辑框1))->setText(QStringLiteral("1"));
    QElapsedTimer sinceConfirm;
    sinceConfirm.start();
    qobject_cast<QAbstractButton*>(window.ControlWidget(Control::按钮1))->click();
    CountdownSeconds = seconds;
    Say("confirmed");

    QElapsedTimer sinceChange;
    sinceChange.start();
    QString shown = label->text();
    PaintWatch paints(label);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (label->text() != shown) {
            shown = label->text();
            sinceChange.restart();
            Say("caption " + shown.toStdString() + " at=" + std::to_string(sinceConfirm.elapsed()));
        } else if (sinceChange.elapsed() > 2 * kPeriodMs && paints.painted == shown) {
            loop.quit();
        }
    });
    poll.setTimerType(Qt::PreciseTimer);
    poll.start(1);
    loop.exec();
    Say("end caption=" + shown.toStdString() + " count=" + FormatInteger(CountdownSeconds));
}

void RunCommand(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "power") {
        QEventLoop loop;
        int verdict = -1;
        RequestPowerOff(true, [&](bool accepted) {
            verdict = accepted ? 1 : 0;
            loop.quit();
        });
        if (verdict < 0) {
            loop.exec();
        }
        Say("power " + std::to_string(verdict));
    } else if (command == "awake") {
        int awake = 0;
        words >> awake;
        Say(std::string("awake ") + (KeepSystemAwake(awake != 0) ? "1" : "0"));
    } else if (command == "run") {
        int ms = 0;
        words >> ms;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        Say("ran");
    } else if (command == "countdown") {
        int seconds = 0;
        words >> seconds;
        RunCountdown(seconds);
    } else {
        Say("unknown " + command);
    }
    std::fputs("logind_probe: answered\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
    RefuseTheRealSystemBus();
    QApplication application(argc, argv);
    // The probe ends with its input; a countdown's window closing is no reason to.
    QApplication::setQuitOnLastWindowClosed(false);
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<size_t>(got));
        // A countdown runs its own loop; the next command waits for it.
        input.setEnabled(false);
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            RunCommand(line);
        }
        input.setEnabled(true);
    });
    return QApplication::exec();
}
