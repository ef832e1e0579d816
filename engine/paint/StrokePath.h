#pragma once
// Turns the pointer positions of a stroke (one per frame, layer pixels) into evenly spaced dabs
// on a PaintSurface. The path is smoothed with quadratic curves between the midpoints of
// successive positions (each position is the control point), so corners between frames turn
// into curves; dabs are placed every `spacing` pixels along the path, carried across frames, so
// a fast move leaves no gaps. Each call is one atomic change of the surface and returns its dirty
// rectangles.
//
// The drawn path trails the last position by half the last move until End() finishes it.
//
//   StrokePath path(surface, radius);
//   Recomposite(path.Begin(p0));         // a dot at once: a tap leaves a mark
//   Recomposite(path.Extend(p1)); ...
//   Recomposite(path.End());
#include <vector>

#include "engine/core/Math.h"
#include "engine/paint/PaintSurface.h"

namespace eng {

class StrokePath {
public:
    StrokePath(PaintSurface& surface, float radius);

    std::vector<IntRect> Begin(Vector2 point);
    std::vector<IntRect> Extend(Vector2 point);
    std::vector<IntRect> End();

    float radius() const { return radius_; }
    float spacing() const { return spacing_; }
    int dabCount() const { return dabs_; }
    // A fifth of the radius: the edge between two dabs dips by under 1% of the radius, which
    // no one sees; never under half a pixel.
    static float SpacingFor(float radius);

private:
    void Line(Vector2 a, Vector2 b);
    void Quad(Vector2 a, Vector2 control, Vector2 b);
    void Stamp(Vector2 at);

    PaintSurface& surface_;
    float radius_;
    float spacing_;
    Vector2 last_;         // last position received
    Vector2 drawnTo_;      // where the drawn path ends
    float untilNext_ = 0;  // distance along the path to the next dab
    int dabs_ = 0;
    bool begun_ = false;
    bool ended_ = false;
};

}  // namespace eng
