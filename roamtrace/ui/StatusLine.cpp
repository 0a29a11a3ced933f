#include "roamtrace/ui/StatusLine.h"

#include <QVariant>

namespace roamtrace {

StatusLine::StatusLine(QWidget* parent) : ElidingLabel(1, parent)
{
    setAutoFillBackground(true);
    hide();
    connect(this, &ElidingLabel::tapped, this, [this] {
        if (myTone == Tone::Notice)
            setNotice({});
    });
}

void StatusLine::say(const QString& text, Tone tone)
{
    myText = text;
    myAsked = tone;
    showNow();
}

void StatusLine::setNotice(const QString& notice, const QString& detail)
{
    myNotice = notice;
    myNoticeDetail = detail;
    showNow();
}

void StatusLine::showNow()
{
    const bool notice = myAsked == Tone::Plain && !myNotice.isEmpty();
    const QString& shown = notice ? myNotice : myText;
    const Tone tone = notice ? Tone::Notice : myAsked;
    if (shown != text())
        setText(shown);
    setDetail(notice ? myNoticeDetail : QString());
    if (tone != myTone || !isStyled) {
        isStyled = true;
        myTone = tone;
        const QPalette plain;
        QPalette pal = palette();
        pal.setColor(QPalette::Window,
            tone == Tone::Alarm        ? ALARMBACKGROUND
                : tone == Tone::Notice ? NOTICEBACKGROUND
                                       : plain.color(QPalette::Window));
        pal.setColor(QPalette::WindowText, tone == Tone::Alarm ? QColor(Qt::white) : plain.color(QPalette::WindowText));
        setPalette(pal);
        QFont f = font();
        f.setBold(tone != Tone::Plain);
        setFont(f);
    }
    setVisible(!shown.isEmpty());
}

void StatusLine::showAlarm(QLabel& label, bool alarm)
{
    // The label's own colours wait in a property while the alarm lasts.
    static constexpr const char* OWN = "roamtraceOwnPalette";
    const QVariant own = label.property(OWN);
    if (alarm == own.isValid())
        return;
    if (alarm) {
        label.setProperty(OWN, QVariant::fromValue(label.palette()));
        QPalette pal = label.palette();
        pal.setColor(QPalette::Window, ALARMBACKGROUND);
        pal.setColor(QPalette::WindowText, Qt::white);
        label.setPalette(pal);
    } else {
        label.setPalette(own.value<QPalette>());
        label.setProperty(OWN, QVariant());
    }
}

} // namespace roamtrace
