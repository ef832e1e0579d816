// Frames that redraw only what changed: each kind of change redraws no more than the area it
// touches, and the frame is the very picture a full redraw of the same scene gives.
#include <gtest/gtest.h>

#include <random>

#include <functional>

#include "RenderFixture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Icon.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"

namespace {

using eng::Color;
using rendertest::Place;
using rendertest::Solid;

// Squares of 4 x 4 pixels in two colours: pixel (5, 0) has 1 + 0 = 1, which is odd, and takes the
// reddish one. The many hard edges make a sampling shift show up when two frames are compared.
std::shared_ptr<eng::Texture> Checker(int size) {
    auto t = eng::Texture::Create(size, size, eng::PixelFormat::RGBA8);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            t->SetPixel(x, y, (x / 4 + y / 4) % 2 ? Color(0.9f, 0.3f, 0.2f) : Color(0.1f, 0.4f, 1));
    t->MarkChanged();
    return t;
}

// A screen with one of each widget, drawn by a damage-based renderer and, as the reference, by a
// second renderer that redraws everything.
class DamageFixture : public rendertest::RenderFixture {
protected:
    // The reference device has the size and the clear colour that RenderFixture gives the first
    // one, because the two frames are compared byte for byte. The Frame() at the end draws the
    // scene once, so that the damage a test reads later comes from its own change and not from the
    // first full picture.
    void SetUp() override {
        RenderFixture::SetUp();
        std::string error;
        fullDevice = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        ASSERT_TRUE(fullDevice) << error;
        full = std::make_unique<eng::UIRenderer>(*fullDevice, fonts.get());
        full->SetClearColor(Color(0, 0, 1));
        full->SetFullRedraw(true);

        auto& root = canvas->gameObject();
        Solid(Place(root, "Bg", 0, 0, 1080, 1920), Color(0.95f, 0.95f, 0.97f));
        card = &Solid(Place(root, "Card", 100, 100, 600, 300), Color::White());
        card->SetShape(eng::ImageShape::RoundedRect, 40);
        auto& title = Place(card->gameObject(), "Title", 40, 40, 520, 80);
        text = &title.gameObject().AddComponent<eng::Text>();
        text->SetText("Hello <b>there</b>");
        text->SetColor(Color(0.1f, 0.1f, 0.2f));
        iconRt = &Place(root, "Icon", 800, 120, 120, 120);
        iconRt->gameObject().AddComponent<eng::Icon>().SetName("brush");
        picture = Checker(256);
        auto& picRt = Place(root, "Picture", 100, 600, 500, 500);  // stretched: 256 -> 250 px
        stretched = &picRt.gameObject().AddComponent<eng::RawImage>();
        stretched->SetTexture(picture);
        auto& roundRt = Place(root, "Rounded", 650, 600, 300, 300);
        rounded = &roundRt.gameObject().AddComponent<eng::RawImage>();
        rounded->SetTexture(Checker(64));
        rounded->SetCornerRadius(30);
        auto& groupRt = Place(root, "Group", 100, 1200, 800, 200);
        group = &groupRt.gameObject().AddComponent<eng::CanvasGroup>();
        Solid(Place(groupRt.gameObject(), "Chip", 0, 0, 300, 200), Color(0.4f, 0.3f, 0.9f));
        auto& maskRt = Place(root, "Viewport", 100, 1450, 800, 300);
        maskRt.gameObject().AddComponent<eng::RectMask>();
        // The mask is 300 units high and the row starts at 200, so 100 of its 200 units show.
        rowRt = &Place(maskRt.gameObject(), "Row", 0, 200, 800, 200);  // half outside the mask
        Solid(*rowRt, Color(0.2f, 0.8f, 0.5f));
        auto& burstRt = Place(root, "Burst", 540, 900, 10, 10);
        burst = &burstRt.gameObject().AddComponent<eng::ParticleBurst>();
        Frame();
    }
    // `full` was built on fullDevice and the shared fonts, so it goes first, and the base class
    // releases the fonts last.
    void TearDown() override {
        full.reset();
        fullDevice.reset();
        RenderFixture::TearDown();
    }
    // This frame drawn damage-based, checked against a full redraw.
    void ExpectSameAsFullRedraw() {
        // The reference is drawn by `full`, which keeps its own statistics, so damaged() still
        // describes this damage-based frame when a test reads it after the comparison.
        auto a = Frame();
        full->Render(app->scene());
        auto b = fullDevice->ReadPixels();
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(a->pixels() == b->pixels()) << "the damage-based frame differs";
    }
    // Counts the latest frame only: a frame without changes brings it back to 0.
    int64_t damaged() const { return renderer->stats().damagedPixels; }

public:
    // Public, like the fields below, because the lambdas in the Change table are not members of
    // the fixture and could not reach protected ones.
    eng::GameObject& root() { return canvas->gameObject(); }
    std::unique_ptr<eng::SdlRenderDevice> fullDevice;
    std::unique_ptr<eng::UIRenderer> full;
    eng::Image* card = nullptr;
    eng::Text* text = nullptr;
    eng::RectTransform* iconRt = nullptr;
    eng::RectTransform* rowRt = nullptr;
    std::shared_ptr<eng::Texture> picture;
    eng::RawImage* stretched = nullptr;
    eng::RawImage* rounded = nullptr;
    eng::CanvasGroup* group = nullptr;
    eng::ParticleBurst* burst = nullptr;
};

// SetUp has already drawn the scene, so the Frame() here is the second one and finds nothing new.
// The comparison then shows that the untouched output still holds the whole picture.
TEST_F(DamageFixture, AFrameWithoutChangesDrawsNothing) {
    Frame();
    EXPECT_EQ(damaged(), 0);
    EXPECT_EQ(device->drawCalls(), 0);
    EXPECT_EQ(renderer->stats().graphicsDrawn, 0);
    ExpectSameAsFullRedraw();
}

// One row of the table: a single change applied to a freshly built fixture, and the largest redraw
// it may cause.
struct Change {
    const char* name;
    std::function<void(DamageFixture&)> apply;
    // The limits allow one pixel of margin on each side: the card is 600 x 300 units, so 300 x 150
    // pixels, and its limit is 302 x 152. A change that has to repaint two places gets two such
    // areas.
    int64_t maxPixels;  // output pixels the change may redraw at most (540 x 960 output)
};

// GoogleTest finds this overload by argument type and prints the name for a failing parameter
// instead of its raw bytes.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class DamageChanges : public DamageFixture, public ::testing::WithParamInterface<Change> {};

// The lower bound matters as much as the upper one: a change that caused no damage would go unseen
// on screen. The damage is read before the extra Frame() below, which replaces the statistics.
TEST_P(DamageChanges, RedrawOnlyTheirAreaAndMatchAFullRedraw) {
    GetParam().apply(*this);
    ExpectSameAsFullRedraw();
    EXPECT_GT(damaged(), 0);
    EXPECT_LE(damaged(), GetParam().maxPixels);
    // And the frame after it is quiet again (bursts excepted: they move until they end).
    if (!burst->isPlaying()) {
        // Damage must not linger: once a change has been drawn, a frame without a new one redraws
        // nothing.
        Frame();
        EXPECT_EQ(damaged(), 0);
    }
}

// Areas below in output pixels: canvas units halved.
INSTANTIATE_TEST_SUITE_P(
    EachKind, DamageChanges,
    ::testing::Values(
        Change{"Colour", [](DamageFixture& f) { f.card->SetColor(Color(1, 0.9f, 0.8f)); },
               302 * 152},
        Change{"PressedTint",
               [](DamageFixture& f) { f.card->SetStateTint(Color(0.8f, 0.8f, 0.8f)); }, 302 * 152},
        Change{"Text", [](DamageFixture& f) { f.text->SetText("Hello <b>you</b>"); }, 262 * 42},
        Change{"Move",
               [](DamageFixture& f) {
                   // Both the place the icon leaves and the place it reaches need redrawing, hence
                   // twice 62 x 62 for an icon of 60 x 60 pixels.
                   f.iconRt->SetAnchoredPosition({840, -160});
               },
               2 * 62 * 62},
        Change{"Alpha", [](DamageFixture& f) { f.group->SetAlpha(0.5f); }, 152 * 102},
        Change{"Hidden", [](DamageFixture& f) { f.iconRt->gameObject().SetActive(false); },
               62 * 62},
        Change{"NewTexture", [](DamageFixture& f) { f.rounded->SetTexture(Checker(32)); },
               152 * 152},
        Change{"PixelsChangedInASmallArea",
               [](DamageFixture& f) {
                   for (int y = 100; y < 110; ++y)
                       for (int x = 100; x < 110; ++x) f.picture->SetPixel(x, y, Color::Black());
                   // The rectangle keeps the damage small; MarkChanged() without one reports the
                   // whole picture. Ten picture pixels cover about 9.8 output pixels here (250 /
                   // 256), and the limit of 20 x 20 leaves room for neighbours blended in by the
                   // stretching.
                   f.picture->MarkChanged({100, 100, 10, 10});
               },
               20 * 20},
        Change{"TextureDestroyed", [](DamageFixture& f) { f.picture->Destroy(); }, 252 * 252},
        Change{"MaskedRowScrolled",
               [](DamageFixture& f) {
                   // The row moves inside the mask, so the limit is the viewport, 400 x 150 pixels
                   // plus the margin, and not the row's own old and new areas.
                   f.rowRt->SetAnchoredPosition({0, -150});
               },
               402 * 152},
        Change{"Reordered", [](DamageFixture& f) { f.iconRt->gameObject().SetAsFirstSibling(); },
               62 * 62},
        Change{"NewGraphic",
               [](DamageFixture& f) {
                   // 40 units are 20 pixels, and the margin makes it 22 x 22.
                   Solid(Place(f.root(), "Dot", 900, 1000, 40, 40), Color(1, 0, 0));
               },
               22 * 22},
        Change{"Burst",
               [](DamageFixture& f) {
                   // Particles may fly anywhere, so the limit is the whole output; what counts for
                   // this row is that the frame matches the full redraw.
                   f.burst->Play();
                   f.burst->Advance(0.2f);
               },
               540 * 960}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// Each step paints the next 10 x 6 block to the right of the last, from x = 20 up to 219 at step
// 19, inside the 256 pixel picture. On screen a block is about 9.8 x 5.9 pixels, so 14 x 12 leaves
// some two to three pixels around it. Damage that grew with the length of the stroke would pass
// that limit after a step or two.
TEST_F(DamageFixture, AStrokeGrowingOnAStretchedPictureRedrawsAroundItOnly) {
    for (int step = 0; step < 20; ++step) {
        const int x = 20 + step * 10;
        for (int y = 120; y < 126; ++y)
            for (int dx = 0; dx < 10; ++dx) picture->SetPixel(x + dx, y, Color::Black());
        picture->MarkChanged({x, 120, 10, 6});
        ExpectSameAsFullRedraw();
        EXPECT_LE(damaged(), 14 * 12) << "step " << step;
    }
}

TEST_F(DamageFixture, ANewOutputSizeOrClearColourRedrawsEverything) {
    renderer->SetClearColor(Color(0, 0, 0.5f));
    // The reference needs the same colour, or the comparison would fail for that reason alone.
    full->SetClearColor(Color(0, 0, 0.5f));
    ExpectSameAsFullRedraw();
    EXPECT_EQ(damaged(), 540 * 960);
}

// The property partial redraws rest on: a stretched copy's pixels do not depend on the clip.
TEST_F(DamageFixture, AClippedStretchedCopyHasTheUnclippedPixels) {
    auto tex = Checker(200);
    eng::DrawQuad q;
    q.dest = {13, 17, 333, 271};
    // The clip is lifted for the clear and again before the pixels are read, so the draw alone
    // runs under `clip`.
    auto draw = [&](const eng::IntRect* clip) {
        device->BeginFrame();
        device->SetClip(nullptr);
        device->Clear(Color::White());
        device->SetClip(clip);
        device->Draw(*tex, q);
        device->SetClip(nullptr);
        return device->ReadPixels();
    };
    // Spans x 101 to 137 and y 57 to 147, well inside the quad, which starts at (13, 17). Sampling
    // that took its start from the clip's edge and not the quad's would land on other source
    // positions and give other pixels.
    const eng::IntRect clip{101, 57, 37, 91};
    auto whole = draw(nullptr), cut = draw(&clip);
    for (int y = clip.y; y < clip.y + clip.h; ++y)
        for (int x = clip.x; x < clip.x + clip.w; ++x)
            ASSERT_EQ(whole->GetPixel(x, y), cut->GetPixel(x, y)) << x << ", " << y;
}

// RGBA pictures are stretched four channels at a time, RGB ones channel by channel: the same
// colours drawn either way give the same pixels, enlarged and shrunk, whole and in part.
TEST_F(DamageFixture, StretchedRgbaAndRgbPicturesGiveTheSamePixels) {
    // The fixed seed makes a failure repeatable, and random colours make neighbouring pixels
    // differ, so that errors in blending between them show.
    std::mt19937 rng(11);
    auto rgba = eng::Texture::Create(97, 61, eng::PixelFormat::RGBA8);
    for (int y = 0; y < rgba->height(); ++y)
        for (int x = 0; x < rgba->width(); ++x)
            rgba->SetPixel(x, y, Color::FromBytes(uint8_t(rng()), uint8_t(rng()), uint8_t(rng())));
    const auto rgb = rgba->CopyAs(eng::PixelFormat::RGB24);
    // The 97 x 61 picture is enlarged, then shrunk, then its 60 x 50 part at (7, 3) is stretched
    // to 210 x 77. An empty source means the whole picture.
    const struct {
        eng::Rect dest;
        eng::IntRect source;
    } cases[] = {{{13, 17, 333, 271}, {}}, {{5, 9, 40, 23}, {}}, {{0, 0, 210, 77}, {7, 3, 60, 50}}};
    for (const auto& k : cases) {
        auto draw = [&](eng::Texture& tex) {
            device->BeginFrame();
            device->SetClip(nullptr);
            device->Clear(Color::White());
            device->Draw(tex, eng::DrawQuad{.dest = k.dest, .source = k.source});
            return device->ReadPixels();
        };
        const auto a = draw(*rgba), b = draw(*rgb);
        ASSERT_EQ(a->pixels(), b->pixels()) << k.dest.width << " x " << k.dest.height;
    }
}

// Each MarkChanged raises the revision by one, and ChangedSince(r) gives a single rectangle around
// the changes made after r.
TEST(TextureChanges, AreRememberedForTheLastFewRevisions) {
    auto t = eng::Texture::Create(100, 100);
    const uint64_t start = t->revision();
    EXPECT_TRUE(t->ChangedSince(start).Empty());
    t->MarkChanged({10, 10, 5, 5});
    t->MarkChanged({30, 20, 5, 5});
    // The two marks reach from x 10 to 35 and from y 10 to 25, so the rectangle around both is 25
    // x 15 and includes pixels that neither touched.
    EXPECT_EQ(t->ChangedSince(start), (eng::IntRect{10, 10, 25, 15}));
    EXPECT_EQ(t->ChangedSince(start + 1), (eng::IntRect{30, 20, 5, 5}));
    t->MarkChanged({-5, 95, 10, 10});  // clamped to the picture
    // x from -5 to 5 becomes 0 to 5, and y from 95 to 105 becomes 95 to 100.
    EXPECT_EQ(t->ChangedSince(start + 2), (eng::IntRect{0, 95, 5, 5}));
    t->MarkChanged();
    EXPECT_EQ(t->ChangedSince(start + 3), (eng::IntRect{0, 0, 100, 100}));
    const uint64_t now = t->revision();
    // Twenty marks are more than the history keeps. Asking from now + 19 needs just the last one
    // and gets its exact pixel. Asking from `now` gets the whole picture although only one pixel
    // was ever marked: with the record gone, too large an answer costs a redraw, while too small a
    // one would leave stale pixels.
    for (int i = 0; i < 20; ++i) t->MarkChanged({1, 1, 1, 1});
    EXPECT_EQ(t->ChangedSince(now + 19), (eng::IntRect{1, 1, 1, 1}));
    // Further back than the history reaches: all of it.
    EXPECT_EQ(t->ChangedSince(now), (eng::IntRect{0, 0, 100, 100}));
}

}  // namespace
