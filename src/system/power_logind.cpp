// The power-off on Linux: systemd-logind (or elogind) on the system bus. CanPowerOff() plays
// the part of the privilege check; the request itself never asks for a password, because
// nobody may be at the machine when the countdown ends.
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QList>
#include <QString>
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

bool PowerOffAllowed(QDBusConnection& bus) {
    const QDBusMessage reply = CallManager(bus, QStringLiteral("CanPowerOff"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return ReportNoPowerOff(QStringLiteral("logind's CanPowerOff failed: ") + Describe(reply));
    }
    const QString answer =
        reply.arguments().size() == 1 ? reply.arguments().constFirst().toString() : QString();
    if (answer != QLatin1String("yes")) {
        return ReportNoPowerOff(
            QStringLiteral("logind's CanPowerOff answered \"%1\", not \"yes\"").arg(answer));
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
