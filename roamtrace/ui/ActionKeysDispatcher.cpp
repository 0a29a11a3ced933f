#include "roamtrace/ui/ActionKeysDispatcher.h"

#include "roamtrace/ui/PullDownForKey.h"
#include "runtime/KeyCodes.h"

#include <QAbstractButton>

namespace roamtrace {

void ActionKeysDispatcher::setLeftAndRight(QWidget* left, QWidget* right)
{
    actLeft = left;
    actRight = right;
}

bool ActionKeysDispatcher::onEvent(const ivu::KeyEvent& ev)
{
    if (!ev.isRelease())
        return false;
    QWidget* target = nullptr;
    QWidget* other = nullptr;
    if (ev.key == ivu::KeyCodes::LEFT_ACTION) {
        target = actLeft;
        other = actRight;
    } else if (ev.key == ivu::KeyCodes::RIGHT_ACTION) {
        target = actRight;
        other = actLeft;
    }
    if (!target || !target->isEnabled())
        return false;
    // One menu at a time: the other key's menu closes when this one is worked.
    if (auto* otherPd = qobject_cast<PullDownForKey*>(other); otherPd && otherPd->isMenuOpen())
        otherPd->closeMenu();
    target->setFocus(Qt::ShortcutFocusReason);
    if (auto* pd = qobject_cast<PullDownForKey*>(target)) {
        if (pd->isMenuOpen())
            pd->closeMenu();
        else
            pd->openMenu();
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->click();
    }
    return true;
}

} // namespace roamtrace
