#pragma once

#include "roamtrace/maputils/model/PositionParser.h"
#include "runtime/Responder.h"

#include <QString>

#include <optional>

class QWidget;

namespace roamtrace::maputils {

// Asks for a position typed in any form PositionParser reads (degrees, UTM, MGRS, the British
// and Swiss grids, EPSG:N), said back in words as it is typed ("32T 412345 5123456, UTM zone
// 32 north: 46.259020°N 7.862660°E"). A text that is no position is refused with the reason
// and stays in the field to be corrected; nothing is guessed. Asked through the responder.
class PositionQuestion {
public:
    static inline const QString PROMPT{ QStringLiteral("Degrees, UTM, MGRS or a grid reference:") };
    // Said while the field is empty.
    static inline const QString EXAMPLES{ QStringLiteral(
        "Type a position, for example 46.2590 7.8627, 32T 412345 5123456, 32TMN1234523456 or TQ 300 800") };

    // context: the format positions are shown in (what two bare grid numbers mean).
    explicit PositionQuestion(const gpsutils::CoordinateFormat& context) : myParser(context) { }

    // The position typed and taken, or none when cancelled.
    [[nodiscard]] std::optional<ParsedPosition> ask(QWidget* parent, const QString& title) const;
    // What the question says of text as it stands, and the position when it is one.
    ivu::Responder::TextReading read(const QString& text, ParsedPosition* position = nullptr) const;

private:
    PositionParser myParser;
};

} // namespace roamtrace::maputils
