#include "roamtrace/ui/ReadoutFonts.h"

#include <QLabel>

namespace roamtrace {

void ReadoutFonts::fit(const QLabel& base, const Labels& labels, const std::function<bool()>& fits)
{
    const QFont font = base.font();
    const qreal n = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    const auto applyFonts = [&](qreal scale) {
        QFont normal = font;
        normal.setPointSizeF(n + 2 * scale);
        QFont bold = font;
        bold.setPointSizeF(n + 6 * scale);
        bold.setBold(true);
        QFont large = font;
        large.setPointSizeF(n + 12 * scale);
        large.setBold(true);
        for (QLabel* l : labels.normal)
            l->setFont(normal);
        for (QLabel* l : labels.bold)
            l->setFont(bold);
        for (QLabel* l : labels.large)
            l->setFont(large);
    };
    for (int step = 10; step >= 0; --step) {
        applyFonts(step / 10.0);
        if (fits())
            break;
    }
}

} // namespace roamtrace
