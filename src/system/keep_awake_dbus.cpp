// Keeping the machine awake on Linux. Each desktop's power manager obeys its own inhibitor, so
// while a countdown runs the program holds every one whose service is present, and none that
// keeps the screen from blanking or locking where the desktop separates the two:
//
//   GNOME, Cinnamon, MATE   org.gnome.SessionManager.Inhibit with flag 4 (suspend) only: their
//                           power managers never consult logind's inhibitors, and flag 8 (idle)
//                           would also keep the screen from blanking and locking.
//   KDE Plasma, Xfce        org.freedesktop.PowerManagement.Inhibit. PowerDevil still blanks
//                           and locks on its own schedule; xfce4-power-manager 4.18 holds its
//                           blanking off with it too and offers nothing narrower.
//   logind's IdleAction     a logind "idle" block, held only when logind.conf makes logind
//                           itself act on idleness with something other than a lock. The same
//                           block keeps KDE's screen on and stops swayidle's and hypridle's lock,
//                           so it is not held where logind would do nothing with idleness.
//
// Never a logind "sleep" block: closing the lid or choosing Suspend still puts the machine to
// sleep. Every call is asynchronous, so a slow logind or polkit never freezes the window; a
// service that answers late is still used, and one that appears later (a power manager started
// after the program) gets its inhibitor then. When nothing at all is held, one line on stderr
// says so, and the countdown goes on.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "system/keep_awake.h"

namespace {

const QString kAppId = QStringLiteral("shutdown-timer");
// Shown by the desktops' "what keeps the machine awake" lists and by systemd-inhibit --list.
const QString kReason = QString::fromUtf8("倒计时结束时关机 (counting down to a power-off)");
const QString kLogind = QStringLiteral("org.freedesktop.login1");

// org.gnome.SessionManager's GSM_INHIBITOR_FLAG_SUSPEND.
constexpr uint kSessionFlagSuspend = 4;
// A service slow to answer (logind waiting on a polkit that is still starting) is waited for
// far longer than D-Bus's default 25 s: its inhibitor is still wanted when the answer comes, and
// the window does not wait for it meanwhile.
constexpr int kCallTimeoutMs = 10 * 60 * 1000;

enum class Service { SessionManager, PowerManagement, Logind };

enum class Stage {
    Idle,           // nothing held, nothing asked
    AskingAction,   // logind only: what it does with idleness
    AskingInhibit,  // the inhibitor is on its way
    Held,
};

struct Inhibitor {
    explicit Inhibitor(Service of) : service(of) {}

    Service service;
    Stage stage = Stage::Idle;
    bool reappeared = false;  // the service came back while a request to it was on its way
    uint cookie = 0;          // the session services' handle
    int descriptor = -1;      // logind's: the inhibitor lasts while this stays open
    QString whyNot;           // why nothing is held here, for the line on stderr
};

QString BusName(Service service) {
    switch (service) {
        case Service::SessionManager:
            return QStringLiteral("org.gnome.SessionManager");
        case Service::PowerManagement:
            return QStringLiteral("org.freedesktop.PowerManagement");
        case Service::Logind:
            break;
    }
    return kLogind;
}

QDBusConnection Connection(Service service) {
    return service == Service::Logind ? QDBusConnection::systemBus()
                                      : QDBusConnection::sessionBus();
}

QDBusMessage Call(Service service, const QString& method, const QList<QVariant>& arguments) {
    QString path;
    QString interface;
    switch (service) {
        case Service::SessionManager:
            path = QStringLiteral("/org/gnome/SessionManager");
            interface = QStringLiteral("org.gnome.SessionManager");
            break;
        case Service::PowerManagement:
            path = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
            interface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
            break;
        case Service::Logind:
            path = QStringLiteral("/org/freedesktop/login1");
            interface = method == QLatin1String("Get")
                            ? QStringLiteral("org.freedesktop.DBus.Properties")
                            : QStringLiteral("org.freedesktop.login1.Manager");
            break;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(BusName(service), path, interface, method);
    call.setArguments(arguments);
    // A desktop's power manager is the desktop's to start, never this program's; and nobody
    // may be at the machine to answer a password prompt.
    call.setAutoStartService(service == Service::Logind);
    call.setInteractiveAuthorizationAllowed(false);
    return call;
}

bool IsAbsent(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// logind set to do nothing with idleness, or to lock: the idle block would hold nothing a
// countdown needs held, and would keep KDE's screen on and swayidle's lock off. A machine left
// counting down for hours still locks when its user walks away.
bool IdleActionNeedsNoBlock(const QString& action) {
    return action == QLatin1String("ignore") || action == QLatin1String("lock");
}

class KeepAwake : public QObject {
   public:
    explicit KeepAwake(QObject* parent) : QObject(parent) {
        for (Inhibitor& inhibitor : inhibitors_) {
            QDBusConnection bus = Connection(inhibitor.service);
            if (!bus.isConnected()) {
                continue;
            }
            // Watched before anything is asked, so that a service appearing just after a
            // request found it absent is not missed.
            auto* watcher = new QDBusServiceWatcher(
                BusName(inhibitor.service), bus,
                QDBusServiceWatcher::WatchForRegistration |
                    QDBusServiceWatcher::WatchForUnregistration,
                this);
            connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
                    [this, &inhibitor] { Appeared(inhibitor); });
            connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                    [this, &inhibitor] { Vanished(inhibitor); });
        }
    }

    ~KeepAwake() override { Release(); }

    // True when something is held or on its way.
    bool Hold() {
        if (!wanted_) {
            wanted_ = true;
            reported_ = false;
            for (Inhibitor& inhibitor : inhibitors_) {
                Take(inhibitor);
            }
            ReportIfNothingHeld();
        }
        for (const Inhibitor& inhibitor : inhibitors_) {
            if (inhibitor.stage != Stage::Idle) {
                return true;
            }
        }
        return false;
    }

    void Release() {
        wanted_ = false;
        for (Inhibitor& inhibitor : inhibitors_) {
            if (inhibitor.stage == Stage::Held) {
                Let(inhibitor);
            }
        }
    }

   private:
    void Take(Inhibitor& inhibitor) {
        if (inhibitor.stage != Stage::Idle) {
            return;
        }
        QDBusConnection bus = Connection(inhibitor.service);
        if (!bus.isConnected()) {
            inhibitor.whyNot = inhibitor.service == Service::Logind ? QStringLiteral("no system bus")
                                                                    : QStringLiteral("no session bus");
            return;
        }
        switch (inhibitor.service) {
            case Service::SessionManager:
                Ask(inhibitor, Stage::AskingInhibit,
                    Call(inhibitor.service, QStringLiteral("Inhibit"),
                         {kAppId, 0u, kReason, kSessionFlagSuspend}));
                break;
            case Service::PowerManagement:
                Ask(inhibitor, Stage::AskingInhibit,
                    Call(inhibitor.service, QStringLiteral("Inhibit"), {kAppId, kReason}));
                break;
            case Service::Logind:
                if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
                    inhibitor.whyNot = QStringLiteral("the system bus passes no file descriptors");
                    return;
                }
                Ask(inhibitor, Stage::AskingAction,
                    Call(inhibitor.service, QStringLiteral("Get"),
                         {QStringLiteral("org.freedesktop.login1.Manager"),
                          QStringLiteral("IdleAction")}));
                break;
        }
    }

    void Ask(Inhibitor& inhibitor, Stage stage, const QDBusMessage& call) {
        inhibitor.stage = stage;
        inhibitor.reappeared = false;
        auto* watcher = new QDBusPendingCallWatcher(
            Connection(inhibitor.service).asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, &inhibitor](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    Answered(inhibitor, finished->reply());
                });
    }

    void Answered(Inhibitor& inhibitor, const QDBusMessage& reply) {
        const Stage stage = inhibitor.stage;
        inhibitor.stage = Stage::Idle;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            const QDBusError error(reply);
            if (stage == Stage::AskingAction && !IsAbsent(error) && wanted_) {
                // A logind (or elogind) that does not say what it does with idleness: the
                // block is held, the safe side for a countdown.
                AskForIdleBlock(inhibitor);
                return;
            }
            inhibitor.whyNot = IsAbsent(error) ? QStringLiteral("not running")
                                               : error.name() + QStringLiteral(": ") +
                                                     error.message();
            if (inhibitor.reappeared && wanted_) {
                Take(inhibitor);
            }
            ReportIfNothingHeld();
            return;
        }
        if (stage == Stage::AskingAction) {
            const QString action =
                reply.arguments().isEmpty()
                    ? QString()
                    : qvariant_cast<QDBusVariant>(reply.arguments().constFirst())
                          .variant()
                          .toString();
            if (IdleActionNeedsNoBlock(action)) {
                inhibitor.whyNot =
                    QStringLiteral("IdleAction is \"%1\", no idle block needed").arg(action);
            } else if (wanted_) {
                AskForIdleBlock(inhibitor);
                return;
            }
            ReportIfNothingHeld();
            return;
        }
        if (!Keep(inhibitor, reply)) {
            ReportIfNothingHeld();
            return;
        }
        inhibitor.stage = Stage::Held;
        if (!wanted_) {
            // Released while the answer was on its way.
            Let(inhibitor);
        }
    }

    void AskForIdleBlock(Inhibitor& inhibitor) {
        Ask(inhibitor, Stage::AskingInhibit,
            Call(inhibitor.service, QStringLiteral("Inhibit"),
                 {QStringLiteral("idle"), QStringLiteral("Shutdown Timer"), kReason,
                  QStringLiteral("block")}));
    }

    // Takes the handle out of a successful answer.
    static bool Keep(Inhibitor& inhibitor, const QDBusMessage& reply) {
        if (reply.arguments().size() != 1) {
            inhibitor.whyNot = QStringLiteral("an answer without a handle");
            return false;
        }
        const QVariant handle = reply.arguments().constFirst();
        if (inhibitor.service != Service::Logind) {
            inhibitor.cookie = handle.toUInt();
            return true;
        }
        const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(handle);
        // The answer's copy closes with the message; this one is ours until the release. Not
        // inherited, so that a browser started from the link labels cannot keep the machine
        // awake.
        inhibitor.descriptor =
            descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        if (inhibitor.descriptor < 0) {
            inhibitor.whyNot = QStringLiteral("no inhibitor descriptor in logind's answer");
            return false;
        }
        return true;
    }

    // Gives a held inhibitor back.
    static void Let(Inhibitor& inhibitor) {
        inhibitor.stage = Stage::Idle;
        switch (inhibitor.service) {
            case Service::SessionManager:
                Connection(inhibitor.service)
                    .send(Call(inhibitor.service, QStringLiteral("Uninhibit"), {inhibitor.cookie}));
                break;
            case Service::PowerManagement:
                Connection(inhibitor.service)
                    .send(Call(inhibitor.service, QStringLiteral("UnInhibit"), {inhibitor.cookie}));
                break;
            case Service::Logind:
                ::close(inhibitor.descriptor);
                inhibitor.descriptor = -1;
                break;
        }
    }

    void Appeared(Inhibitor& inhibitor) {
        if (inhibitor.stage == Stage::AskingAction || inhibitor.stage == Stage::AskingInhibit) {
            inhibitor.reappeared = true;
        } else if (wanted_) {
            Take(inhibitor);
        }
    }

    void Vanished(Inhibitor& inhibitor) {
        if (inhibitor.stage != Stage::Held) {
            return;
        }
        // The service's inhibitors went with it; an inhibitor descriptor of a logind that
        // ended holds nothing either.
        inhibitor.stage = Stage::Idle;
        if (inhibitor.descriptor >= 0) {
            ::close(inhibitor.descriptor);
            inhibitor.descriptor = -1;
        }
        inhibitor.whyNot = QStringLiteral("went away");
        ReportIfNothingHeld();
    }

    // Once for each countdown that finds nothing at all to hold.
    void ReportIfNothingHeld() {
        if (!wanted_ || reported_) {
            return;
        }
        QStringList reasons;
        for (const Inhibitor& inhibitor : inhibitors_) {
            if (inhibitor.stage != Stage::Idle) {
                return;
            }
            reasons << BusName(inhibitor.service) + QStringLiteral(": ") + inhibitor.whyNot;
        }
        reported_ = true;
        QString line = QStringLiteral(
                           "shutdown-timer: 未能阻止自动休眠 (nothing keeps the machine from "
                           "sleeping when idle: %1)")
                           .arg(reasons.join(QStringLiteral("; ")));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    std::array<Inhibitor, 3> inhibitors_{Inhibitor(Service::SessionManager),
                                         Inhibitor(Service::PowerManagement),
                                         Inhibitor(Service::Logind)};
    bool wanted_ = false;
    bool reported_ = false;
};

// The one owner of what is held, living as long as the application: the buses and the event
// loop that delivers their answers belong to it.
KeepAwake* Instance() {
    static QPointer<KeepAwake> instance;
    if (instance.isNull() && QCoreApplication::instance() != nullptr) {
        instance = new KeepAwake(QCoreApplication::instance());
    }
    return instance.data();
}

}  // namespace

bool KeepSystemAwake(bool awake) {
    KeepAwake* keepAwake = Instance();
    if (keepAwake == nullptr) {
        return false;
    }
    if (!awake) {
        keepAwake->Release();
        return true;
    }
    return keepAwake->Hold();
}
