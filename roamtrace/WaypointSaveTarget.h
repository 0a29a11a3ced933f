#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace roamtrace {

class PanelHost;

// The file the Navigate panel's waypoints may be saved to: asked with a chooser that starts
// at the last waypoint file or at a free "waypoints.txt" beside the track log (never the log
// itself, which Enter would replace), never the track log or the settings file (refused in
// words), and an existing file only when the user agrees to replace it.
class WaypointSaveTarget {
public:
    // The file chosen and checked; none when cancelled or refused (the reason shown).
    [[nodiscard]] static std::optional<QString> choose(QWidget* parent, const PanelHost& host);
};

} // namespace roamtrace
