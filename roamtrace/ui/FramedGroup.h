#pragma once

#include <QGroupBox>

namespace roamtrace {

// A titled group of a panel's controls inside a visible frame.
class FramedGroup : public QGroupBox {
public:
    explicit FramedGroup(const QString& title, QWidget* parent = nullptr);
};

} // namespace roamtrace
