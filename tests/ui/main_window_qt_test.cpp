// The Linux window, driven like a user drives it: real widgets on the offscreen platform, real
// key and mouse events. Power, keep-awake and the clock are the recording fakes of
// tests/fakes, so nothing here can reach logind.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/application_qt.h"
#include "app/countdown_state.h"
#include "fake_system.h"
#include "ui/layout.h"
#include "ui/main_window_qt.h"
#include "ui/utf8_text_qt.h"
#include "ui/window_font.h"
#include "ui/window_font_qt.h"
#include "ui/window_ops.h"
#include "ui/window_ops_qt.h"

// ---- helpers --------------------------------------------------------------------------------

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
void PrintTo(Control control, std::ostream* out) {
    *out << SpecOf(control).name;
}
void PrintTo(const FakePower::Request& request, std::ostream* out) {
    *out << (request.force ? "forced" : "not forced");
}

// Receives what QDesktopServices::openUrl would hand to the browser.
class UrlRecorder : public QObject {
    Q_OBJECT
   public:
    std::vector<QUrl> opened;
   public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

struct SeenNotice {
    QString title;
    QString text;
    int buttons;
    QMessageBox::Icon icon;
    Qt::WindowModality modality;
    QStringList captionsWhileOpen;  // 标签7 when the notice opened, then each change under it
    int countWhenClosed;            // CountdownSeconds as the notice's button was pressed
    QString buttonText;
    QWidget* parent;
    QRect geometry;
    QString fontFamily;
};

// The countdown's timing rules that the tests hold the window to, and the margins they allow:
// - Tick n of a countdown confirmed at t0 is due at t0 + n periods on the window's monotonic
//   clock and is never delivered before that. `before`, a clock started before the confirming
//   click, reads at least the window's time since the confirmation; with both readings in whole
//   milliseconds a correct tick can look at most kClockSlackMs early on it.
// - A due tick is delivered by the next pass of the event loop: the window arms a precise timer
//   for the deadline (re-arming if woken up to a millisecond early), and one pass fires every
//   timer that is due. `after`, a clock started once the click has returned, reads at most the
//   window's time, so "the loop ran twice after due + kTimerSlackMs on `after` and no tick came"
//   is a late or missing timer. A machine too busy to run the test only delays both the tick and
//   the loop, so it can make a tick late, never a test fail (see WaitForTick).
// - Waits for something that must happen are bounded by kBrokenAfterMs, which only a broken
//   window reaches. Waits for something that must not happen last a period past its due time;
//   a busy machine can only make them miss a fault, never see one that is not there.

constexpr qint64 kPeriodMs = 1000;
constexpr qint64 kClockSlackMs = 2;
constexpr qint64 kTimerSlackMs = 5;
constexpr qint64 kBrokenAfterMs = 30 * kPeriodMs;

struct CountdownClocks {
    QElapsedTimer before;  // started before the confirming click
    QElapsedTimer after;   // started once it returned
};

class MainWindowTest : public ::testing::Test {
   protected:
    MainWindowTest() {
        // Answers every notice: records it, then presses its OK button (see keepNoticeOpen).
        QObject::connect(&noticeWatch, &QTimer::timeout, [this] { AnswerNotice(); });
    }

    void SetUp() override {
        ResetFakeSystem();
        CountdownSeconds = 0;
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        notices.clear();
        answering = nullptr;
        noticeWatch.start(5);
    }

    void TearDown() override {
        noticeWatch.stop();
        window.reset();
    }

    template <typename Widget = QWidget>
    Widget* W(Control control) const {
        return qobject_cast<Widget*>(window->ControlWidget(control));
    }

    QString Caption7() const { return W<QLabel>(Control::标签7)->text(); }

    // Runs every 5 ms, also inside a notice's own event loop.
    void AnswerNotice() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        if (box != answering) {
            answering = box;
            noticeOpenFor.start();
            notices.push_back({box->windowTitle(),
                               box->text(),
                               static_cast<int>(box->buttons().size()),
                               box->icon(),
                               box->windowModality(),
                               {Caption7()},
                               0,
                               box->buttons().value(0)->text(),
                               box->parentWidget(),
                               box->frameGeometry(),
                               QFontInfo(box->font()).family()});
        }
        SeenNotice& notice = notices.back();
        if (notice.captionsWhileOpen.back() != Caption7()) {
            notice.captionsWhileOpen << Caption7();
        }
        if (keepNoticeOpen && keepNoticeOpen(notice) &&
            noticeOpenFor.elapsed() < keepNoticeOpenAtMostMs) {
            return;
        }
        notice.countWhenClosed = CountdownSeconds;
        // The next box may be allocated where this one was.
        answering = nullptr;
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }

    void Type(Control edit, const QString& text) {
        QWidget* widget = W(edit);
        widget->setFocus();
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    void Click(Control control) { QTest::mouseClick(W(control), Qt::LeftButton); }

    // Keys go where the user's keys go: to the widget that has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    Control Focused() const {
        for (const ControlSpec& spec : Controls()) {
            if (spec.kind != ControlKind::Timer && W(spec.control)->hasFocus()) {
                return spec.control;
            }
        }
        return Control::时钟1_倒计时;  // nothing of the window has the focus
    }

    // Runs the event loop until `done` holds or `clock` reads untilMs; true when `done` held.
    static bool WaitUntil(const std::function<bool()>& done,
                          const QElapsedTimer& clock,
                          qint64 untilMs) {
        QEventLoop loop;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        bool held = done();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            held = done();
            if (held || clock.elapsed() >= untilMs) {
                loop.quit();
            }
        });
        if (!held) {
            poll.start(1);
            loop.exec();
        }
        return held;
    }

    // Runs the event loop until 标签7 shows something else; returns `clock`'s reading when it
    // was seen, or -1 when it did not change before `clock` read untilMs.
    qint64 WaitForCaptionChange(const QElapsedTimer& clock, qint64 untilMs) {
        const QString before = Caption7();
        return WaitUntil([&] { return Caption7() != before; }, clock, untilMs) ? clock.elapsed()
                                                                               : -1;
    }

    // Runs the event loop until the count changes (a tick) and returns `before`'s reading then; -1
    // when the tick is late: two polls of the loop, both at or after dueMs + kTimerSlackMs on
    // `after`, found no tick. The first of them may run in the same pass as an overdue tick (both
    // became due while the process was not running), but a pass of the loop lies between the two,
    // and it fires every timer that was due when the first one ran.
    qint64 WaitForTick(const CountdownClocks& clocks, qint64 dueMs) {
        const int before = CountdownSeconds;
        bool idlePastDue = false;
        bool late = false;
        qint64 seenAt = -1;
        WaitUntil(
            [&] {
                if (CountdownSeconds != before) {
                    seenAt = clocks.before.elapsed();
                    return true;
                }
                if (clocks.after.elapsed() >= dueMs + kTimerSlackMs) {
                    late = idlePastDue;
                    idlePastDue = true;
                }
                return late;
            },
            clocks.after, kBrokenAfterMs);
        return late ? -1 : seenAt;
    }

    std::unique_ptr<MainWindow> window;
    QTimer noticeWatch;
    QMessageBox* answering = nullptr;
    QElapsedTimer noticeOpenFor;
    // While this holds (and for keepNoticeOpenAtMostMs at most), a notice stays open; without
    // it the notice is answered as soon as it is seen.
    std::function<bool(const SeenNotice&)> keepNoticeOpen;
    qint64 keepNoticeOpenAtMostMs = 0;
    std::vector<SeenNotice> notices;
};

// ---- layout ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, EveryControlOfTheTableAtItsPlace) {
    for (const ControlSpec& spec : Controls()) {
        SCOPED_TRACE(std::string(spec.name));
        QWidget* widget = window->ControlWidget(spec.control);
        if (spec.kind == ControlKind::Timer) {
            EXPECT_EQ(widget, nullptr);
            continue;
        }
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), window.get());
        EXPECT_EQ(widget->geometry(),
                  QRect(spec.rect.left, spec.rect.top, spec.rect.width, spec.rect.height));
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isEnabled());
        EXPECT_EQ(widget->font(), window->font());
        switch (spec.kind) {
            case ControlKind::Label: {
                auto* label = qobject_cast<QLabel*>(widget);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), FromUtf8(spec.initialText));
                EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
                EXPECT_FALSE(label->wordWrap());
                EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
                EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
                break;
            }
            case ControlKind::EditBox: {
                auto* edit = qobject_cast<QLineEdit*>(widget);
                ASSERT_NE(edit, nullptr);
                EXPECT_TRUE(edit->text().isEmpty());
                EXPECT_FALSE(edit->isReadOnly());
                EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
                EXPECT_EQ(edit->validator(), nullptr);
                EXPECT_TRUE(edit->hasFrame());
                break;
            }
            case ControlKind::RadioButton: {
                auto* radio = qobject_cast<QRadioButton*>(widget);
                ASSERT_NE(radio, nullptr);
                EXPECT_TRUE(radio->text().isEmpty());
                EXPECT_FALSE(radio->isChecked());
                break;
            }
            case ControlKind::PushButton: {
                auto* button = qobject_cast<QPushButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), FromUtf8(spec.initialText));
                EXPECT_FALSE(button->isDefault());
                EXPECT_FALSE(button->autoDefault());
                break;
            }
            case ControlKind::Timer:
                break;
        }
    }
}

TEST_F(MainWindowTest, FixedWindowWithCaptionAndFocusOnTheButton) {
    EXPECT_EQ(window->windowTitle(), FromUtf8(kWindowCaption));
    EXPECT_EQ(window->size(), QSize(kClientWidth, kClientHeight));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(48, 48)));
    // The large sizes come from the installed theme icon, not from the window.
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(Focused(), Control::按钮1);
    EXPECT_EQ(Caption7(), "18000");
    EXPECT_EQ(CountdownSeconds, 0);

    // The frame is centred the way the Windows program centres its own.
    const QRect screen = window->screen()->geometry();
    const Point origin = CentredOrigin(screen.width(), screen.height());
    EXPECT_EQ(window->pos(), QPoint(screen.x() + origin.x, screen.y() + origin.y));
}

// Qt's own title bar on Wayland draws a maximise button whatever the window's flags, and a pager
// or a script can ask a window manager to make any window fullscreen; either request must leave
// the window as it was.
TEST_F(MainWindowTest, MaximiseAndFullscreenRequestsAreUndone) {
    const struct {
        const char* what;
        Qt::WindowState state;
    } cases[] = {
        {"maximise", Qt::WindowMaximized},
        {"fullscreen", Qt::WindowFullScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint before = window->pos();
        window->setWindowState(c.state);
        // The undo is posted as soon as the state changes; the wait only bounds a hang.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !window->windowState().testFlag(c.state); }, 2000));
        EXPECT_EQ(window->size(), QSize(kClientWidth, kClientHeight));
        EXPECT_EQ(window->pos(), before);
    }
}

// What Qt hands to AT-SPI: each focusable control's name, and no labelled-by relation, which
// Orca would speak in place of the name (the minutes box without its unit).
TEST_F(MainWindowTest, ScreenReadersGetEachControlsNameFromTheTableAndNoLabelInItsPlace) {
    QSet<QString> names;
    for (const Control control : kTabOrder) {
        SCOPED_TRACE(SpecOf(control).name.data());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(W(control));
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        EXPECT_EQ(name, FromUtf8(AccessibleName(control)));
        EXPECT_FALSE(name.isEmpty());
        names.insert(name);

        QStringList labelledBy;
        for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
            labelledBy << label->text(QAccessible::Name);
        }
        EXPECT_EQ(labelledBy, QStringList{});
    }
    EXPECT_EQ(names.size(), static_cast<qsizetype>(kTabOrder.size()));  // no two alike
    // The countdown is read on demand, as plain text, never as the name of something else.
    EXPECT_EQ(W<QLabel>(Control::标签7)->buddy(), nullptr);
}

TEST_F(MainWindowTest, LabelNeverGrowsAndCutsLongTextAtTheRightEdge) {
    auto* label = W<QLabel>(Control::标签7);
    const QRect before = label->geometry();
    SetLabelCaption(Control::标签7, "2147460");
    QTest::qWait(20);
    EXPECT_EQ(label->geometry(), before);
    EXPECT_EQ(label->text(), "2147460");  // whole text kept, not elided with "…"
    EXPECT_GT(label->sizeHint().width(), before.width());
}

// The layout's widths were drawn for a 12 px CJK font with half-width digits. Each supported
// face, and the desktop's font where none is installed, must show every text of the table and
// every five-digit count whole. Only the given family counts as installed in each case.
TEST(WindowFontTest, EveryTableTextAndFiveDigitsFitInEachSupportedFont) {
    struct FontCase {
        QString installed;
        QString expectedFamily;  // empty: the desktop's font, condensed as needed
    };
    const FontCase cases[] = {
        {"WenQuanYi Zen Hei Mono", "WenQuanYi Zen Hei Mono"},
        {"Noto Sans Mono CJK SC", "Noto Sans Mono CJK SC"},
        {"Noto Sans CJK SC", "Noto Sans CJK SC"},
        {"WenQuanYi Zen Hei", "WenQuanYi Zen Hei"},
        {"DejaVu Sans", ""},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.installed.toStdString());
        const QFont font = WindowFont({c.installed});
        const QFontMetrics metrics(font);
        if (!c.expectedFamily.isEmpty()) {
            EXPECT_EQ(QFontInfo(font).family(), c.expectedFamily);
        }
        EXPECT_EQ(QFontInfo(font).pixelSize(), kFontPixelSize);
        EXPECT_LE(metrics.height(), 20);  // the lowest control is 20 px
        std::string widths;
        for (const TextRoom& room : TextsThatMustFit()) {
            const int width = metrics.horizontalAdvance(FromUtf8(room.text));
            EXPECT_LE(width, room.width) << room.text;
            widths += " " + std::string(room.text) + "=" + std::to_string(width);
        }
        std::printf("%s (stretch %d):%s\n", QFontInfo(font).family().toUtf8().constData(),
                    font.stretch(), widths.c_str());
    }
}

// Exact design metrics where a half-width face is installed: nothing condensed, and "18000"
// as wide as in the design.
TEST(WindowFontTest, HalfWidthFacesAreUsedUncondensed) {
    for (const char* family : {"WenQuanYi Zen Hei Mono", "Noto Sans Mono CJK SC"}) {
        SCOPED_TRACE(family);
        const QFont font = WindowFont({"DejaVu Sans", "Noto Sans CJK SC", family});
        EXPECT_EQ(QFontInfo(font).family(), family);
        EXPECT_EQ(font.stretch(), 100);
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance("18000"), 30);
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance("Brelvo官网"), 60);
    }
}

// ---- keyboard -------------------------------------------------------------------------------

TEST_F(MainWindowTest, TabAndShiftTabCycleThroughTheControls) {
    std::vector<Control> forward;
    for (size_t i = 0; i < kTabOrder.size(); ++i) {
        Key(Qt::Key_Tab);
        forward.push_back(Focused());
    }
    std::vector<Control> expected(kTabOrder.begin() + 1, kTabOrder.end());
    expected.push_back(kTabOrder.front());
    EXPECT_EQ(forward, expected);

    std::vector<Control> backward;
    for (size_t i = 0; i < kTabOrder.size(); ++i) {
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(Focused());
    }
    expected.assign(kTabOrder.rbegin(), kTabOrder.rend());
    EXPECT_EQ(backward, expected);
}

TEST_F(MainWindowTest, TabReachesBothRadioButtonsWhenOneIsChecked) {
    W<QRadioButton>(Control::单选框1)->setChecked(true);
    W(Control::编辑框1)->setFocus();
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(), Control::单选框1);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(), Control::单选框2);
}

TEST_F(MainWindowTest, ArrowKeysOnARadioButtonMoveToTheOtherAndCheckIt) {
    auto* radio1 = W<QRadioButton>(Control::单选框1);
    auto* radio2 = W<QRadioButton>(Control::单选框2);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}) {
        SCOPED_TRACE(key);
        radio1->setFocus();
        Key(key);
        EXPECT_EQ(Focused(), Control::单选框2);
        EXPECT_TRUE(radio2->isChecked());
        EXPECT_FALSE(radio1->isChecked());
        Key(key);
        EXPECT_EQ(Focused(), Control::单选框1);
        EXPECT_TRUE(radio1->isChecked());
        EXPECT_FALSE(radio2->isChecked());
    }
}

TEST_F(MainWindowTest, ClickingOneRadioButtonUnchecksTheOther) {
    Click(Control::单选框1);
    Click(Control::单选框2);
    EXPECT_FALSE(W<QRadioButton>(Control::单选框1)->isChecked());
    EXPECT_TRUE(W<QRadioButton>(Control::单选框2)->isChecked());
}

TEST_F(MainWindowTest, EnterAndF1DoNothingAnywhere) {
    for (const Control control : kTabOrder) {
        W(control)->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1}) {
            Key(key);
        }
    }
    QTest::qWait(50);
    EXPECT_TRUE(notices.empty()) << notices.front().text.toStdString();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, SpaceOnTheButtonConfirms) {
    Key(Qt::Key_Space);
    QTest::qWait(50);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "请先选择类型");
}

TEST_F(MainWindowTest, EscapeClosesTheWindowWhereverTheFocusIs) {
    for (const Control control : kTabOrder) {
        SCOPED_TRACE(SpecOf(control).name.data());
        if (!window->isVisible()) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        W(control)->setFocus();
        Key(Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(MainWindowTest, FocusComesBackToItsControlWhenTheWindowIsActivatedAgain) {
    W(Control::编辑框2)->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(window->isActiveWindow());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(Focused(), Control::编辑框2);
}

// ---- notices --------------------------------------------------------------------------------

TEST_F(MainWindowTest, NoticeOpensOverTheWindowWideEnoughForItsCaption) {
    Click(Control::按钮1);
    QTest::qWait(30);
    ASSERT_EQ(notices.size(), 1u);
    const SeenNotice& notice = notices[0];
    EXPECT_EQ(notice.parent, window.get());  // the window manager keeps it above the window
    EXPECT_GE(notice.geometry.width(), kNoticeMinWidth);
    EXPECT_LE(notice.geometry.width(), 2 * kNoticeMinWidth);
    EXPECT_TRUE(window->frameGeometry().contains(notice.geometry.center()));
    EXPECT_EQ(notice.fontFamily, QFontInfo(window->font()).family());
}

TEST_F(MainWindowTest, NoticeButtonSpeaksTheSessionLanguage) {
    struct LanguageCase {
        const char* locale;
        QString button;
    };
    const LanguageCase cases[] = {{"zh_CN", "确定"}, {"en_US", "OK"}};
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.locale);
        notices.clear();
        answering = nullptr;
        const bool translated = InstallQtTranslations(QLocale(c.locale));
        EXPECT_EQ(translated, c.button != "OK");  // Qt's own texts are English already
        Click(Control::按钮1);
        QTest::qWait(30);
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].buttonText, c.button);
        EXPECT_EQ(notices[0].buttons, 1);
        EXPECT_EQ(notices[0].title, "信息：");
    }
}

// ---- schedule entry through the window ------------------------------------------------------

struct EntryCase {
    const char* what;
    Control radio;  // 时钟1_倒计时: none checked
    QString minutes, hour, minute;
    QString notice;   // empty: accepted
    QString caption;  // 标签7 right after the confirmation
};

TEST_F(MainWindowTest, EntriesGiveTheirNoticeOrCount) {
    const EntryCase cases[] = {
        {"no type chosen", Control::时钟1_倒计时, "5", "", "", "请先选择类型", "18000"},
        {"type 1, empty", Control::单选框1, "", "", "", "请设置合理的数值", "18000"},
        {"type 1, 5 minutes", Control::单选框1, "5", "", "", "", "300"},
        {"type 1, full-width digits", Control::单选框1, "１０", "", "", "", "600"},
        {"type 1, words after", Control::单选框1, " 10分钟", "", "", "", "600"},
        {"type 1, largest", Control::单选框1, "35791", "", "", "", "2147460"},
        {"type 1, too large", Control::单选框1, "35792", "", "", "请设置合理的数值", "18000"},
        {"type 1, negative", Control::单选框1, "-5", "", "", "请设置合理的数值", "18000"},
        {"type 2, hour 0", Control::单选框2, "", "0", "30", "关机时间请设置1-24的整数", "18000"},
        {"type 2, hour 25", Control::单选框2, "", "25", "0", "关机时间请设置1-24的整数", "18000"},
        {"type 2, minute -1", Control::单选框2, "", "13", "-1", "分钟请设置为0-60的整数", "18000"},
        {"type 2, minute 61", Control::单选框2, "", "13", "61", "分钟请设置为0-60的整数", "18000"},
        {"type 2, this minute", Control::单选框2, "", "12", "0", "请设置合理的数值", "18000"},
        {"type 2, later today", Control::单选框2, "", "13", "0", "", "18000"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh window for each entry
        if (c.radio != Control::时钟1_倒计时) {
            Click(c.radio);
        }
        Type(Control::编辑框1, c.minutes);
        Type(Control::编辑框2, c.hour);
        Type(Control::编辑框3, c.minute);
        // A notice is modal: the click returns once it has been answered. Nothing runs the
        // event loop before the caption is read, so no tick of an accepted entry can come first.
        Click(Control::按钮1);
        const QString caption = Caption7();

        if (c.notice.isEmpty()) {
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(fakePower.awakeCalls, std::vector<bool>{true});
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].text, c.notice);
            EXPECT_EQ(notices[0].title, "信息：");
            EXPECT_EQ(notices[0].buttons, 1);
            EXPECT_EQ(notices[0].icon, QMessageBox::NoIcon);
            EXPECT_EQ(notices[0].modality, Qt::ApplicationModal);
            EXPECT_TRUE(fakePower.awakeCalls.empty());
        }
        EXPECT_EQ(caption, c.caption);
        TearDown();
    }
}

// ---- countdown ------------------------------------------------------------------------------
// (the timing rules and their margins are with kPeriodMs above)

TEST_F(MainWindowTest, CountdownShowsEachSecondAndPowersOffOnTheLastTick) {
    Click(Control::单选框1);
    Type(Control::编辑框1, "1");
    CountdownClocks clocks;
    clocks.before.start();
    Click(Control::按钮1);
    clocks.after.start();
    ASSERT_EQ(Caption7(), "60");
    CountdownSeconds = 3;  // the next tick picks up the new count

    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_TRUE(fakePower.requests.empty());
        const qint64 seenAt = WaitForTick(clocks, tick * kPeriodMs);
        ASSERT_GE(seenAt, 0) << "the event loop ran past the tick's deadline without it";
        EXPECT_GE(seenAt, tick * kPeriodMs - kClockSlackMs) << "a tick before it was due";
        EXPECT_EQ(Caption7(), QString::number(4 - tick));
    }
    EXPECT_EQ(fakePower.requests, std::vector<FakePower::Request>{{true}});  // once, forced
    EXPECT_EQ(fakePower.awakeCalls, (std::vector<bool>{true, false}));

    // The timer is stopped: no fourth tick (due at 4 periods) by a period after it, the label
    // keeps showing 1.
    EXPECT_EQ(WaitForCaptionChange(clocks.after, 5 * kPeriodMs), -1);
    EXPECT_EQ(Caption7(), "1");
    EXPECT_EQ(fakePower.requests.size(), 1u);
    EXPECT_EQ(CountdownSeconds, 0);
}

TEST_F(MainWindowTest, ClosingTheWindowAbandonsTheCountdown) {
    Click(Control::单选框1);
    Type(Control::编辑框1, "1");
    QElapsedTimer sinceConfirm;
    Click(Control::按钮1);
    sinceConfirm.start();
    CountdownSeconds = 1;  // the next tick would power off
    // Click and key events are delivered straight to the widgets, without the event loop
    // running in between, so no tick can come before the window is closed.
    Key(Qt::Key_Escape);
    ASSERT_FALSE(window->isVisible());
    // A timer left running would tick one period after the confirmation; wait a period more.
    EXPECT_FALSE(
        WaitUntil([] { return !fakePower.requests.empty(); }, sinceConfirm, 2 * kPeriodMs));
    EXPECT_EQ(Caption7(), "60");
}

TEST_F(MainWindowTest, ConfirmingAgainWhileCountingKeepsTheRhythm) {
    Click(Control::单选框1);
    Type(Control::编辑框1, "1");
    CountdownClocks first;
    first.before.start();
    Click(Control::按钮1);
    first.after.start();
    const auto ticksSoFar = [] { return static_cast<qint64>(60 - CountdownSeconds); };
    ASSERT_GE(WaitForTick(first, kPeriodMs), 0) << "no first tick";

    // Confirm again late in a period, kLateInPeriodMs after the last tick was due. On the old
    // rhythm the next tick is due at the end of this period; a restarted timer would be due a
    // whole period after the click, almost a period later. So the tick must come by the next
    // multiple of the period after the click (an upper bound of it: `before` read after the
    // click), and never before the tick it is.
    constexpr qint64 kLateInPeriodMs = 900;
    ASSERT_TRUE(WaitUntil(
        [&] { return first.before.elapsed() >= ticksSoFar() * kPeriodMs + kLateInPeriodMs; },
        first.before, kBrokenAfterMs));
    // From here to the click nothing runs the event loop: no tick can come in between.
    const qint64 ticked = ticksSoFar();
    Click(Control::按钮1);
    const qint64 clickAtMost = first.before.elapsed();
    CountdownSeconds = 42;
    const qint64 nextDue = (clickAtMost / kPeriodMs + 1) * kPeriodMs;
    const qint64 seenAt = WaitForTick(first, nextDue);
    ASSERT_GE(seenAt, 0) << "no tick by the end of the period of the click: the timer restarted";
    EXPECT_EQ(Caption7(), "42");
    EXPECT_GE(seenAt, (ticked + 1) * kPeriodMs - kClockSlackMs) << "a tick before it was due";
}

TEST_F(MainWindowTest, TicksGoOnWhileANoticeIsOpen) {
    Click(Control::单选框1);
    Type(Control::编辑框1, "1");
    CountdownClocks clocks;
    clocks.before.start();
    Click(Control::按钮1);
    clocks.after.start();
    CountdownSeconds = 30;
    ASSERT_GE(WaitForTick(clocks, kPeriodMs), 0);  // shows 30, count now 29

    // The notice stays open until two ticks have changed 标签7 under it; only a countdown that
    // stopped under the notice keeps it open for kBrokenAfterMs.
    keepNoticeOpen = [](const SeenNotice& notice) { return notice.captionsWhileOpen.size() < 3; };
    keepNoticeOpenAtMostMs = kBrokenAfterMs;
    Click(Control::单选框2);  // type 2 with no hour: a notice, and the countdown goes on
    Click(Control::按钮1);    // returns once the notice is dismissed
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "关机时间请设置1-24的整数");
    const QStringList& seen = notices[0].captionsWhileOpen;
    ASSERT_EQ(seen.size(), 3) << "ticks stopped under the notice: " << seen.join(' ').toStdString();
    // One count apart each, going on from 30: the refused entry left the count alone.
    const int opened = seen[0].toInt();
    EXPECT_LE(opened, 30);
    EXPECT_EQ(seen[1].toInt(), opened - 1);
    EXPECT_EQ(seen[2].toInt(), opened - 2);
    EXPECT_EQ(notices[0].countWhenClosed, opened - 3);
}

// ---- link labels ----------------------------------------------------------------------------

struct LinkCase {
    const char* what;
    Control label;
    std::function<void(QWindow*, QPoint)> mouse;
    size_t opens;
};

TEST_F(MainWindowTest, LinkLabelsOpenTheSiteOnPressOrRelease) {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    const auto press = [](QWindow* w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, {}, at); };
    const auto release = [](QWindow* w, QPoint at) {
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    };
    const auto click = [](QWindow* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); };
    const auto doubleClick = [](QWindow* w, QPoint at) {
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    };
    const auto rightClick = [](QWindow* w, QPoint at) {
        QTest::mouseClick(w, Qt::RightButton, {}, at);
    };
    const auto ctrlClick = [](QWindow* w, QPoint at) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, at);
    };
    const LinkCase cases[] = {
        {"press on 标签9", Control::标签9, press, 1},
        {"click on 标签9", Control::标签9, click, 1},
        {"double click on 标签9", Control::标签9, doubleClick, 1},
        {"right click on 标签9", Control::标签9, rightClick, 0},
        {"ctrl+click on 标签9", Control::标签9, ctrlClick, 1},
        {"press on 标签10", Control::标签10, press, 0},
        {"click on 标签10", Control::标签10, click, 1},
        {"double click on 标签10", Control::标签10, doubleClick, 2},
        {"right click on 标签10", Control::标签10, rightClick, 0},
        {"click on 标签7", Control::标签7, click, 0},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.opened.clear();
        QWidget* label = W(c.label);
        const QPoint at = label->mapTo(window.get(), label->rect().center());
        c.mouse(window->windowHandle(), at);
        QTest::qWait(10);
        EXPECT_EQ(recorder.opened.size(), c.opens);
        for (const QUrl& url : recorder.opened) {
            EXPECT_EQ(url, QUrl(FromUtf8(kSiteUrl)));
        }
        if (c.mouse.target<decltype(press)>() != nullptr) {
            release(window->windowHandle(), at);  // let go before the next case
        }
    }
    QDesktopServices::unsetUrlHandler("https");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also for test discovery, which does not get the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    SetUpApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}

#include "main_window_qt_test.moc"
