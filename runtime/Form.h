#pragma once

#include <QDialog>
#include <functional>

namespace ivu {

// A full-screen modal panel. showModal() sizes it to the screen and returns when it closes.
// Escape and Enter keep their plain key meaning: they do not close the panel as in a dialog.
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);

    // Runs the panel modally; the result it was closed with (0 when closed by the window).
    int showModal();
    // Closes the panel with result code.
    void exitForm(int code) { done(code); }

    // Called, from the event loop, each time a form has been shown: lets tests drive panels.
    using ShowHook = std::function<void(Form&)>;
    static void setShowHook(ShowHook hook);
    // Runs notice once, from the event loop, the next time this panel has been shown: a message
    // that belongs over the panel (a box whose parent is visible), not before it.
    void whenShown(std::function<void()> notice) { myWhenShown = std::move(notice); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static ShowHook showHook;
    std::function<void()> myWhenShown;
};

} // namespace ivu
