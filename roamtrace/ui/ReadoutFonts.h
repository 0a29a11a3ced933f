#pragma once

#include <QList>

#include <functional>

class QLabel;
class QWidget;

namespace roamtrace {

// The fonts of a panel of readouts: normal, bold (medium made bold) and large, as offsets
// from the default label size. On a small screen they shrink until the rows fit: a cut-off
// distance or speed, or one scrolled out of sight, would be worse than a smaller one.
class ReadoutFonts {
public:
    struct Labels {
        QList<QLabel*> normal;
        QList<QLabel*> bold;
        QList<QLabel*> large;
    };

    // base: a label of the default font; fits says whether the panel's rows fit with the
    // fonts as set.
    static void fit(const QLabel& base, const Labels& labels, const std::function<bool()>& fits);
};

} // namespace roamtrace
