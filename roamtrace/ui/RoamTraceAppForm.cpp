#include "roamtrace/ui/RoamTraceAppForm.h"

#include "roamtrace/ui/DeferredMenuAction.h"
#include "runtime/Images.h"
#include "runtime/KeyCodes.h"
#include "runtime/Screen.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace roamtrace {

DebugLogger RoamTraceAppForm::dbgL;

RoamTraceAppForm::RoamTraceAppForm(PanelHost& host) : myApp(host), myTop(new QWidget), myRows(new QVBoxLayout(myTop))
{
    myRows->setContentsMargins(0, 0, 0, 0);
    myRows->setSpacing(2);
}

QString RoamTraceAppForm::mnemonicText(const QString& label)
{
    const qsizetype dollar = label.lastIndexOf(QLatin1Char('$'));
    QString text = label.left(dollar < 0 ? label.size() : dollar);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (dollar < 0 || dollar + 1 >= label.size())
        return text;
    const QChar key = label.at(dollar + 1);
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.insert(at, QLatin1Char('&'));
    return text;
}

QAction* RoamTraceAppForm::addMenuItem(QMenu& menu, const QString& label, const QString& image, const QString& code)
{
    if (label == QLatin1String("-"))
        return menu.addSeparator();
    QString text = mnemonicText(label);
    if (!label.contains(QLatin1Char('$'))) {
        // Every item can be chosen by a letter: the first of its own not yet taken in the menu.
        QString taken;
        for (const QAction* a : menu.actions()) {
            const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < a->text().size())
                taken += a->text().at(amp + 1).toLower();
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isLetter() && !taken.contains(text.at(i).toLower())) {
                text.insert(i, QLatin1Char('&'));
                break;
            }
        }
    }
    QAction* item = menu.addAction(text);
    if (!image.isEmpty())
        item->setIcon(ivu::Images::icon(image, QColor(Qt::white)));
    item->setData(code);
    return item;
}

QMenu* RoamTraceAppForm::makeGotoMenu(const QString& title, const char* codes, QWidget* parent)
{
    struct Item {
        char code;
        const char* label;
        const char* image;
    };
    static constexpr Item items[] = {
        { 'C', "Calibrate$C", "res/iconcalibsmall.png" },
        { 'P', "Options$O", "ivu/optionssmall.bmp" },
        { 'V', "Convert$v", "res/convertsmall.png" },
        { 'D', "Distance$D", "res/roamtracesmall.png" },
        { 'N', "Navigate$N", "res/iconnavigate.png" },
        { 'X', "Exit$x", "ivu/exitsmall.bmp" },
    };
    auto* menu = new QMenu(title, parent);
    for (const char* c = codes; *c; ++c) {
        if (*c == '-') {
            menu->addSeparator();
            continue;
        }
        for (const Item& item : items) {
            if (item.code == *c)
                addMenuItem(*menu, QString::fromLatin1(item.label), QString::fromLatin1(item.image),
                    QString(QLatin1Char(item.code)));
        }
    }
    return menu;
}

bool RoamTraceAppForm::executePanelSwitch(const QString& code)
{
    static const std::pair<const char*, int> switches[] = {
        { "C", PanelHost::ACTIVECALIBRATION },
        { "P", PanelHost::ACTIVEOPTIONS },
        { "V", PanelHost::ACTIVECONVERT },
        { "D", PanelHost::ACTIVEDISTANCE },
        { "N", PanelHost::ACTIVENAVIGATE },
        { "X", PanelHost::NOPANEL },
    };
    for (const auto& [c, next] : switches) {
        if (code == QLatin1String(c)) {
            tryExitForm(next);
            return true;
        }
    }
    return false;
}

QString RoamTraceAppForm::actionCode(const QAction* item)
{
    return item ? item->data().toString() : QString();
}

void RoamTraceAppForm::menuItemSelected(QAction* item)
{
    const QString code = actionCode(item);
    if (!code.isEmpty())
        DeferredMenuAction(*this, code).post();
}

void RoamTraceAppForm::tryExitForm(int next)
{
    myApp.setNextPanel(next);
    exitForm(1);
}

void RoamTraceAppForm::roamTraceAppFormSetup(QWidget* bL, QWidget* bR, QWidget* d)
{
    const QSize screen = ivu::Screen::size();
    if (const QIcon icon = myApp.appIcon(); !icon.isNull()) {
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    resize(screen);
    defC = d;
    const int buttonWidth = screen.width() / 2;
    const int buttonHeight = buttonHeightFor(screen.height());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);
    if (QWidget* log = dbgL.getLogControl())
        outer->addWidget(log);
    if (d) {
        outer->addWidget(myTop);
        d->setMinimumSize(0, 0);
        d->resize(screen.width(), screen.height() / 2 - buttonHeight);
        d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        outer->addWidget(d, 1);
    } else {
        // Panels without a main view scroll their own rows on small screens.
        myRows->addStretch(1);
        auto* scroll = new QScrollArea(this);
        myScroll = scroll;
        scroll->setWidget(myTop);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer->addWidget(scroll, 1);
    }

    bLeft = bL;
    bRight = bR;
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    const int target = ivu::Screen::touchTargetPixels();
    for (QWidget* b : { bL, bR }) {
        b->setMinimumHeight(std::max({ buttonHeight, b->sizeHint().height(), target }));
        b->setMinimumWidth(std::min(buttonWidth - 4, b->sizeHint().width()));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bottom->addWidget(b, 1);
    }
    outer->addLayout(bottom);
    // Everything the user taps is at least a fingertip tall: buttons, check boxes, inputs,
    // and the rows of every menu.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
            w->setMinimumHeight(std::max(w->minimumHeight(), target));
    }
    const int padding = std::max(2, (target - fontMetrics().height()) / 2);
    for (QMenu* menu : findChildren<QMenu*>())
        // The item the arrow keys reach stands out, as the pen's does.
        menu->setStyleSheet(QStringLiteral("QMenu::item { padding: %1px 16px %1px 28px; }"
                                           "QMenu::item:selected { background-color: palette(highlight);"
                                           " color: palette(highlighted-text); }"
                                           "QMenu::item:disabled { color: palette(mid); }")
                                .arg(padding));
    watchKeys(this);
    if (d)
        d->setFocus(Qt::OtherFocusReason);
}

void RoamTraceAppForm::watchKeys(QObject* o)
{
    if (o != this && o->isWidgetType())
        o->installEventFilter(this);
    for (QWidget* w : o->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool RoamTraceAppForm::isInside(const QObject* o) const
{
    // By parents, not by window: an open menu is a window of its own inside the panel.
    for (; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

QRect RoamTraceAppForm::placedInside(QRect menu, QRect panel)
{
    // Moved, never resized: a menu taller or wider than the panel keeps its top left corner
    // in the panel, so that its first rows stay reachable.
    menu.moveRight(std::min(menu.right(), panel.right()));
    menu.moveBottom(std::min(menu.bottom(), panel.bottom()));
    menu.moveLeft(std::max(menu.left(), panel.left()));
    menu.moveTop(std::max(menu.top(), panel.top()));
    return menu;
}

void RoamTraceAppForm::keepInside(QMenu& menu) const
{
    const QRect panel(mapToGlobal(QPoint(0, 0)), size());
    const QRect placed = placedInside(menu.geometry(), panel);
    if (placed != menu.geometry())
        menu.move(placed.topLeft());
}

void RoamTraceAppForm::childEvent(QChildEvent* event)
{
    if (event->added())
        watchKeys(event->child());
    ivu::Form::childEvent(event);
}

bool RoamTraceAppForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A control put inside one of the panel's controls, after the panel was built.
        if (isInside(watched))
            watchKeys(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::Show:
        // Every menu of the panel (pull-downs, their submenus, the pen's menus) opens inside
        // it: on a handheld the panel is the screen, and a row outside it cannot be reached.
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && isInside(menu))
            keepInside(*menu);
        break;
    case QEvent::FocusIn:
        // The rows scroll to the control that takes the focus, by keys as by Tab.
        if (myScroll && watched->isWidgetType() && myTop->isAncestorOf(static_cast<QWidget*>(watched)))
            myScroll->ensureWidgetVisible(static_cast<QWidget*>(watched));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const ivu::KeyEvent ev = ivu::KeyCodes::fromQt(*static_cast<QKeyEvent*>(event));
        // A control moved out of the panel keeps the filter but no longer works its keys.
        if (ivu::KeyCodes::isActionKey(ev.key) && isInside(watched)) {
            myDispatcher.onEvent(ev);
            return true;
        }
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
            handleKeypad(ev.key, *static_cast<QWidget*>(watched)))
            return true;
        break;
    }
    default:
        break;
    }
    return ivu::Form::eventFilter(watched, event);
}

bool RoamTraceAppForm::handleKeypad(int key, QWidget& w)
{
    // A keypad has no Tab: in the panel's rows Up and Down go from control to control where
    // the control itself has no use for them (an input line, a button), and Enter presses a
    // button as a tap does.
    if (!myTop->isAncestorOf(&w))
        return false;
    // A list box takes Up and Down here too, and Enter opens its list, where they choose.
    auto* list = qobject_cast<QComboBox*>(&w);
    if (list == nullptr && qobject_cast<QLineEdit*>(&w) != nullptr)
        list = qobject_cast<QComboBox*>(w.parentWidget()); // an editable list box's input line
    const bool stepper =
        qobject_cast<QLineEdit*>(&w) != nullptr || qobject_cast<QAbstractButton*>(&w) != nullptr || list != nullptr;
    if (stepper && (key == ivu::KeyCodes::UP || key == ivu::KeyCodes::DOWN)) {
        focusNextControl(list != nullptr ? *list : w, key == ivu::KeyCodes::DOWN);
        return true;
    }
    if (key == ivu::KeyCodes::ENTER) {
        if (list != nullptr && list->isEnabled()) {
            list->showPopup();
            return true;
        }
        if (auto* button = qobject_cast<QPushButton*>(&w); button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void RoamTraceAppForm::focusNextControl(QWidget& from, bool forward)
{
    QWidget* w = &from;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == nullptr || w == &from)
            return;
        // An editable list box's own input line is the list box's part, not a row of its own.
        if (qobject_cast<QComboBox*>(w->parentWidget()) != nullptr)
            continue;
        if (isInside(w) && w->window() == window() && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void RoamTraceAppForm::keyPressEvent(QKeyEvent* event)
{
    if (ivu::KeyCodes::isActionKey(ivu::KeyCodes::fromQt(*event).key)) {
        event->accept();
        return;
    }
    ivu::Form::keyPressEvent(event);
}

void RoamTraceAppForm::keyReleaseEvent(QKeyEvent* event)
{
    // Action keys released over the panel itself still work the bottom controls.
    const ivu::KeyEvent ev = ivu::KeyCodes::fromQt(*event);
    if (ivu::KeyCodes::isActionKey(ev.key)) {
        myDispatcher.onEvent(ev);
        event->accept();
        return;
    }
    ivu::Form::keyReleaseEvent(event);
}

} // namespace roamtrace
