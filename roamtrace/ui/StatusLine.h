#pragma once

#include "roamtrace/ui/ElidingLabel.h"

#include <QColor>

namespace roamtrace {

// A one-line status of a panel in one of three tones: plain, a notice (the device may sleep),
// an alarm (off the route) in colours that are seen from a glance at the screen, without a
// box that waits for a key. A notice stands in for plain texts until it is tapped or cleared;
// an alarm goes before it. Hidden while it has nothing to say.
class StatusLine : public ElidingLabel {
    Q_OBJECT
public:
    enum class Tone { Plain, Notice, Alarm };

    static inline const QColor ALARMBACKGROUND{ 160, 0, 0 };
    static inline const QColor NOTICEBACKGROUND{ 255, 230, 120 };

    explicit StatusLine(QWidget* parent = nullptr);

    // Shows text in tone (a Plain one only while no notice stands); an empty text hides it.
    void say(const QString& text, Tone tone = Tone::Plain);
    // A notice until tapped or cleared (empty); detail, the whole sentence, is its tool tip.
    void setNotice(const QString& notice, const QString& detail = {});
    const QString& notice() const { return myNotice; }
    // The tone shown.
    Tone tone() const { return myTone; }

    // Gives any label the alarm's colours while alarm, and its own back after.
    static void showAlarm(QLabel& label, bool alarm);

private:
    void showNow();

    QString myText;
    Tone myAsked = Tone::Plain;
    QString myNotice;
    QString myNoticeDetail;
    Tone myTone = Tone::Plain;
    bool isStyled = false;
};

} // namespace roamtrace
