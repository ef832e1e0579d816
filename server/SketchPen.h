#pragma once
// Anti-aliased round-capped strokes on an Image, the way a finger or pen draws them. Used to draw
// the catalogue's level sketches and by tests and benchmarks to make sketch fixtures.
//
//   SketchPen pen(img);
//   pen.Line({10, 10}, {200, 80}, 6, {30, 30, 30});
//   pen.Circle({256, 256}, 90, 5, {220, 60, 60});
#include <vector>

#include "server/Image.h"

namespace sbserver {

struct Point {
    float x = 0, y = 0;
};

class SketchPen {
public:
    explicit SketchPen(Image& target) : img_(target) {}

    void Line(Point a, Point b, float width, Rgb color);
    // Open or closed chain of segments.
    void Polyline(const std::vector<Point>& points, float width, Rgb color, bool closed = false);
    void Circle(Point centre, float radius, float width, Rgb color);
    void Ellipse(Point centre, float rx, float ry, float width, Rgb color);
    // Arc from angle a0 to a1 (radians, 0 = right, growing clockwise on screen).
    void Arc(Point centre, float radius, float a0, float a1, float width, Rgb color);
    void FillCircle(Point centre, float radius, Rgb color);

private:
    void Blend(int x, int y, float coverage, Rgb color);
    Image& img_;
};

}  // namespace sbserver
