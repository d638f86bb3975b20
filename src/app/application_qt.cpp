#include "app/application_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include "ui/main_window_qt.h"

namespace {

// Screen readers look for the application's frame to say which window has come up; a plain
// top-level QWidget would be presented as a nameless filler panel.
QAccessibleInterface* AccessibleMainWindow(const QString& /*className*/, QObject* object) {
    if (auto* window = dynamic_cast<MainWindow*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void SetUpApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("shutdown-timer"));
    InstallQtTranslations(QLocale::system());
    QAccessible::installFactory(AccessibleMainWindow);
    // Lets Wayland compositors and docks match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("shutdown-timer"));
}

bool InstallQtTranslations(const QLocale& locale) {
    // Owned by the application for the rest of the run.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
