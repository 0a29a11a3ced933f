#pragma once

#include "LocalFrame.h"
#include "Terrain.h"

#include <QImage>
#include <QPolygonF>
#include <QString>

#include <map>
#include <vector>

// What the map shows besides the ground, in local metres (east, north).
struct MapFeatures {
    struct Place {
        QString name;
        QPointF at;
        bool isVillage = false;
    };
    std::vector<QPointF> trail; // the outing's way, drawn as a footpath
    std::vector<QPointF> river;
    std::vector<std::vector<QPointF>> roads;
    std::vector<QPolygonF> woods;
    std::vector<Place> places;
};

// One map sheet: the metres it covers and its scale. Pixel (x, y) lies at east = west + x /
// scale, north = north - y / scale.
struct MapSheet {
    double west = 0; // metres east of the frame's centre at the left edge
    double north = 0; // metres north at the top edge
    double scale = 1; // pixels per metre
    int width = 0;
    int height = 0;

    QPointF pixel(QPointF local) const { return { (local.x() - west) * scale, (north - local.y()) * scale }; }
};

// Draws a topographic-style sheet: woods, contour lines (thicker every fifth), river, roads,
// footpaths, the UTM kilometre grid with its numbers, and place names.
class TopoPainter {
public:
    TopoPainter(const Terrain& terrain, const MapFeatures& features, const LocalFrame& frame);

    // contourInterval in metres; the sheet is drawn north up.
    QImage paint(const MapSheet& sheet, double contourInterval) const;

private:
    const std::vector<QLineF>& contourAt(double level) const;
    void paintGrid(QPainter& p, const MapSheet& sheet) const;

    const Terrain& myTerrain;
    const MapFeatures& myFeatures;
    const LocalFrame& myFrame;
    mutable std::map<double, std::vector<QLineF>> myContours;
};
