#include "roamtrace/ui/ActionKeySensitiveButton.h"

#include "roamtrace/ui/ActionKeysDispatcher.h"
#include "runtime/Images.h"
#include "runtime/KeyCodes.h"

#include <QKeyEvent>

namespace roamtrace {

ActionKeySensitiveButton::ActionKeySensitiveButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
}

ActionKeySensitiveButton::ActionKeySensitiveButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
}

ActionKeySensitiveButton::ActionKeySensitiveButton(
    const QString& text, const QString& imageName, std::optional<QColor> transparent, QWidget* parent)
    : QPushButton(text, parent)
{
    setAutoDefault(false);
    const QIcon icon = ivu::Images::icon(imageName, transparent);
    if (!icon.isNull())
        setIcon(icon);
    else if (text.isEmpty())
        setText(QStringLiteral("...")); // never an empty, unusable button
}

bool ActionKeySensitiveButton::forwardKey(QKeyEvent* event)
{
    const ivu::KeyEvent ev = ivu::KeyCodes::fromQt(*event);
    if (!ivu::KeyCodes::isActionKey(ev.key))
        return false;
    if (!myAKD)
        return false; // let the panel work it
    myAKD->onEvent(ev);
    return true;
}

void ActionKeySensitiveButton::keyPressEvent(QKeyEvent* event)
{
    if (forwardKey(event))
        event->accept();
    else
        QPushButton::keyPressEvent(event);
}

void ActionKeySensitiveButton::keyReleaseEvent(QKeyEvent* event)
{
    if (forwardKey(event))
        event->accept();
    else
        QPushButton::keyReleaseEvent(event);
}

} // namespace roamtrace
