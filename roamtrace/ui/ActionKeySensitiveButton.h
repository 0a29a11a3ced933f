#pragma once

#include <QColor>
#include <QPushButton>
#include <optional>

namespace roamtrace {

class ActionKeysDispatcher;

// A button that passes the action keys to its panel's dispatcher.
class ActionKeySensitiveButton : public QPushButton {
    Q_OBJECT
public:
    explicit ActionKeySensitiveButton(QWidget* parent = nullptr);
    explicit ActionKeySensitiveButton(const QString& text, QWidget* parent = nullptr);
    // A button with a text and an image by name; transparent is the colour made transparent.
    ActionKeySensitiveButton(
        const QString& text, const QString& imageName, std::optional<QColor> transparent, QWidget* parent = nullptr);

    void setMyActioKeyDispatcher(ActionKeysDispatcher* dispatcher) { myAKD = dispatcher; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool forwardKey(QKeyEvent* event);

    ActionKeysDispatcher* myAKD = nullptr;
};

} // namespace roamtrace
