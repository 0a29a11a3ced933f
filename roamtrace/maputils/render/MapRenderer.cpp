#include "roamtrace/maputils/render/MapRenderer.h"

#include "roamtrace/maputils/render/OnlineTileLayer.h"

#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include <QPainter>

#include <cstdlib>
#include <cstring>

namespace roamtrace::maputils {

namespace {

// Moves the pixels of a 32-bit image by (dx, dy); what is uncovered keeps stale pixels.
void scrollPixels(QImage& image, int dx, int dy)
{
    const int w = image.width();
    const int h = image.height();
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
        return;
    }
    const int rowBytes = (w - std::abs(dx)) * 4;
    const int srcX = dx < 0 ? -dx : 0;
    const int dstX = dx > 0 ? dx : 0;
    auto moveRow = [&](int dstY) {
        const int srcY = dstY - dy;
        std::memmove(
            image.scanLine(dstY) + dstX * 4, image.constScanLine(srcY) + srcX * 4, static_cast<std::size_t>(rowBytes));
    };
    if (dy > 0) {
        for (int y = h - 1; y >= dy; --y) {
            moveRow(y);
        }
    } else {
        for (int y = 0; y < h + dy; ++y) {
            moveRow(y);
        }
    }
}

} // namespace

MapRenderer::MapRenderer(TiledMap* map, QSize viewSize) : myMap(map)
{
    setViewSize(viewSize);
}

void MapRenderer::setMap(TiledMap* map)
{
    myMap = map;
    setViewSize(mySize);
}

void MapRenderer::setTracks(MapTrack* track, MapTrack* waypoints)
{
    myTrack = track;
    myWaypoints = waypoints;
}

void MapRenderer::setViewSize(QSize size)
{
    mySize = size;
    if (myMap) {
        myMap->gpCenter.iX = size.width() / 2;
        myMap->gpCenter.iY = size.height() / 2;
    }
}

QPoint MapRenderer::pan(QPoint drag)
{
    if (!myMap) {
        return {};
    }
    setViewSize(mySize);
    return myMap->moveCenterLimited(drag, QRect(QPoint(0, 0), mySize));
}

void MapRenderer::render(QPainter& g, const QRect& area)
{
    if (!myMap) {
        g.fillRect(area, myBackground);
        return;
    }
    setViewSize(mySize);
    g.save();
    g.setRenderHint(QPainter::SmoothPixmapTransform, mySmoothPixels);
    if (myOnline) {
        g.fillRect(area, myBackground);
        myOnline->draw(g, area, *myMap, myMap->dScPixelOnMeters);
        if (myOnline->mode() == OnlineTileLayer::Mode::UnderMaps) {
            // A transparent fill leaves the tiles: the maps go over them.
            myMap->drawIn(g, area, Qt::transparent);
        }
    } else {
        myMap->drawIn(g, area, myBackground);
    }
    g.restore();
    g.save();
    g.setClipRect(area, Qt::IntersectClip);
    if (myTrack) {
        myTrack->drawIn(g, area, *myMap);
    }
    if (myWaypoints) {
        myWaypoints->drawIn(g, area, *myMap);
    }
    g.restore();
}

void MapRenderer::finishFrame()
{
    if (myMap) {
        myMap->releaseUnusedMaps();
    }
}

void MapRenderer::renderFrame(QImage& image)
{
    if (image.size() != mySize) {
        image = QImage(mySize, QImage::Format_RGB32);
    }
    QPainter g(&image);
    render(g, image.rect());
    g.end();
    finishFrame();
}

QPoint MapRenderer::panFrame(QImage& image, QPoint drag)
{
    const QPoint moved = pan(drag);
    if (image.size() != mySize || image.depth() != 32) {
        renderFrame(image);
        return moved;
    }
    const int dx = moved.x();
    const int dy = moved.y();
    if (dx == 0 && dy == 0) {
        return moved;
    }
    scrollPixels(image, dx, dy);
    const int w = mySize.width();
    const int h = mySize.height();
    QPainter g(&image);
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
        render(g, image.rect());
    } else {
        // The uncovered columns over the full height, then the uncovered rows beside them.
        const QRect columns = dx > 0 ? QRect(0, 0, dx, h) : QRect(w + dx, 0, -dx, h);
        const QRect rows = dy > 0 ? QRect(0, 0, w, dy) : QRect(0, h + dy, w, -dy);
        if (dx != 0) {
            render(g, columns);
        }
        if (dy != 0) {
            render(g, dx > 0 ? rows.adjusted(dx, 0, 0, 0) : rows.adjusted(0, 0, dx, 0));
        }
    }
    g.end();
    finishFrame();
    return moved;
}

} // namespace roamtrace::maputils
