#include "roamtrace/maputils/view/PositionQuestion.h"

#include <string>

namespace roamtrace::maputils {

ivu::Responder::TextReading PositionQuestion::read(const QString& text, ParsedPosition* position) const
{
    if (text.trimmed().isEmpty())
        return { false, EXAMPLES };
    const gpsutils::Result<ParsedPosition> parsed = myParser.parse(text.toStdString());
    if (!parsed)
        return { false, QString::fromStdString(parsed.problem().reason()) };
    if (position != nullptr)
        *position = *parsed;
    return { true, QString::fromStdString(parsed->understood) };
}

std::optional<ParsedPosition> PositionQuestion::ask(QWidget* parent, const QString& title) const
{
    const std::optional<QString> typed = ivu::Responder::current().askText(
        parent, title, PROMPT, QString(), [this](const QString& text) { return read(text); });
    if (!typed)
        return std::nullopt;
    ParsedPosition position;
    if (!read(*typed, &position).usable)
        return std::nullopt; // taken only as read: cannot differ
    return position;
}

} // namespace roamtrace::maputils
