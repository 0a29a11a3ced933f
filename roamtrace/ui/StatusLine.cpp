#include "roamtrace/ui/StatusLine.h"

namespace roamtrace {

StatusLine::StatusLine(QWidget* parent) : ElidingLabel(1, parent)
{
    setAutoFillBackground(true);
    hide();
}

void StatusLine::say(const QString& text, Tone tone)
{
    if (text != this->text())
        setText(text);
    if (tone != myTone || !testAttribute(Qt::WA_SetPalette)) {
        myTone = tone;
        QPalette pal = palette();
        const QPalette plain = QPalette();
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
    setVisible(!text.isEmpty());
}

} // namespace roamtrace
