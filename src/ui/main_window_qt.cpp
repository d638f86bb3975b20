#include "ui/main_window_qt.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QString>

#include "ui/event_dispatch.h"
#include "ui/layout.h"
#include "ui/utf8_text_qt.h"
#include "ui/window_font_qt.h"

namespace {

MainWindow* currentWindow = nullptr;

// States a request from outside may put the window in, and that it leaves at once.
constexpr Qt::WindowStates kUndoneStates = Qt::WindowMaximized | Qt::WindowFullScreen;

uint32_t KeysOf(Qt::KeyboardModifiers modifiers) {
    uint32_t keys = 0;
    if (modifiers & Qt::ControlModifier) {
        keys |= kKeyCtrl;
    }
    if (modifiers & Qt::ShiftModifier) {
        keys |= kKeyShift;
    }
    if (modifiers & Qt::AltModifier) {
        keys |= kKeyAlt;
    }
    return keys;
}

bool IsArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

// A radio button without a caption of its own: Qt would only take clicks on the round mark;
// the whole rectangle of the control is the button, as users expect of a click target.
class CaptionlessRadioButton : public QRadioButton {
   public:
    using QRadioButton::QRadioButton;

   protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QWidget* CreateControl(const ControlSpec& spec, QWidget* parent) {
    switch (spec.kind) {
        case ControlKind::Label: {
            // One line, cut off at the right edge: no word wrap, no eliding, and with no
            // layout around it the label keeps its size whatever the text.
            auto* label = new QLabel(FromUtf8(spec.initialText), parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setWordWrap(false);
            label->setFocusPolicy(Qt::NoFocus);
            return label;
        }
        case ControlKind::EditBox: {
            // A line edit reports its first cursor position, from none to 0, as a caret move;
            // made on its first focus, that move comes just before the focus event, and Orca
            // takes it for the focus itself and says nothing (the minutes box was silent on the
            // first Tab). Placing the cursor now spends that report before anyone listens.
            auto* edit = new QLineEdit(parent);
            edit->setCursorPosition(0);
            return edit;
        }
        case ControlKind::RadioButton: {
            // The captions are the separate labels to the right; siblings with autoExclusive
            // form one group, so checking one unchecks the other.
            auto* radio = new CaptionlessRadioButton(parent);
            radio->setAutoExclusive(true);
            return radio;
        }
        case ControlKind::PushButton: {
            // Not the default button: Enter must not click it, only a click or the space bar.
            auto* button = new QPushButton(FromUtf8(spec.initialText), parent);
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
        case ControlKind::Timer:
            return nullptr;
    }
    return nullptr;
}

}  // namespace

MainWindow* CurrentMainWindow() {
    return currentWindow;
}

MainWindow::MainWindow()
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint) {
    currentWindow = this;
    monotonic_.start();

    setWindowTitle(FromUtf8(kWindowCaption));
    setFont(WindowFont(QFontDatabase::families()));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/shutdown-timer-48.png"));
    setWindowIcon(icon);
    // A fixed client area: the window manager gets equal minimum and maximum sizes, so the
    // window can be neither resized nor maximised.
    setFixedSize(kClientWidth, kClientHeight);

    CreateControls();

    // The frame goes where the Windows program puts its frame. Where the windowing system
    // places windows itself (Wayland), this is only a wish.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const Point origin = CentredOrigin(area.width(), area.height());
        move(area.x() + origin.x, area.y() + origin.y);
    }

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    countdownTimer_.setSingleShot(true);
    countdownTimer_.setTimerType(Qt::PreciseTimer);
    connect(&countdownTimer_, &QTimer::timeout, this, [this] { OnCountdownTimerFired(); });

    // Qt gives the focus back to this widget whenever the window is activated again, unless
    // the user moved it meanwhile.
    ControlWidget(Control::按钮1)->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() {
    countdownTimer_.stop();
    if (currentWindow == this) {
        currentWindow = nullptr;
    }
}

void MainWindow::CreateControls() {
    for (const ControlSpec& spec : Controls()) {
        QWidget* widget = CreateControl(spec, this);
        if (widget == nullptr) {
            continue;
        }
        widget->setObjectName(FromUtf8(spec.name));
        widget->setGeometry(spec.rect.left, spec.rect.top, spec.rect.width, spec.rect.height);
        widget->installEventFilter(this);
        widgets_[static_cast<size_t>(spec.control)] = widget;
        if (spec.kind == ControlKind::PushButton) {
            const Control control = spec.control;
            connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
                    [control] { DispatchControlEvent(control, ControlEvent::Clicked); });
        }
    }
    NameFocusableControls();
    for (size_t i = 1; i < kTabOrder.size(); ++i) {
        QWidget::setTabOrder(ControlWidget(kTabOrder[i - 1]), ControlWidget(kTabOrder[i]));
    }
}

// Screen readers take each focusable control's name from the table, never guessed from where
// things are drawn. No label is tied to a control (no QLabel buddy, so no labelled-by relation):
// Orca speaks a labelled control by its label's text in place of its name, so the minutes box
// would be only "当前时间延后" without its unit, and Orca 43 takes a radio button's label for the
// name of its group and says "类型1" twice on every arrival.
void MainWindow::NameFocusableControls() {
    for (const ControlNaming& naming : kNaming) {
        ControlWidget(naming.control)->setAccessibleName(FromUtf8(AccessibleName(naming.control)));
    }
}

QWidget* MainWindow::ControlWidget(Control control) const {
    return widgets_[static_cast<size_t>(control)];
}

// Closing the window abandons a running countdown: no tick may slip in while the event loop
// winds down.
void MainWindow::closeEvent(QCloseEvent* event) {
    countdownTimer_.stop();
    schedule_ = TickSchedule{};
    QWidget::closeEvent(event);
}

// The window has a fixed size and no maximise button, but a title bar the program does not draw
// can still ask for it: Qt's own decoration on a Wayland compositor without server-side frames
// always shows one, and a window manager may offer it in its menu. A pager or a script (wmctrl)
// may ask for fullscreen too. Either way the window would only fill the screen or jump to a
// corner with its controls in the same place, so it is put back at once, as the Windows window,
// which can be neither, stays.
void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & kUndoneStates)) {
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~kUndoneStates); });
    }
}

// Tab and Shift+Tab visit every control of kTabOrder. Qt lets only one radio button of an
// exclusive group into the Tab chain; here both take their turn.
bool MainWindow::focusNextPrevChild(bool next) {
    const auto count = static_cast<ptrdiff_t>(kTabOrder.size());
    for (ptrdiff_t i = 0; i < count; ++i) {
        if (ControlWidget(kTabOrder[static_cast<size_t>(i)])->hasFocus()) {
            const ptrdiff_t target = (i + (next ? 1 : count - 1)) % count;
            ControlWidget(kTabOrder[static_cast<size_t>(target)])
                ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const ControlSpec* spec = nullptr;
    for (const ControlSpec& candidate : Controls()) {
        if (ControlWidget(candidate.control) == watched) {
            spec = &candidate;
        }
    }
    if (spec == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        // A quick second press reaches the widget as MouseButtonDblClick, which is not a press.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint at = mouse->position().toPoint();
                DispatchControlEvent(spec->control,
                                     event->type() == QEvent::MouseButtonPress
                                         ? ControlEvent::LeftButtonPressed
                                         : ControlEvent::LeftButtonReleased,
                                     at.x(), at.y(), KeysOf(mouse->modifiers()));
            }
            break;
        }
        case QEvent::KeyPress: {
            // With two radio buttons every arrow key moves to the other one and checks it.
            // Qt's own arrow navigation goes by geometry and would stop at the last button.
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (spec->kind == ControlKind::RadioButton && IsArrowKey(key->key())) {
                const Control other =
                    spec->control == Control::单选框1 ? Control::单选框2 : Control::单选框1;
                auto* radio = static_cast<QRadioButton*>(ControlWidget(other));
                radio->setFocus(Qt::OtherFocusReason);
                radio->setChecked(true);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

int64_t MainWindow::NowMs() const {
    return monotonic_.elapsed();
}

void MainWindow::SetCountdownPeriod(int32_t milliseconds) {
    if (ChangeTickPeriod(schedule_, milliseconds, NowMs())) {
        ArmCountdownTimer();
    }
}

// One-shot: a precise single-shot timer for the time left until the next deadline, re-armed on
// every tick.
void MainWindow::ArmCountdownTimer() {
    if (!IsRunning(schedule_)) {
        countdownTimer_.stop();
        return;
    }
    countdownTimer_.start(static_cast<int>(MillisecondsUntilNextTick(schedule_, NowMs())));
}

// Delivers at most one tick. The next deadline is armed before the tick runs, so that a tick
// which stops or replaces the timer has the last word.
void MainWindow::OnCountdownTimerFired() {
    const TickOutcome outcome = AdvanceTickSchedule(schedule_, NowMs());
    ArmCountdownTimer();
    if (outcome.due) {
        DispatchControlEvent(Control::时钟1_倒计时, ControlEvent::PeriodElapsed);
    }
}
