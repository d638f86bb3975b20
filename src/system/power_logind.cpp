// The power-off on Linux: systemd-logind (or elogind) on the system bus. CanPowerOff() plays
// the part of the privilege check; the request itself never asks for a password, because
// nobody may be at the machine when the countdown ends.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>

#include "system/power.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// SD_LOGIND_SKIP_INHIBITORS: power off even while other programs hold "shutdown" inhibitors,
// the meaning of force.
constexpr qulonglong kSkipInhibitors = 0x10;
constexpr int kCallTimeoutMs = 10000;

QDBusMessage CallManager(QDBusConnection& bus,
                         const QString& method,
                         const QList<QVariant>& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
    call.setArguments(arguments);
    call.setInteractiveAuthorizationAllowed(false);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

// The window shows nothing when the power-off does not happen; whoever started the program
// (a terminal, the journal of the session) gets one line saying why.
bool ReportNoPowerOff(const QString& reason) {
    QString line = QStringLiteral("shutdown-timer: 未能关机 (no power-off: %1)").arg(reason);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    return false;
}

QString Describe(const QDBusMessage& error) {
    return QStringLiteral("%1: %2").arg(error.errorName(), error.errorMessage());
}

// The programs that hold power-off back: "shutdown" block inhibitors, such as a running system
// upgrade's. While one is held, logind answers "challenge" to a user who may override it only
// as an administrator, which says nothing of the cause; the user needs to know whom to wait for.
QString ShutdownBlockers(QDBusConnection& bus) {
    const QDBusMessage reply = CallManager(bus, QStringLiteral("ListInhibitors"));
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

bool PowerOffAllowed(QDBusConnection& bus) {
    const QDBusMessage reply = CallManager(bus, QStringLiteral("CanPowerOff"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return ReportNoPowerOff(QStringLiteral("logind's CanPowerOff failed: ") + Describe(reply));
    }
    const QString answer =
        reply.arguments().size() == 1 ? reply.arguments().constFirst().toString() : QString();
    if (answer != QLatin1String("yes")) {
        QString reason =
            QStringLiteral("logind's CanPowerOff answered \"%1\", not \"yes\"").arg(answer);
        const QString blockers = ShutdownBlockers(bus);
        if (!blockers.isEmpty()) {
            reason += QStringLiteral("; shutdown blocked by ") + blockers;
        }
        return ReportNoPowerOff(reason);
    }
    return true;
}

// logind before version 246 has no PowerOffWithFlags.
bool IsMissingMethod(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"));
}

}  // namespace

bool ShutDownSystem(ShutdownKind /*kind*/, bool force) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return ReportNoPowerOff(QStringLiteral("no system bus: ") + bus.lastError().name() +
                                QStringLiteral(": ") + bus.lastError().message());
    }
    if (!PowerOffAllowed(bus)) {
        return false;
    }
    const qulonglong flags = force ? kSkipInhibitors : 0;
    const QDBusMessage reply =
        CallManager(bus, QStringLiteral("PowerOffWithFlags"), {QVariant::fromValue(flags)});
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    if (!IsMissingMethod(reply)) {
        return ReportNoPowerOff(QStringLiteral("logind refused PowerOffWithFlags: ") +
                                Describe(reply));
    }
    // The older call has no way to skip inhibitors; its argument is "interactive".
    const QDBusMessage fallback = CallManager(bus, QStringLiteral("PowerOff"), {QVariant(false)});
    if (fallback.type() != QDBusMessage::ReplyMessage) {
        return ReportNoPowerOff(QStringLiteral("logind refused PowerOff: ") + Describe(fallback));
    }
    return true;
}
