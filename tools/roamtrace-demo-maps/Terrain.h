#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <vector>

// A synthetic terrain around the outing: a valley whose floor runs through the outing's lowest
// points, rolling hills, and a correction that makes the ground meet every recorded altitude
// along the way. Heights are sampled on a square grid in local metres (east, north) and the
// contour lines are traced on that grid.
class Terrain {
public:
    struct Sample {
        QPointF at; // metres east, north
        double altitude; // metres
    };

    // The grid covers area (y grows northward) with one height every spacing metres.
    Terrain(const std::vector<Sample>& outing, QPointF valleyFrom, QPointF valleyTo, QRectF area, double spacing);

    double heightAt(QPointF p) const; // bilinear on the grid, metres
    double lowest() const { return myLowest; }
    double highest() const { return myHighest; }
    // The contour segments at one height, in local metres.
    std::vector<QLineF> contour(double level) const;

private:
    double model(QPointF p) const;
    double correctionAt(QPointF p) const;
    double node(int i, int j) const { return myHeights[static_cast<std::size_t>(j) * myColumns + i]; }

    std::vector<Sample> myOuting;
    QPointF myValleyFrom, myValleyTo;
    QRectF myArea;
    double mySpacing;
    int myColumns = 0, myRows = 0;
    std::vector<double> myHeights; // row j = north of area.top() + j * spacing
    double myFloor = 0; // metres, the valley floor
    double myLowest = 0, myHighest = 0;
};
