#include "runtime/KeyCodes.h"

#include <QKeyEvent>

#include <chrono>

namespace ivu {

int KeyCodes::fromQtKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_F1:
    case Qt::Key_Context1:
        return LEFT_ACTION;
    case Qt::Key_F2:
    case Qt::Key_Context2:
        return RIGHT_ACTION;
    case Qt::Key_Up:
        return UP;
    case Qt::Key_Down:
        return DOWN;
    case Qt::Key_Left:
        return LEFT;
    case Qt::Key_Right:
        return RIGHT;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return ENTER;
    case Qt::Key_Menu:
        return MENU;
    case Qt::Key_Backspace:
        return BACKSPACE;
    case Qt::Key_Escape:
        return ESCAPE;
    case Qt::Key_Delete:
        return DELETE;
    case Qt::Key_Home:
        return HOME;
    case Qt::Key_End:
        return END;
    default:
        return 0;
    }
}

KeyEvent KeyCodes::fromQt(const QKeyEvent& event)
{
    KeyEvent out;
    const bool release = event.type() == QEvent::KeyRelease && !event.isAutoRepeat();
    out.type = release ? KeyEvent::KEY_RELEASE : KeyEvent::KEY_PRESS;
    out.key = fromQtKey(event.key());
    out.time = now();
    return out;
}

std::int64_t KeyCodes::now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace ivu
