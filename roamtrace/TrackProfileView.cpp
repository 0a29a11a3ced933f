#include "roamtrace/TrackProfileView.h"

#include <QPainter>

namespace roamtrace {

TrackProfileView::TrackProfileView(gpsutils::TrackProfile profile, QWidget* parent)
    : QWidget(parent), myProfile(std::move(profile))
{
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TrackProfileView::setAxis(gpsutils::TrackProfile::Axis axis)
{
    myRenderer.axis = axis;
    update();
}

void TrackProfileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    myRenderer.render(painter, rect());
}

} // namespace roamtrace
