// The window operations on Linux, acting on the current MainWindow. Notices are Qt message
// boxes; the web page goes to the desktop's default handler.
#include <QAbstractButton>
#include <QDesktopServices>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QString>
#include <QUrl>

#include "ui/layout.h"
#include "ui/main_window_qt.h"
#include "ui/utf8_text_qt.h"
#include "ui/window_ops.h"
#include "ui/window_ops_qt.h"

namespace {

template <typename Widget>
Widget* WidgetOf(Control control) {
    MainWindow* window = CurrentMainWindow();
    return window == nullptr ? nullptr : qobject_cast<Widget*>(window->ControlWidget(control));
}

}  // namespace

bool IsRadioChecked(Control control) {
    const auto* radio = WidgetOf<QAbstractButton>(control);
    return radio != nullptr && radio->isChecked();
}

std::string GetEditText(Control control) {
    const auto* edit = WidgetOf<QLineEdit>(control);
    return edit == nullptr ? std::string() : edit->text().toStdString();
}

void SetLabelCaption(Control control, std::string_view utf8Text) {
    if (auto* label = WidgetOf<QLabel>(control)) {
        label->setText(FromUtf8(utf8Text));
    }
}

void SetTimerPeriod(Control /*timer*/, int32_t milliseconds) {
    if (MainWindow* window = CurrentMainWindow()) {
        window->SetCountdownPeriod(milliseconds);
    }
}

void ShowNotice(std::string_view utf8Text) {
    // Over the main window and modal to it (the whole application, which is that window), so
    // that window managers place it there and keep it above; exec()'s own event loop keeps
    // delivering the countdown's ticks. Its OK button speaks the session's language through
    // Qt's own translations.
    MainWindow* window = CurrentMainWindow();
    QMessageBox box(QMessageBox::NoIcon, FromUtf8(kNoticeCaption), FromUtf8(utf8Text),
                    QMessageBox::Ok, window);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    // Screen readers name the box by its caption and the text that follows. A reader finds the
    // text among the box's labels, but Orca 48 keeps only labels of three words or more, counted
    // by spaces: a Chinese sentence is one word to it, and it said only the caption and the
    // button. Named by both, the box is spoken whole by every Orca; each drops a label that the
    // name already holds, so the text is said once (a description would be said twice by Orca 43).
    box.setAccessibleName(FromUtf8(kNoticeCaption) + QLatin1Char(' ') + FromUtf8(utf8Text));
    // A caption and a close box only: a notice is neither minimised nor maximised, and its
    // button is plain text, as a message box button is elsewhere.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    if (window != nullptr) {
        box.setFont(window->font());
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(kNoticeMinWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

void OpenWebPage(std::string_view url) {
    QDesktopServices::openUrl(QUrl(FromUtf8(url)));
}
