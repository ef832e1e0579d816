/*
 * Draws small line pictures, chosen by name, onto a square image. DrawLevelSketch fills the image,
 * puts a pen and a scaling Canvas on it, finds the name in the table of Motifs and runs the
 * function stored there. The functions work in a 512 unit square with y growing downwards, and
 * Canvas turns units into pixels, so one drawing serves any size. SketchMotifs lists the names of
 * that same table, so a new entry there is at once both drawable and listed.
 */
#include "server/LevelSketch.h"

#include <cmath>
#include <functional>
#include <map>

#include "server/SketchPen.h"

namespace sbserver {

namespace {

constexpr float kPi = 3.14159265f;

// Motifs are drawn on a 512 unit square and scaled.
struct Canvas {
    // Held by reference, so a Canvas must not outlive its pen. It also lets the const methods
    // draw.
    SketchPen& pen;
    // For a 256 pixel image this is 0.5, which puts the point (256, 210) at pixel (128, 105).
    float k;  // units to pixels
    // The caller's colour, used by the overloads without a colour and by motifs that pass c.ink;
    // other parts have fixed colours.
    Rgb ink;
    // Already in pixels, so the methods pass it on without multiplying by k.
    float w;  // line width in pixels

    // Motifs that use the pen directly must convert their points with this first.
    Point P(float x, float y) const { return {x * k, y * k}; }
    void Line(float x0, float y0, float x1, float y1) const {
        pen.Line(P(x0, y0), P(x1, y1), w, ink);
    }
    void Line(float x0, float y0, float x1, float y1, Rgb c) const {
        pen.Line(P(x0, y0), P(x1, y1), w, c);
    }
    void Circle(float x, float y, float r) const { pen.Circle(P(x, y), r * k, w, ink); }
    void Circle(float x, float y, float r, Rgb c) const { pen.Circle(P(x, y), r * k, w, c); }
    void Ellipse(float x, float y, float rx, float ry, Rgb c) const {
        pen.Ellipse(P(x, y), rx * k, ry * k, w, c);
    }
    void Dot(float x, float y, float r, Rgb c) const { pen.FillCircle(P(x, y), r * k, c); }
    // The centre and radius are scaled; the angles are radians and go through unchanged.
    void Arc(float x, float y, float r, float a0, float a1, Rgb c) const {
        pen.Arc(P(x, y), r * k, a0, a1, w, c);
    }
    // Takes points in units and converts them here, so points already passed through P must not be
    // given to it.
    void Poly(std::initializer_list<Point> pts, bool closed, Rgb c) const {
        std::vector<Point> v;
        for (auto p : pts) v.push_back(P(p.x, p.y));
        pen.Polyline(v, w, c, closed);
    }
};

// Parts drawn in these keep their colour whatever ink the caller chose.
constexpr Rgb kGreen{67, 160, 71}, kBrown{121, 85, 72}, kYellow{251, 192, 45}, kBlue{30, 136, 229},
    kRed{229, 57, 53}, kGrey{84, 110, 122}, kOrange{251, 140, 0}, kPink{236, 64, 122};

// Shared by several motifs. It runs from 0 to 512, so the ground reaches both edges.
void Hills(const Canvas& c) {
    c.Poly({{0, 400}, {90, 360}, {190, 380}, {300, 340}, {410, 370}, {512, 350}}, false, kGreen);
}

// Built on first use, which the language makes safe across threads, and only read afterwards, so
// several threads can look up motifs at once. std::less<> lets find take a string_view without
// building a std::string.
const std::map<std::string, std::function<void(const Canvas&)>, std::less<>>& Motifs() {
    static const std::map<std::string, std::function<void(const Canvas&)>, std::less<>> m = {
        {"sun",
         [](const Canvas& c) {
             c.Circle(256, 210, 80);
             // Twelve rays, 30 degrees apart, run from 105 to 140 units from the centre, leaving a
             // gap of 25 around the circle of radius 80. The first goes from (361, 210) to (396,
             // 210).
             for (int i = 0; i < 12; ++i) {
                 float a = i * kPi / 6;
                 c.Line(256 + 105 * std::cos(a), 210 + 105 * std::sin(a), 256 + 140 * std::cos(a),
                        210 + 140 * std::sin(a));
             }
             Hills(c);
         }},
        {"flower",
         [](const Canvas& c) {
             // Six petals 60 degrees apart. Their centres are 62 from the middle and so also 62
             // from each other; with a radius of 40, neighbours overlap by 18.
             for (int i = 0; i < 6; ++i) {
                 float a = i * kPi / 3;
                 c.Circle(256 + 62 * std::cos(a), 200 + 62 * std::sin(a), 40);
             }
             c.Circle(256, 200, 30, kYellow);
             // Starts inside the overlap of the two lower petals, which reaches down to about 279,
             // so the stem joins the flower.
             c.Line(256, 270, 256, 460, kGreen);
             c.Ellipse(206, 380, 42, 18, kGreen);
             c.Ellipse(306, 350, 42, 18, kGreen);
         }},
        {"house",
         [](const Canvas& c) {
             c.Poly({{136, 260}, {376, 260}, {376, 440}, {136, 440}}, true, c.ink);
             // The eaves stand out 20 units beyond the walls on both sides: 116 against 136 and
             // 396 against 376.
             c.Poly({{116, 262}, {256, 130}, {396, 262}}, false, kRed);
             // Left open at the bottom, where the wall and the ground line at 440 already close
             // it.
             c.Poly({{226, 440}, {226, 350}, {286, 350}, {286, 440}}, false, kBrown);
             c.Poly({{160, 290}, {205, 290}, {205, 330}, {160, 330}}, true, kBlue);
             c.Poly({{310, 290}, {355, 290}, {355, 330}, {310, 330}}, true, kBlue);
             c.Line(0, 440, 512, 440, kGreen);
         }},
        {"tree",
         [](const Canvas& c) {
             c.Poly({{236, 450}, {236, 320}, {276, 320}, {276, 450}}, false, kBrown);
             // The crown reaches down to 330, 10 units below the top of the trunk, so the two
             // connect.
             c.Circle(256, 220, 110, kGreen);
             c.Dot(220, 200, 9, kRed);
             c.Dot(290, 180, 9, kRed);
             c.Dot(270, 260, 9, kRed);
             c.Line(40, 450, 470, 450, kGreen);
         }},
        {"fish",
         [](const Canvas& c) {
             c.Ellipse(236, 256, 130, 80, c.ink);
             // The tip at 360 lies just inside the body's right end at 236 + 130 = 366, which ties
             // the tail to it.
             c.Poly({{360, 256}, {450, 190}, {450, 320}}, true, c.ink);
             c.Dot(170, 236, 10, {40, 40, 40});
             c.Arc(236, 256, 60, -0.6f, 0.6f, c.ink);
             c.Circle(120, 130, 14, kBlue);
             c.Circle(90, 80, 9, kBlue);
         }},
        {"cat",
         [](const Canvas& c) {
             c.Circle(256, 270, 130);
             // Open, because the head closes the ear: its two ends lie about 127 and 123 units
             // from the head's centre, just inside the radius of 130.
             c.Poly({{150, 200}, {160, 100}, {230, 150}}, false, c.ink);
             c.Poly({{282, 150}, {352, 100}, {362, 200}}, false, c.ink);
             c.Dot(210, 250, 12, {40, 40, 40});
             c.Dot(302, 250, 12, {40, 40, 40});
             c.Poly({{240, 295}, {256, 310}, {272, 295}}, false, kPink);
             // The sign mirrors the whiskers about x = 256: -1 runs from 216 to 126, 1 from 296 to
             // 386.
             for (int s : {-1, 1}) {
                 c.Line(256 + s * 40, 310, 256 + s * 130, 290, kGrey);
                 c.Line(256 + s * 40, 320, 256 + s * 130, 330, kGrey);
             }
         }},
        {"rocket",
         [](const Canvas& c) {
             c.Poly({{256, 70}, {316, 170}, {316, 360}, {196, 360}, {196, 170}}, true, c.ink);
             c.Circle(256, 210, 30, kBlue);
             // The fins share the hull's sides at x = 196 and x = 316 between 290 and 360; moving
             // the hull means moving them too.
             c.Poly({{196, 290}, {146, 380}, {196, 360}}, true, kRed);
             c.Poly({{316, 290}, {366, 380}, {316, 360}}, true, kRed);
             c.Poly({{216, 370}, {256, 460}, {296, 370}}, false, kOrange);
         }},
        {"boat",
         [](const Canvas& c) {
             c.Poly({{110, 330}, {402, 330}, {350, 410}, {160, 410}}, true, kBrown);
             c.Line(256, 330, 256, 110, kBrown);
             c.Poly({{264, 120}, {264, 310}, {390, 310}}, true, c.ink);
             c.Poly({{0, 440},
                     {60, 425},
                     {120, 440},
                     {180, 425},
                     {240, 440},
                     {300, 425},
                     {360, 440},
                     {420, 425},
                     {512, 440}},
                    false, kBlue);
         }},
        {"mountain",
         [](const Canvas& c) {
             c.Poly({{30, 420}, {190, 150}, {300, 330}, {360, 240}, {490, 420}}, true, c.ink);
             // The outer corners at height 218 lie on the slopes of the left peak, so the cap
             // follows the outline drawn before it.
             c.Poly({{150, 218}, {190, 150}, {230, 218}, {210, 235}, {190, 220}, {170, 235}}, true,
                    {144, 202, 249});
             c.Circle(420, 110, 40, kYellow);
         }},
        {"balloon",
         [](const Canvas& c) {
             c.Ellipse(256, 190, 110, 130, c.ink);
             c.Line(216, 315, 236, 390, kBrown);
             c.Line(296, 315, 276, 390, kBrown);
             c.Poly({{226, 390}, {286, 390}, {280, 440}, {232, 440}}, true, kBrown);
             c.Arc(256, 190, 110, -kPi / 2, kPi / 2, c.ink);
         }},
        {"castle",
         [](const Canvas& c) {
             c.Poly({{120, 450}, {120, 230}, {392, 230}, {392, 450}}, true, c.ink);
             // Retraces the top of the wall as battlements, alternating between 200 and 230. Four
             // teeth of 40 and gaps of 40, 32 and 40 add up to the wall's width of 272.
             c.Poly({{120, 230},
                     {120, 200},
                     {160, 200},
                     {160, 230},
                     {200, 230},
                     {200, 200},
                     {240, 200},
                     {240, 230},
                     {272, 230},
                     {272, 200},
                     {312, 200},
                     {312, 230},
                     {352, 230},
                     {352, 200},
                     {392, 200},
                     {392, 230}},
                    false, c.ink);
             c.Poly({{216, 450}, {216, 360}, {256, 330}, {296, 360}, {296, 450}}, false, kBrown);
             c.Line(256, 200, 256, 110, kGrey);
             c.Poly({{256, 110}, {316, 130}, {256, 150}}, true, kRed);
         }},
        {"car",
         [](const Canvas& c) {
             c.Poly({{80, 340},
                     {80, 280},
                     {160, 270},
                     {200, 200},
                     {330, 200},
                     {380, 270},
                     {440, 280},
                     {440, 340}},
                    true, c.ink);
             c.Poly({{215, 215}, {255, 215}, {255, 265}, {180, 265}}, true, kBlue);
             c.Poly({{275, 215}, {320, 215}, {355, 265}, {275, 265}}, true, kBlue);
             c.Circle(160, 345, 38, {50, 50, 50});
             c.Circle(360, 345, 38, {50, 50, 50});
             c.Line(20, 395, 492, 395, kGrey);
         }},
        {"butterfly",
         [](const Canvas& c) {
             // Left and right wings mirror about the body at x = 256, so each pair of centres adds
             // up to 512.
             c.Ellipse(180, 200, 75, 85, c.ink);
             c.Ellipse(332, 200, 75, 85, c.ink);
             c.Ellipse(195, 330, 55, 60, kOrange);
             c.Ellipse(317, 330, 55, 60, kOrange);
             c.Line(256, 160, 256, 390, {60, 50, 50});
             c.Line(256, 160, 220, 100, {60, 50, 50});
             c.Line(256, 160, 292, 100, {60, 50, 50});
         }},
        {"heart",
         [](const Canvas& c) {
             // The left arc begins at 135 degrees, near (152, 254), and the right one ends at 45
             // degrees, near (360, 254). These are the ends of the V below, so changing a centre
             // or radius means changing the V.
             c.Arc(196, 210, 62, kPi * 0.75f, kPi * 2.0f, c.ink);
             c.Arc(316, 210, 62, kPi, kPi * 2.25f, c.ink);
             c.Poly({{152, 254}, {256, 400}, {360, 254}}, false, c.ink);
         }},
        {"moon",
         [](const Canvas& c) {
             // A closed crescent: the outer arc and an inner arc through the same two tips.
             const float cx = 256, cy = 250, r = 130, a0 = kPi * 0.32f, a1 = kPi * 1.68f;
             // The angles mirror about the horizontal, so the tips lie one above the other, near
             // (326, 360) and (326, 140).
             Point tipA{cx + r * std::cos(a0), cy + r * std::sin(a0)};
             Point tipB{cx + r * std::cos(a1), cy + r * std::sin(a1)};
             const float ix = 350, iy = cy;
             // Measured to one tip, but it fits both, since the inner centre lies at the same
             // height as the outer one.
             float ir = std::hypot(tipA.x - ix, tipA.y - iy);
             // atan2 gives about 102 and -102 degrees. Adding a full turn makes the second about
             // 258, so the inner arc passes through 180 degrees, on the left. Without it the arc
             // would swing round the right side and the shape would not be a crescent.
             float b0 = std::atan2(tipA.y - iy, tipA.x - ix),
                   b1 = std::atan2(tipB.y - iy, tipB.x - ix) + 2 * kPi;
             std::vector<Point> pts;
             for (int i = 0; i <= 48; ++i) {
                 float a = a0 + (a1 - a0) * i / 48;
                 pts.push_back(c.P(cx + r * std::cos(a), cy + r * std::sin(a)));
             }
             // Runs backwards, from the second tip to the first, so the outline goes on from where
             // the outer arc stopped and does not cross the shape.
             for (int i = 48; i >= 0; --i) {
                 float a = b0 + (b1 - b0) * i / 48;
                 pts.push_back(c.P(ix + ir * std::cos(a), iy + ir * std::sin(a)));
             }
             // The points are already in pixels, so they go straight to the pen; Poly would scale
             // them again.
             c.pen.Polyline(pts, c.w, c.ink, true);
             for (auto [x, y] : {std::pair{100.0f, 100.0f}, {420.0f, 120.0f}, {410.0f, 410.0f}}) {
                 c.Line(x - 16, y, x + 16, y, kYellow);
                 c.Line(x, y - 16, x, y + 16, kYellow);
             }
         }},
        {"cupcake",
         [](const Canvas& c) {
             c.Poly({{170, 290}, {342, 290}, {316, 440}, {196, 440}}, true, kBrown);
             // The half circle ends at 256 - 100 = 156 and 256 + 100 = 356, the ends of the line
             // that closes it.
             c.Arc(256, 290, 100, kPi, kPi * 2, c.ink);
             c.Line(156, 290, 356, 290, c.ink);
             c.Dot(256, 170, 16, kRed);
         }},
        {"snowman",
         [](const Canvas& c) {
             c.Circle(256, 360, 95, kGrey);
             // Its bottom at 270 overlaps the top of the lower ball at 265, so the balls touch.
             c.Circle(256, 205, 65, kGrey);
             c.Dot(232, 190, 8, {40, 40, 40});
             c.Dot(280, 190, 8, {40, 40, 40});
             c.Poly({{256, 210}, {300, 222}, {256, 226}}, true, kOrange);
             c.Line(170, 300, 100, 250, kBrown);
             c.Line(342, 300, 412, 250, kBrown);
         }},
        {"mushroom",
         [](const Canvas& c) {
             c.Arc(256, 280, 150, kPi, kPi * 2, kRed);
             c.Line(106, 280, 406, 280, kRed);
             // Open at the top, where the cap's line at 280 closes the stem.
             c.Poly({{216, 280}, {206, 440}, {306, 440}, {296, 280}}, false, c.ink);
             c.Circle(200, 220, 18, kRed);
             c.Circle(300, 200, 22, kRed);
             Hills(c);
         }},
        {"whale",
         [](const Canvas& c) {
             c.Ellipse(240, 280, 170, 95, c.ink);
             c.Poly({{400, 250}, {470, 180}, {480, 260}}, true, c.ink);
             c.Dot(140, 270, 10, {40, 40, 40});
             c.Line(220, 185, 220, 120, kBlue);
             // The two half circles meet at x = 220, the top of the spout: 200 + 20 and 240 - 20.
             c.Arc(200, 120, 20, kPi, kPi * 2, kBlue);
             c.Arc(240, 120, 20, kPi, kPi * 2, kBlue);
         }},
        {"star",
         [](const Canvas& c) {
             std::vector<Point> pts;
             // Ten corners 36 degrees apart alternate between the radii 170 and 72. Starting at
             // minus a quarter turn puts the first tip at the top, at (256, 96).
             for (int i = 0; i < 10; ++i) {
                 float a = -kPi / 2 + i * kPi / 5;
                 float r = i % 2 == 0 ? 170.0f : 72.0f;
                 pts.push_back(c.P(256 + r * std::cos(a), 266 + r * std::sin(a)));
             }
             c.pen.Polyline(pts, c.w, c.ink, true);
         }},
        {"cloud",
         [](const Canvas& c) {
             c.Arc(190, 250, 70, kPi * 0.5f, kPi * 1.5f, c.ink);
             c.Arc(260, 200, 80, kPi * 1.05f, kPi * 1.95f, c.ink);
             c.Arc(340, 250, 70, kPi * 1.5f, kPi * 2.5f, c.ink);
             // Joins the lower ends of the two side arcs, both at 250 + 70 = 320.
             c.Line(190, 320, 340, 320, c.ink);
             // Five slanted strokes, 40 units apart, each ending 15 units to the left of its
             // start.
             for (int i = 0; i < 5; ++i) c.Line(180 + i * 40, 360, 165 + i * 40, 410, kBlue);
         }},
        {"cactus",
         [](const Canvas& c) {
             c.Poly({{226, 450}, {226, 140}, {286, 140}, {286, 450}}, true, c.ink);
             // The arms are open lines that begin on the trunk's sides, x = 226 and x = 286.
             c.Poly({{226, 300}, {160, 300}, {160, 210}}, false, c.ink);
             c.Poly({{286, 260}, {350, 260}, {350, 180}}, false, c.ink);
             c.Circle(256, 120, 16, kPink);
             c.Line(60, 450, 452, 450, kOrange);
         }},
        {"owl",
         [](const Canvas& c) {
             c.Ellipse(256, 280, 120, 150, c.ink);
             c.Circle(210, 230, 38, kYellow);
             c.Circle(302, 230, 38, kYellow);
             c.Dot(210, 230, 12, {40, 40, 40});
             c.Dot(302, 230, 12, {40, 40, 40});
             c.Poly({{246, 270}, {256, 295}, {266, 270}}, true, kOrange);
             c.Line(60, 440, 452, 440, kBrown);
         }},
        {"planet",
         [](const Canvas& c) {
             c.Circle(256, 256, 110);
             // Both shapes are outlines, so the whole ring shows across the globe, 90 units wider
             // than it on each side.
             c.Ellipse(256, 256, 200, 45, kYellow);
             c.Dot(90, 90, 6, kYellow);
             c.Dot(430, 420, 6, kYellow);
             c.Dot(420, 80, 5, kYellow);
         }},
    };
    return m;
}

}  // namespace

// The names come in the map's sorted order, not the order written above. The list is built once,
// so the reference stays valid while the program runs.
const std::vector<std::string>& SketchMotifs() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [k, fn] : Motifs()) v.push_back(k);
        return v;
    }();
    return names;
}

Image DrawLevelSketch(std::string_view motif, Rgb ink, Rgb background, int size) {
    Image img(size, size, background);
    SketchPen pen(img);
    Canvas c{pen, size / 512.0f, ink, std::max(2.0f, 9.0f * size / 512.0f)};
    auto it = Motifs().find(motif);
    // An unknown name is drawn as a star and not reported. The \"star\" entry must therefore stay
    // in the table, or the next line would use the end iterator.
    if (it == Motifs().end()) it = Motifs().find("star");
    it->second(c);
    return img;
}

}  // namespace sbserver
