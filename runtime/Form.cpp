#include "runtime/Form.h"

#include "runtime/Screen.h"

#include <QKeyEvent>
#include <QPointer>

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

void Form::setShowHook(ShowHook hook) { showHook = std::move(hook); }

void Form::keyPressEvent(QKeyEvent* event)
{
    // Bypass QDialog: its Escape would end the panel loop, its Enter would press a default
    // button that the panel never chose.
    QWidget::keyPressEvent(event);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!showHook)
        return;
    QPointer<Form> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible() && showHook)
                showHook(*self);
        },
        Qt::QueuedConnection);
}

} // namespace ivu
