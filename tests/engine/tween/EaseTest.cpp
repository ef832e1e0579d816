/*
 * Compares the engine's easing curves with reference formulas computed in double precision. A
 * table pairs each tested curve with its formula, and the parameterised tests run for each pair:
 * once on the bare curve function, once through a tween that is stepped frame by frame. The last
 * test needs no reference and checks the shapes directly, such as overshoot and range.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <cmath>
#include <string>

#include "engine/tween/Ease.h"
#include "engine/tween/TweenManager.h"
#include "tests/engine/async/AsyncTestSupport.h"

using namespace eng;

namespace {

// Penner's equations in their original form: time t of duration d, start b, change c.
double PInQuad(double t, double b, double c, double d) {
    t /= d;
    return c * t * t + b;
}
double POutQuad(double t, double b, double c, double d) {
    t /= d;
    return -c * t * (t - 2) + b;
}
double PInOutQuad(double t, double b, double c, double d) {
    // Time now runs from 0 to 2, one unit for each half. With b = 0 and c = d = 1, t = 0.25
    // becomes 0.5 and gives 0.125, while t = 0.75 becomes 1.5, drops to 0.5 in the second half and
    // gives 0.875.
    t /= d / 2;
    if (t < 1) return c / 2 * t * t + b;
    t -= 1;
    return -c / 2 * (t * (t - 2) - 1) + b;
}
double POutQuint(double t, double b, double c, double d) {
    // Shifted time runs from -1 to 0, so its fifth power climbs from -1 to 0 and adding 1 brings
    // the result to the range 0 to 1.
    t = t / d - 1;
    return c * (t * t * t * t * t + 1) + b;
}
double PInBack(double t, double b, double c, double d) {
    const double s = 1.70158;
    t /= d;
    // The bracket is negative while t is below s / (s + 1), about 0.63, and that is where the
    // curve lies below its start.
    return c * t * t * ((s + 1) * t - s) + b;
}
double POutBack(double t, double b, double c, double d) {
    const double s = 1.70158;
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double PLinear(double t, double b, double c, double d) {
    return c * t / d + b;
}

struct EaseCase {
    const char* name;
    Ease ease;
    double (*reference)(double, double, double, double);
};

// Test names and gtest's parameter line show the case's name, not its bytes.
void PrintTo(const EaseCase& c, std::ostream* os) {
    *os << c.name;
}

class EaseTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTest, MatchesPennerAtSamplePoints) {
    const auto& c = GetParam();
    // The samples include both ends and points on either side of 0.5, where the in-out curve
    // changes formula.
    for (double t : {0.0, 0.1, 0.25, 0.3, 0.5, 0.6, 0.75, 0.9, 1.0})
        EXPECT_NEAR(Evaluate(c.ease, static_cast<float>(t)), c.reference(t, 0, 1, 1), 1e-5)
            << "t=" << t;
    EXPECT_FLOAT_EQ(Evaluate(c.ease, 0), 0.0f);
    EXPECT_FLOAT_EQ(Evaluate(c.ease, 1), 1.0f);
}

TEST_P(EaseTest, TweenValuesFollowTheCurveFrameByFrame) {
    const auto& c = GetParam();
    auto app = asynctest::MakeApp(0.125);  // exact binary steps: sample times are exact
    float value = 10;
    std::vector<float> seen;
    app->tweens()
        .To<float>([&] { return value; }, [&](const float& v) { value = v; }, 30.0f, 1.0)
        .SetEase(c.ease)
        .OnUpdate([&] { seen.push_back(value); });
    app->RunFrames(9);
    // The ninth frame adds nothing, because eight steps of 0.125 already make up the full second.
    ASSERT_EQ(seen.size(), 8u) << "one step per frame until the end at 1 s";
    for (size_t i = 0; i < seen.size(); ++i) {
        // The first update comes after one step has passed, so index 0 belongs to t = 0.125 and
        // not to the start value.
        double t = 0.125 * static_cast<double>(i + 1);
        // The tween goes from 10 to 30, which the reference takes as start 10 and change 20.
        EXPECT_NEAR(seen[i], c.reference(t, 10, 20, 1), 1e-4) << "t=" << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, EaseTest,
                         ::testing::Values(EaseCase{"Linear", Ease::Linear, PLinear},
                                           EaseCase{"InQuad", Ease::InQuad, PInQuad},
                                           EaseCase{"OutQuad", Ease::OutQuad, POutQuad},
                                           EaseCase{"InOutQuad", Ease::InOutQuad, PInOutQuad},
                                           EaseCase{"OutQuint", Ease::OutQuint, POutQuint},
                                           EaseCase{"InBack", Ease::InBack, PInBack},
                                           EaseCase{"OutBack", Ease::OutBack, POutBack}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EaseShapeTest, BackCurvesOvershootAndQuadsStayInRange) {
    // At 0.3 the formula gives 0.09 * (2.70158 * 0.3 - 1.70158), about -0.08. The out curve
    // mirrors this at 0.7 with about 1.08.
    EXPECT_LT(Evaluate(Ease::InBack, 0.3f), 0.0f) << "in-back first swings below the start";
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f) << "out-back overshoots the end";
    for (float t = 0; t <= 1.0f; t += 0.05f) {
        EXPECT_GE(Evaluate(Ease::InOutQuad, t), 0.0f);
        EXPECT_LE(Evaluate(Ease::InOutQuad, t), 1.0f);
    }
    EXPECT_FLOAT_EQ(Evaluate(Ease::InOutQuad, 0.5f), 0.5f);
}

}  // namespace
