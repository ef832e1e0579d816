/*
 * Draws small scenes through the whole renderer and samples the pixels that come back. The scenes
 * are laid out in canvas units, and at the fixture's output size a pixel coordinate is half the
 * canvas one, so the probes can be worked out by hand. Most tests first lay a white background
 * over the blue clear colour, which tells a missing element (white) from an area the canvas does
 * not reach (blue). Caching is checked through the renderer's rasterization counts, which run on
 * from frame to frame.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Icon.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"

namespace {

using eng::Color;
using rendertest::Place;
using rendertest::RenderFixture;
using rendertest::Solid;

// kBlue is the clear colour RenderFixture sets, so a blue pixel is one that nothing was drawn on.
const Color kRed(1, 0, 0), kWhite(1, 1, 1), kBlack(0, 0, 0), kBlue(0, 0, 1);

TEST_F(RenderFixture, ElementsLandOnTheScaledCanvas) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    // In pixels the box covers x 100 to 149 and y 150 to 179. The probes sit on both sides of its
    // edges, so an error of one pixel in position or size fails.
    Solid(Place(canvas->gameObject(), "Box", 200, 300, 100, 60), kRed);
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 100, 150), kRed));    // top-left pixel of the box
    EXPECT_TRUE(Near(At(f, 149, 179), kRed));    // bottom-right pixel
    EXPECT_TRUE(Near(At(f, 150, 150), kWhite));  // just right of it
    EXPECT_TRUE(Near(At(f, 100, 180), kWhite));  // just below
    EXPECT_TRUE(Near(At(f, 99, 150), kWhite));
}

TEST_F(RenderFixture, AWiderOutputIsLetterboxed) {
    // Replaces the device, renderer and scene that SetUp made, so `canvas` must be used only after
    // this call. The height still gives a scale of 960 / 1920 = 0.5, the canvas is 540 pixels
    // wide, and (740 - 540) / 2 leaves 100 on each side.
    Open(740, 960);  // 100 px bars left and right
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    Solid(Place(canvas->gameObject(), "Outside", -400, 0, 300, 300),
          kRed);  // off the canvas: clipped
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 50, 480), kBlue));
    EXPECT_TRUE(Near(At(f, 100, 480), kWhite));
    EXPECT_TRUE(Near(At(f, 639, 480), kWhite));
    EXPECT_TRUE(Near(At(f, 640, 480), kBlue));
    EXPECT_TRUE(Near(At(f, 60, 20), kBlue));
}

TEST_F(RenderFixture, LaterSiblingsDrawOnTopAndGroupsFadeTheirSubtree) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    Solid(Place(canvas->gameObject(), "Under", 0, 0, 400, 400), kRed);
    Solid(Place(canvas->gameObject(), "Over", 200, 0, 400, 400), kBlack);
    auto& panel = Place(canvas->gameObject(), "Panel", 0, 600, 400, 400);
    // The alpha is set on the parent, which has no picture of its own; the black child must come
    // out as half black over white, a grey of 0.5.
    panel.gameObject().AddComponent<eng::CanvasGroup>().SetAlpha(0.5f);
    Solid(Place(panel.gameObject(), "Half", 0, 0, 400, 400), kBlack);
    auto hidden = &Solid(Place(canvas->gameObject(), "Gone", 600, 600, 100, 100), kBlack);
    hidden->gameObject().SetActive(false);
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 50, 50), kRed));
    // Pixel (150, 50) is canvas (300, 100), where both squares lie, so the later one must win.
    EXPECT_TRUE(Near(At(f, 150, 50), kBlack));
    EXPECT_TRUE(Near(At(f, 100, 400), Color(0.5f, 0.5f, 0.5f), 0.03f));
    // Canvas (640, 640) lies inside the inactive square.
    EXPECT_TRUE(Near(At(f, 320, 320), kWhite));
}

TEST_F(RenderFixture, MasksClipTheirChildren) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    auto& view = Place(canvas->gameObject(), "View", 100, 100, 400, 400);
    view.gameObject().AddComponent<eng::RectMask>();
    // Offset by -100 from the view, the square covers canvas 0 to 800, while the mask lets through
    // 100 to 500, which is pixels 50 to 249. The two white probes below therefore lie on the
    // square but outside the mask.
    Solid(Place(view.gameObject(), "Big", -100, -100, 800, 800), kRed);
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 100, 100), kRed));    // inside the mask (canvas 200, 200)
    EXPECT_TRUE(Near(At(f, 40, 100), kWhite));   // left of it
    EXPECT_TRUE(Near(At(f, 100, 260), kWhite));  // below it
}

TEST_F(RenderFixture, RoundedShapesAreAntiAliasedAndCached) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    auto& card = Solid(Place(canvas->gameObject(), "Card", 0, 0, 400, 200), kBlack);
    // 80 units are a 40 pixel radius, which is why the search along the diagonal below stops at
    // 40: it runs from the cut corner into the filled body and has to cross the arc.
    card.SetShape(eng::ImageShape::RoundedRect, 80);
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 0, 0), kWhite));     // the corner is cut away
    EXPECT_TRUE(Near(At(f, 100, 50), kBlack));  // the middle is filled
    EXPECT_TRUE(Near(At(f, 100, 0), kBlack));   // the straight top edge
    // Somewhere along the corner arc a pixel is neither colour.
    bool soft = false;
    for (int i = 0; i < 40 && !soft; ++i) {
        Color c = At(f, i, i);
        soft = c.r > 0.1f && c.r < 0.9f;
    }
    EXPECT_TRUE(soft);
    // The first frame has made the rounded picture; two more frames of the same scene must not
    // raise the count.
    int made = renderer->stats().shapeRasterizations;
    Frame();
    Frame();
    EXPECT_EQ(renderer->stats().shapeRasterizations, made);
}

TEST_F(RenderFixture, HorizontalFillCutsTheBar) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    auto& bar = Solid(Place(canvas->gameObject(), "Bar", 0, 0, 800, 40), kBlack);
    bar.SetFillMethod(eng::FillMethod::Horizontal);
    // The bar is 400 pixels long and a quarter of it ends at pixel 100; the probes stand ten
    // pixels to either side of that.
    bar.SetFillAmount(0.25f);
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 90, 10), kBlack));
    EXPECT_TRUE(Near(At(f, 110, 10), kWhite));
}

TEST_F(RenderFixture, TextIsDrawnInsideItsRectAndRasterisedOnlyWhenItChanges) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    auto& rt = Place(canvas->gameObject(), "Label", 100, 100, 600, 120);
    auto& t = rt.gameObject().AddComponent<eng::Text>();
    t.SetText("Hello <b>bold</b> world");
    t.SetFontSize(60);
    t.SetColor(kBlack);
    auto f = Frame();
    // Counts dark pixels in a half-open box. With black text on white, the red channel alone tells
    // them apart.
    auto dark = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(f, x, y).r < 0.5f;
        return n;
    };
    // The label's rectangle is x 50 to 350 and y 50 to 110 in pixels. The empty bands checked next
    // stay two pixels away from it, at 48 and 112, to allow for soft edges.
    EXPECT_GT(dark(50, 50, 350, 110), 200);
    EXPECT_EQ(dark(0, 0, 540, 48), 0);     // nothing above the rect
    EXPECT_EQ(dark(0, 112, 540, 300), 0);  // nothing below it
    EXPECT_EQ(renderer->stats().textRasterizations, 1);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(renderer->stats().textRasterizations, 1);
    t.SetColor(kRed);  // a colour change is a tint, not a new picture
    Frame();
    EXPECT_EQ(renderer->stats().textRasterizations, 1);
    t.SetText("Changed");
    Frame();
    EXPECT_EQ(renderer->stats().textRasterizations, 2);
}

TEST_F(RenderFixture, CentredTextSitsInTheMiddle) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    auto& rt = Place(canvas->gameObject(), "Label", 0, 0, 1080, 400);
    auto& t = rt.gameObject().AddComponent<eng::Text>();
    t.SetText("III");
    t.SetFontSize(80);
    t.SetColor(kBlack);
    t.SetAlignment(eng::TextAlignment::MiddleCenter);
    auto f = Frame();
    // The bounds start inside out, so if no dark pixel is found minX stays above maxX and the
    // ASSERT_LT stops the test before the averages are taken.
    int minX = 540, maxX = 0, minY = 960, maxY = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 540; ++x)
            if (At(f, x, y).r < 0.5f)
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                maxY = std::max(maxY, y);
    ASSERT_LT(minX, maxX);
    EXPECT_NEAR((minX + maxX) / 2.0, 270, 4);
    // The rectangle is 540 x 200 pixels, with its middle at (270, 100). The vertical tolerance is
    // wider because the visible strokes need not sit in the exact middle of their line.
    EXPECT_NEAR((minY + maxY) / 2.0, 100, 8);
}

TEST_F(RenderFixture, IconsDrawFromTheIconFont) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    auto& rt = Place(canvas->gameObject(), "Icon", 0, 0, 200, 200);
    auto& icon = rt.gameObject().AddComponent<eng::Icon>();
    ASSERT_TRUE(icon.SetName("favorite"));
    // A refused name must leave the earlier icon in place: the red pixels counted below still have
    // to come from "favorite".
    EXPECT_FALSE(icon.SetName("no_such_icon"));
    icon.SetSize(160);
    icon.SetColor(kRed);
    auto f = Frame();
    int red = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) red += Near(At(f, x, y), kRed, 0.1f);
    EXPECT_GT(red, 1000);
    EXPECT_EQ(renderer->stats().iconRasterizations, 1);
}

TEST_F(RenderFixture, TexturesReuploadTheirChangedAreaAndDestroyedOnesVanish) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    auto tex = eng::Texture::Create(4, 4, eng::PixelFormat::RGB24);
    tex->Fill(kRed);
    tex->MarkChanged();
    // Four picture pixels across 200 output pixels make blocks of 50, so (5, 5) shows picture
    // pixel (0, 0) and (180, 180) shows (3, 3).
    auto& raw = Place(canvas->gameObject(), "Raw", 0, 0, 400, 400)
                    .gameObject()
                    .AddComponent<eng::RawImage>();
    raw.SetTexture(tex);
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 20, 20), kRed));
    // Drawing the texture has given it a device copy. The edit below has to reach that copy, and
    // the probe at (180, 180) shows that the rest of it survives the partial update.
    EXPECT_NE(tex->gpuHandle(), nullptr);
    tex->SetPixel(0, 0, kBlack);
    tex->MarkChanged({0, 0, 1, 1});
    f = Frame();
    EXPECT_TRUE(Near(At(f, 5, 5), kBlack));
    EXPECT_TRUE(Near(At(f, 180, 180), kRed));
    tex->Destroy();
    f = Frame();
    EXPECT_TRUE(Near(At(f, 20, 20), kWhite));
}

// Live pictures replace each other every few frames, and a freed picture's memory soon holds the
// next one: its rounded copy must not be taken for the new picture's.
TEST_F(RenderFixture, ARoundedPictureShowsEachNewTextureNotOneThatHadItsAddress) {
    auto& raw = Place(canvas->gameObject(), "Live", 0, 0, 400, 400)
                    .gameObject()
                    .AddComponent<eng::RawImage>();
    raw.SetCornerRadius(40);
    for (int i = 0; i < 12; ++i) {
        auto tex = eng::Texture::Create(8, 8, eng::PixelFormat::RGB24);
        // Red takes four values and green three, so the twelve colours are all different: picture
        // 5 is (1/3, 1/2, 1/2). Any two are at least a third apart in some channel, far beyond the
        // tolerance of Near, so a reused rounded copy cannot pass for the right one.
        const eng::Color c(static_cast<float>(i % 4) / 3, static_cast<float>(i / 4) / 2, 0.5f);
        tex->Fill(c);
        tex->MarkChanged();
        raw.SetTexture(tex);  // the last one goes when this reference does
        auto f = Frame();
        EXPECT_TRUE(Near(At(f, 100, 100), c)) << "picture " << i;
    }
}

TEST_F(RenderFixture, RotationTurnsTheQuad) {
    Solid(Place(canvas->gameObject(), "Bg", 0, 0, 1080, 1920), kWhite);
    // Added without a position, the bar sits at the canvas centre, pixel (270, 480), and is 200 x
    // 20 pixels. Turned by 90 degrees it spans y 380 to 580 and x 260 to 280, so (270, 400) is on
    // it, while (340, 480) would be covered only if it still lay flat, from x 170 to 370.
    auto& bar = eng::AddUIObject(canvas->gameObject(), "Bar");
    bar.SetSize({400, 40});
    bar.SetRotation(90);
    Solid(bar, kBlack);
    auto f = Frame();
    EXPECT_TRUE(Near(At(f, 270, 400), kBlack));  // above the centre: the bar stands upright
    EXPECT_TRUE(Near(At(f, 340, 480), kWhite));  // where the flat bar would have reached
}

}  // namespace
