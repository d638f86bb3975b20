// The power-off on Linux: systemd-logind (or elogind) on the system bus. CanPowerOff() plays
// the part of the privilege check; the request itself never asks for a password, because
// nobody may be at the machine when the countdown ends. Every call is asynchronous: the timer
// stops at zero at once, and the window keeps painting while logind (or a polkit that is still
// starting) takes its time.
//
// The stages: ask whether the power-off is allowed; if not, ask who blocks it and say so; else
// ask for the power-off, the older way where logind predates the flags.
#include "system/power_logind.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <utility>

#include "system/power.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// SD_LOGIND_SKIP_INHIBITORS: power off even while other programs hold "shutdown" inhibitors,
// the meaning of force.
constexpr qulonglong kSkipInhibitors = 0x10;
// Nothing waits for the answer, so logind gets long to give it (polkit still starting on a
// freshly booted machine). Nothing is held that a late answer could leave behind: a power-off
// that logind accepts after this still happens; only the line on stderr is then wrong.
constexpr int kCallTimeoutMs = 10 * 60 * 1000;

// The window shows nothing when the power-off does not happen; whoever started the program
// (a terminal, the journal of the session) gets one line saying why.
void ReportNoPowerOff(const QString& reason) {
    QString line = QStringLiteral("shutdown-timer: 未能关机 (no power-off: %1)").arg(reason);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString Describe(const QDBusMessage& error) {
    return QStringLiteral("%1: %2").arg(error.errorName(), error.errorMessage());
}

// The programs that hold power-off back, from ListInhibitors: "shutdown" block inhibitors,
// such as a running system upgrade's.
QString ShutdownBlockers(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        !reply.arguments().constFirst().canConvert<QDBusArgument>()) {
        return {};
    }
    const auto list = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    if (list.currentSignature() != QLatin1String("a(ssssuu)")) {
        return {};
    }
    QStringList blockers;
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0;
        uint pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        if (mode == QLatin1String("block") &&
            what.split(QLatin1Char(':')).contains(QLatin1String("shutdown"))) {
            blockers << QStringLiteral("\"%1\" (%2; uid %3, pid %4)")
                            .arg(who, why, QString::number(uid), QString::number(pid));
        }
    }
    list.endArray();
    return blockers.join(QStringLiteral(", "));
}

// logind before version 246 has no PowerOffWithFlags.
bool IsMissingMethod(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"));
}

// One power-off request, from the first question to logind's verdict; it ends itself then.
class PowerOffRequest : public QObject {
   public:
    PowerOffRequest(const QDBusConnection& bus,
                    bool force,
                    std::function<void(bool)> answered,
                    QObject* parent)
        : QObject(parent), bus_(bus), force_(force), answered_(std::move(answered)) {}

    void Start() { Ask(QStringLiteral("CanPowerOff"), {}, &PowerOffRequest::AllowedAnswered); }

   private:
    using Then = void (PowerOffRequest::*)(const QDBusMessage&);

    void Ask(const QString& method, const QList<QVariant>& arguments, Then then) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
        call.setArguments(arguments);
        call.setInteractiveAuthorizationAllowed(false);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, then](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    (this->*then)(finished->reply());
                });
    }

    void AllowedAnswered(const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            Refused(QStringLiteral("logind's CanPowerOff failed: ") + Describe(reply));
            return;
        }
        const QString answer =
            reply.arguments().size() == 1 ? reply.arguments().constFirst().toString() : QString();
        if (answer == QLatin1String("yes")) {
            Ask(QStringLiteral("PowerOffWithFlags"),
                {QVariant::fromValue(force_ ? kSkipInhibitors : qulonglong{0})},
                &PowerOffRequest::PowerOffAnswered);
            return;
        }
        // While a shutdown block is held, logind answers "challenge" to a user who may
        // override it only as an administrator, which says nothing of the cause; the user
        // needs to know whom to wait for.
        refusal_ = QStringLiteral("logind's CanPowerOff answered \"%1\", not \"yes\"").arg(answer);
        Ask(QStringLiteral("ListInhibitors"), {}, &PowerOffRequest::BlockersAnswered);
    }

    void BlockersAnswered(const QDBusMessage& reply) {
        const QString blockers = ShutdownBlockers(reply);
        if (!blockers.isEmpty()) {
            refusal_ += QStringLiteral("; shutdown blocked by ") + blockers;
        }
        Refused(refusal_);
    }

    void PowerOffAnswered(const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage) {
            Done(true);
        } else if (IsMissingMethod(reply)) {
            // The older call has no way to skip inhibitors; its argument is "interactive".
            Ask(QStringLiteral("PowerOff"), {QVariant(false)},
                &PowerOffRequest::OlderPowerOffAnswered);
        } else {
            Refused(QStringLiteral("logind refused PowerOffWithFlags: ") + Describe(reply));
        }
    }

    void OlderPowerOffAnswered(const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage) {
            Done(true);
        } else {
            Refused(QStringLiteral("logind refused PowerOff: ") + Describe(reply));
        }
    }

    void Refused(const QString& reason) {
        ReportNoPowerOff(reason);
        Done(false);
    }

    void Done(bool accepted) {
        if (answered_) {
            answered_(accepted);
        }
        deleteLater();
    }

    QDBusConnection bus_;
    bool force_;
    std::function<void(bool)> answered_;
    QString refusal_;
};

}  // namespace

bool RequestPowerOff(bool force, std::function<void(bool accepted)> answered) {
    const auto notMade = [&answered](const QString& reason) {
        ReportNoPowerOff(reason);
        if (answered) {
            answered(false);
        }
        return false;
    };
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return notMade(QStringLiteral("no system bus: ") + bus.lastError().name() +
                       QStringLiteral(": ") + bus.lastError().message());
    }
    // The answers come through the application's event loop.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return notMade(QStringLiteral("no event loop to take logind's answer"));
    }
    auto* request = new PowerOffRequest(bus, force, std::move(answered), application);
    request->Start();
    return true;
}

bool ShutDownSystem(ShutdownKind /*kind*/, bool force) {
    return RequestPowerOff(force, {});
}
