// Start-up of the Linux program between creating the QApplication and creating the window.
// The program's main() and the window tests' main() both run it, so the tests see the window
// in the application the program gives it.
#pragma once

class QLocale;

// Names the application, installs Qt's translations for the session's language and the
// accessibility factory that presents the main window as an application frame, and ties the
// windows to the installed desktop entry.
void SetUpApplication();

// Lets Qt's own texts (a notice's OK button) follow the language, from Qt's installed
// translations. False when there are none for that language.
bool InstallQtTranslations(const QLocale& locale);
