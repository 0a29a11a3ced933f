#pragma once

#include "roamtrace/ui/ElidingLabel.h"

#include <QColor>

namespace roamtrace {

// A one-line status of a panel in one of three tones: plain, a notice (the device may sleep),
// an alarm (off the route) in colours that are seen from a glance at the screen, without a
// box that waits for a key. Hidden while it has nothing to say.
class StatusLine : public ElidingLabel {
    Q_OBJECT
public:
    enum class Tone { Plain, Notice, Alarm };

    static inline const QColor ALARMBACKGROUND{ 160, 0, 0 };
    static inline const QColor NOTICEBACKGROUND{ 255, 230, 120 };

    explicit StatusLine(QWidget* parent = nullptr);

    // Shows text in tone; an empty text hides the line.
    void say(const QString& text, Tone tone = Tone::Plain);
    Tone tone() const { return myTone; }

private:
    Tone myTone = Tone::Plain;
};

} // namespace roamtrace
