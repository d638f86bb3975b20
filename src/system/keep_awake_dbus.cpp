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
// sleep. Every call is asynchronous, so a slow logind or polkit never freezes the window, and
// none times out: an answer that comes late is still used, or given back when the countdown has
// ended meanwhile. A service that appears later (a power manager started after the program) gets
// its inhibitor then; one whose bus name passes to another process (a "--replace" start) gets a
// new one from the new owner, and the old owner's is given back to it. When nothing at all is
// held, one line on stderr says so, and the countdown goes on.
//
// For each service the stages are: (logind only) ask what it does with idleness, ask for the
// inhibitor, keep its handle, give it back.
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
#include <limits>

#include "system/keep_awake.h"

namespace {

const QString kAppId = QStringLiteral("shutdown-timer");
// Shown by the desktops' "what keeps the machine awake" lists and by systemd-inhibit --list.
const QString kReason = QString::fromUtf8("倒计时结束时关机 (counting down to a power-off)");

// org.gnome.SessionManager's GSM_INHIBITOR_FLAG_SUSPEND.
constexpr uint kSessionFlagSuspend = 4;
// libdbus's DBUS_TIMEOUT_INFINITE. A call that timed out would still be answered by the service,
// and libdbus drops an answer that comes after its call's timeout: an inhibitor granted then
// could never be given back. Without a timeout the call ends with the answer, or with the bus's
// own error when the service leaves the bus without answering.
constexpr int kNoTimeout = std::numeric_limits<int>::max();

// What the answer to the inhibitor request holds.
enum class Handle {
    Cookie,      // a number, given back with the service's own method
    Descriptor,  // logind's: the inhibitor lasts while the descriptor stays open
};

// One service that a desktop's power manager obeys, as it wants to be called.
struct Service {
    const char* busName;
    const char* path;
    const char* interface;
    QDBusConnection::BusType bus;
    bool asksIdleActionFirst;  // logind: held only where it acts on idleness itself
    QList<QVariant> (*inhibitArguments)();
    Handle handle;
    const char* giveBack;  // the method taking a cookie back
};

// What each service is asked for.
QList<QVariant> SessionManagerInhibit() {
    return {kAppId, 0u, kReason, kSessionFlagSuspend};
}

QList<QVariant> PowerManagementInhibit() {
    return {kAppId, kReason};
}

QList<QVariant> LogindInhibit() {
    return {QStringLiteral("idle"), QStringLiteral("Shutdown Timer"), kReason,
            QStringLiteral("block")};
}

const std::array<Service, 3> kServices{{
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     QDBusConnection::SessionBus, false, SessionManagerInhibit, Handle::Cookie, "Uninhibit"},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit", QDBusConnection::SessionBus, false,
     PowerManagementInhibit, Handle::Cookie, "UnInhibit"},
    {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
     QDBusConnection::SystemBus, true, LogindInhibit, Handle::Descriptor, nullptr},
}};

QDBusConnection Bus(const Service& service) {
    return service.bus == QDBusConnection::SystemBus ? QDBusConnection::systemBus()
                                                     : QDBusConnection::sessionBus();
}

QString BusName(const Service& service) {
    return QString::fromLatin1(service.busName);
}

// A call to the service; destination is its bus name, or the unique name of one process that
// owns or owned it.
QDBusMessage Call(const Service& service,
                  const QString& destination,
                  const char* interface,
                  const char* method,
                  const QList<QVariant>& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(destination, QString::fromLatin1(service.path),
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    // A desktop's power manager is the desktop's to start, never this program's; and nobody
    // may be at the machine to answer a password prompt.
    call.setAutoStartService(service.bus == QDBusConnection::SystemBus);
    call.setInteractiveAuthorizationAllowed(false);
    return call;
}

bool IsAbsent(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

QString Describe(const QDBusMessage& reply) {
    const QDBusError error(reply);
    return IsAbsent(error) ? QStringLiteral("not running")
                           : error.name() + QStringLiteral(": ") + error.message();
}

// logind set to do nothing with idleness, or to lock: the idle block would hold nothing a
// countdown needs held, and would keep KDE's screen on and swayidle's lock off. A machine left
// counting down for hours still locks when its user walks away.
bool IdleActionNeedsNoBlock(const QString& action) {
    return action == QLatin1String("ignore") || action == QLatin1String("lock");
}

enum class Stage {
    Idle,           // nothing held, nothing asked
    AskingAction,   // logind only: what it does with idleness
    AskingInhibit,  // the inhibitor is on its way
    Held,
};

struct Inhibitor {
    explicit Inhibitor(const Service& of) : service(of) {}

    const Service& service;
    Stage stage = Stage::Idle;
    QString owner;              // the process owning the bus name, as the bus last announced it
    bool ownerChanged = false;  // announced while a request was on its way
    QString heldFrom;           // the process that granted what is held
    uint cookie = 0;
    int descriptor = -1;
    QString whyNot;  // why nothing is held here, for the line on stderr
};

class KeepAwake : public QObject {
   public:
    explicit KeepAwake(QObject* parent) : QObject(parent) {
        for (Inhibitor& inhibitor : inhibitors_) {
            QDBusConnection bus = Bus(inhibitor.service);
            if (!bus.isConnected()) {
                continue;
            }
            // Watched before anything is asked, so that a service appearing just after a
            // request found it absent is not missed. Owner changes, not only registration:
            // a name handed straight from one process to another is neither registered nor
            // unregistered.
            auto* watcher = new QDBusServiceWatcher(BusName(inhibitor.service), bus,
                                                    QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                    [this, &inhibitor](const QString&, const QString& oldOwner,
                                       const QString& newOwner) {
                        OwnerChanged(inhibitor, oldOwner, newOwner);
                    });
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

    // What is held is given back now; what is on its way, when it comes.
    void Release() {
        wanted_ = false;
        for (Inhibitor& inhibitor : inhibitors_) {
            if (inhibitor.stage == Stage::Held) {
                GiveBack(inhibitor);
            }
        }
    }

   private:
    void Take(Inhibitor& inhibitor) {
        if (inhibitor.stage != Stage::Idle) {
            return;
        }
        const Service& service = inhibitor.service;
        QDBusConnection bus = Bus(service);
        if (!bus.isConnected()) {
            inhibitor.whyNot = service.bus == QDBusConnection::SystemBus
                                   ? QStringLiteral("no system bus")
                                   : QStringLiteral("no session bus");
            return;
        }
        if (service.handle == Handle::Descriptor &&
            !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
            inhibitor.whyNot = QStringLiteral("the system bus passes no file descriptors");
            return;
        }
        if (service.asksIdleActionFirst) {
            AskForIdleAction(inhibitor);
        } else {
            AskForInhibitor(inhibitor);
        }
    }

    // Stage 1, logind only.
    void AskForIdleAction(Inhibitor& inhibitor) {
        Ask(inhibitor, Stage::AskingAction,
            Call(inhibitor.service, BusName(inhibitor.service), "org.freedesktop.DBus.Properties",
                 "Get",
                 {QString::fromLatin1(inhibitor.service.interface), QStringLiteral("IdleAction")}));
    }

    void IdleActionAnswered(Inhibitor& inhibitor, const QDBusMessage& reply) {
        if (AnsweredByFormerOwner(inhibitor, reply)) {
            return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (!IsAbsent(QDBusError(reply)) && wanted_) {
                // A logind (or elogind) that does not say what it does with idleness: the
                // block is held, the safe side for a countdown.
                AskForInhibitor(inhibitor);
                return;
            }
            NotHeld(inhibitor, Describe(reply));
            return;
        }
        const QString action =
            reply.arguments().isEmpty()
                ? QString()
                : qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
        if (IdleActionNeedsNoBlock(action)) {
            NotHeld(inhibitor,
                    QStringLiteral("IdleAction is \"%1\", no idle block needed").arg(action));
        } else if (wanted_) {
            AskForInhibitor(inhibitor);
        }
    }

    // Stage 2.
    void AskForInhibitor(Inhibitor& inhibitor) {
        const Service& service = inhibitor.service;
        Ask(inhibitor, Stage::AskingInhibit,
            Call(service, BusName(service), service.interface, "Inhibit",
                 service.inhibitArguments()));
    }

    void InhibitorAnswered(Inhibitor& inhibitor, const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (!AnsweredByFormerOwner(inhibitor, reply)) {
                NotHeld(inhibitor, Describe(reply));
            }
            return;
        }
        // Stage 3. Kept even when it is no longer wanted, or came from a process that has
        // handed its bus name on: either way it goes back to the one that granted it.
        if (!Keep(inhibitor, reply)) {
            if (!AnsweredByFormerOwner(inhibitor, reply)) {
                ReportIfNothingHeld();
            }
            return;
        }
        inhibitor.stage = Stage::Held;
        if (AnsweredByFormerOwner(inhibitor, reply)) {
            return;
        }
        if (!wanted_) {
            // Released while the answer was on its way.
            GiveBack(inhibitor);
        }
    }

    // Takes the handle out of a successful answer.
    static bool Keep(Inhibitor& inhibitor, const QDBusMessage& reply) {
        if (reply.arguments().size() != 1) {
            inhibitor.whyNot = QStringLiteral("an answer without a handle");
            return false;
        }
        // The sender's unique name where the answer carries one; otherwise the process is
        // learnt when the name next changes hands.
        const QString sender = reply.service();
        inhibitor.heldFrom = sender.startsWith(QLatin1Char(':')) ? sender : QString();
        const QVariant handle = reply.arguments().constFirst();
        if (inhibitor.service.handle == Handle::Cookie) {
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

    // Stage 4: gives a held inhibitor back to the process that granted it.
    static void GiveBack(Inhibitor& inhibitor) {
        inhibitor.stage = Stage::Idle;
        const Service& service = inhibitor.service;
        if (service.handle == Handle::Descriptor) {
            ::close(inhibitor.descriptor);
            inhibitor.descriptor = -1;
            return;
        }
        const QString grantor =
            inhibitor.heldFrom.isEmpty() ? BusName(service) : inhibitor.heldFrom;
        Bus(service).send(
            Call(service, grantor, service.interface, service.giveBack, {inhibitor.cookie}));
    }

    void Ask(Inhibitor& inhibitor, Stage stage, const QDBusMessage& call) {
        inhibitor.stage = stage;
        inhibitor.ownerChanged = false;
        auto* watcher =
            new QDBusPendingCallWatcher(Bus(inhibitor.service).asyncCall(call, kNoTimeout), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, &inhibitor, stage](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    const QDBusMessage reply = finished->reply();
                    inhibitor.stage = Stage::Idle;
                    if (stage == Stage::AskingAction) {
                        IdleActionAnswered(inhibitor, reply);
                    } else {
                        InhibitorAnswered(inhibitor, reply);
                    }
                });
    }

    // The bus name changed hands while the request was on its way, and this answer is not the
    // present owner's (or is an error, perhaps from the process that just left): what it
    // granted goes back, and the request starts again with the present owner.
    bool AnsweredByFormerOwner(Inhibitor& inhibitor, const QDBusMessage& reply) {
        if (!inhibitor.ownerChanged ||
            (reply.type() == QDBusMessage::ReplyMessage && reply.service() == inhibitor.owner)) {
            return false;
        }
        if (inhibitor.stage == Stage::Held) {
            GiveBack(inhibitor);
        }
        if (inhibitor.owner.isEmpty()) {
            NotHeld(inhibitor, QStringLiteral("went away"));
        } else if (wanted_) {
            Take(inhibitor);
        }
        return true;
    }

    void OwnerChanged(Inhibitor& inhibitor, const QString& oldOwner, const QString& newOwner) {
        inhibitor.owner = newOwner;
        if (inhibitor.stage == Stage::Held && inhibitor.heldFrom.isEmpty()) {
            // Granted by the process that owned the name until now.
            inhibitor.heldFrom = oldOwner;
        }
        switch (inhibitor.stage) {
            case Stage::AskingAction:
            case Stage::AskingInhibit:
                inhibitor.ownerChanged = true;  // settled when the answer comes
                return;
            case Stage::Held:
                if (inhibitor.heldFrom == newOwner) {
                    return;
                }
                // The inhibitor went with its process, or stays with a process that no longer
                // speaks for the service: the new owner knows nothing of it. A logind that
                // ended holds nothing for the descriptor either.
                GiveBack(inhibitor);
                break;
            case Stage::Idle:
                break;
        }
        if (newOwner.isEmpty()) {
            NotHeld(inhibitor, QStringLiteral("went away"));
        } else if (wanted_) {
            Take(inhibitor);
        }
    }

    void NotHeld(Inhibitor& inhibitor, const QString& why) {
        inhibitor.whyNot = why;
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

    std::array<Inhibitor, 3> inhibitors_{Inhibitor(kServices[0]), Inhibitor(kServices[1]),
                                         Inhibitor(kServices[2])};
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
