#include "runtime/Form.h"

#include "runtime/Screen.h"

#include <QKeyEvent>
#include <QPointer>

#include <utility>

namespace ivu {

Form::ShowHook Form::showHook;

Form::Form(QWidget* parent) : QDialog(parent)
{
    setModal(true);
}

int Form::showModal()
{
    resize(Screen::size());
    return exec();
}

void Form::setShowHook(ShowHook hook)
{
    showHook = std::move(hook);
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // Bypass QDialog: its Escape would end the panel loop, its Enter would press a default
    // button that the panel never chose.
    QWidget::keyPressEvent(event);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QPointer<Form> self(this);
    if (myWhenShown) {
        QMetaObject::invokeMethod(
            this,
            [self, notice = std::exchange(myWhenShown, {})] {
                if (self && self->isVisible())
                    notice();
            },
            Qt::QueuedConnection);
    }
    if (!showHook)
        return;
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible() && showHook)
                showHook(*self);
        },
        Qt::QueuedConnection);
}

} // namespace ivu
