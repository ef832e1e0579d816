/*
 * Builds a demonstration scene: the engine's widgets on one scrolling-free page of cards, and a
 * second page with the application's prompt entry. Small helpers turn UI objects and components
 * into labels, icons, cards and buttons, which BuildWidgetGallery places by fixed coordinates or
 * through layout groups. A delegate fills the rows of the long list when the list asks for them,
 * and one behaviour animates the bar, ring, percentage and spinner on every update. Click handlers
 * and the animation reach their targets through weak references, so a target that is gone is
 * skipped. Objects added later to the same parent lie over earlier ones, which fixes much of the
 * build order.
 */
#include "app/scene/WidgetGallery.h"

#include <cmath>
#include <string>

#include "app/home/EnterPromptHome.h"
#include "app/home/PopupEnterPromptInGame.h"
#include "app/home/PromptLayout.h"
#include "app/ui/UIBuild.h"
#include "engine/core/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

namespace Qor {

namespace {

using eng::Color;
using eng::Vector2;
using Qor::UIBuild::Fill;

// The look: soft lavender background, white cards, one violet accent.
const Color kBackground = Color::FromBytes(0xF4, 0xF2, 0xFA);
const Color kCard = Color::White();
const Color kAccent = Color::FromBytes(0x6C, 0x5C, 0xE7);
const Color kAccentSoft = Color::FromBytes(0xEC, 0xE9, 0xFD);
const Color kInk = Color::FromBytes(0x23, 0x24, 0x3A);
const Color kMuted = Color::FromBytes(0x7A, 0x7C, 0x93);
const Color kField = Color::FromBytes(0xF3, 0xF3, 0xF8);

// The text object stretches over its parent, so the parent's rectangle decides where the text sits
// and how wide a line may be. Callers therefore place a holder of the right size first and put the
// label inside it.
eng::Text& Label(eng::GameObject& parent, const std::string& name, const std::string& text,
                 float size, Color c, eng::TextAlignment align = eng::TextAlignment::TopLeft,
                 eng::FontStyle style = eng::FontStyle::Regular) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.StretchToParent();
    auto& t = rt.gameObject().AddComponent<eng::Text>();
    t.SetText(text);
    t.SetFontSize(size);
    t.SetColor(c);
    t.SetAlignment(align);
    t.SetFontStyle(style);
    return t;
}

// Here the name selects the icon to draw, while in the other helpers it names the object; the
// object made here is called Icon whatever it shows.
eng::Icon& AddIcon(eng::GameObject& parent, const std::string& name, float size, Color c) {
    auto& rt = eng::AddUIObject(parent, "Icon");
    rt.StretchToParent();
    auto& icon = rt.gameObject().AddComponent<eng::Icon>();
    icon.SetName(name);
    icon.SetSize(size);
    icon.SetColor(c);
    return icon;
}

// Makes a panel of shadow, body and title, added in that order so the body covers the middle of
// the shadow. Callers add their content to the returned root, which puts it over the body. The
// title takes the band from 36 to 96 units below the top edge, so most content starts at about 100
// or lower.
eng::RectTransform& Card(eng::GameObject& parent, const std::string& name, const std::string& title,
                         float height) {
    auto& rt = eng::AddUIObject(parent, name);
    // The zero width is a start value: the column of cards controls and stretches the width of its
    // children. It does not control their height, so the height given here holds.
    rt.SetSize({0, height});
    rt.gameObject().AddComponent<eng::LayoutElement>().SetPreferredSize(-1, height);
    // A soft shadow under the card.
    auto& shadow = eng::AddUIObject(rt.gameObject(), "Shadow");
    // Negative insets make the shadow reach past the card, leaving a thin rim visible around the
    // white body. Its corner radius of 52 is the body's 48 plus the 4 units of overhang, so the
    // two curves run parallel.
    shadow.StretchToParent(-4, -10, -4, 2);
    Fill(shadow, Color(0.36f, 0.3f, 0.6f, 0.06f), eng::ImageShape::RoundedRect, 52);
    auto& body = eng::AddUIObject(rt.gameObject(), "Body");
    body.StretchToParent();
    Fill(body, kCard, eng::ImageShape::RoundedRect, 48);
    auto& head = eng::AddUIObjectAt(rt.gameObject(), "Title", 48, 36, 800, 60);
    Label(head.gameObject(), "Text", title, 40, kInk, eng::TextAlignment::MiddleLeft,
          eng::FontStyle::Bold);
    return rt;
}

// The caller fixes the outer size, and the icon and label are centred inside it as one row. The
// button does not grow with its label, so a longer text needs a larger width from the caller. No
// position is set here: either a layout group or the caller must do that.
eng::Button& PillButton(eng::GameObject& parent, const std::string& name, const std::string& label,
                        const std::string& icon, Color bg, Color fg, float w, float h) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.SetSize({w, h});
    // A radius of half the height turns the short sides into half circles: a button 112 high gets
    // a radius of 56.
    Fill(rt, bg, eng::ImageShape::RoundedRect, h / 2);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    auto& row = eng::AddUIObject(rt.gameObject(), "Content");
    row.StretchToParent();
    auto& layout = row.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    layout.SetChildAlignment(eng::ChildAlignment::MiddleCenter);
    layout.SetSpacing(16);
    // An empty icon name adds no icon object at all, so the row centres the label alone, without a
    // leading gap.
    if (!icon.empty()) {
        auto& ic = eng::AddUIObject(row.gameObject(), "Icon");
        ic.SetSize({56, 56});
        auto& i = ic.gameObject().AddComponent<eng::Icon>();
        i.SetName(icon);
        i.SetSize(52);
        i.SetColor(fg);
    }
    auto& txt = eng::AddUIObject(row.gameObject(), "Label");
    // The width of 10 is only a start value. The fitter below replaces it with the width the text
    // needs, and the row relies on that width to centre icon and label together. The overflow mode
    // keeps the text from being confined to the narrow start width.
    txt.SetSize({10, 60});
    auto& t = txt.gameObject().AddComponent<eng::Text>();
    t.SetText(label);
    t.SetFontSize(40);
    t.SetFontStyle(eng::FontStyle::Bold);
    t.SetColor(fg);
    t.SetAlignment(eng::TextAlignment::MiddleLeft);
    t.SetOverflow(eng::TextOverflow::Overflow);
    txt.gameObject().AddComponent<eng::ContentSizeFitter>().SetHorizontalFit(
        eng::FitMode::Preferred);
    return button;
}

eng::Button& RoundIconButton(eng::GameObject& parent, const std::string& name,
                             const std::string& icon, Color bg, Color fg, float size) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.SetSize({size, size});
    Fill(rt, bg, eng::ImageShape::Circle);
    auto& b = rt.gameObject().AddComponent<eng::Button>();
    // The icon takes half the diameter: 56 in a button of 112, 38 in one of 76.
    AddIcon(rt.gameObject(), icon, size * 0.5f, fg);
    return b;
}

// The variant must be 0 to 3, because it is used directly as an index into the four pairs of sky
// colours. It also moves the sun and shifts the hills, so no two variants share a picture.
std::shared_ptr<eng::Texture> MakePicture(int variant) {
    // A small painted scene per variant: sky gradient, a sun, rolling hills.
    const Color skies[4][2] = {{{1.0f, 0.78f, 0.62f}, {0.98f, 0.5f, 0.55f}},
                               {{0.62f, 0.84f, 1.0f}, {0.42f, 0.56f, 0.98f}},
                               {{0.8f, 0.95f, 0.78f}, {0.36f, 0.74f, 0.6f}},
                               {{0.93f, 0.82f, 1.0f}, {0.56f, 0.42f, 0.9f}}};
    const int n = 320;
    auto tex = eng::Texture::Create(n, n, eng::PixelFormat::RGBA8);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Runs from 0 in row 0 to 319/320 in the last row, so the first sky colour changes
            // gradually into the second as y grows.
            float t = static_cast<float>(y) / n;
            Color c = Color::Lerp(skies[variant][0], skies[variant][1], t);
            // Distance from the centre of the sun. The centre lies at x = 96 for variant 0 and at
            // x = 211.2 for variant 3, with y at 102.4 for all of them.
            float sx = x - n * (0.3f + 0.12f * variant), sy = y - n * 0.32f;
            float d = std::sqrt(sx * sx + sy * sy);
            // The radius is 41.6 pixels, so the sun ends at about row 144, clear of the hills,
            // which start no higher than row 211. The blend of 0.85 lets a little of the sky
            // colour through.
            if (d < n * 0.13f) c = Color::Lerp(c, Color(1, 0.96f, 0.8f), 0.85f);
            // The far crest swings 19.2 rows around row 230.4 and the near one 16 rows around row
            // 262.4. Adding the variant inside the sine shifts the wave sideways, which gives each
            // picture its own outline.
            float hill = n * (0.72f + 0.06f * std::sin(x * 0.025f + variant));
            float hill2 = n * (0.82f + 0.05f * std::sin(x * 0.04f + 2.0f * variant));
            if (y > hill) c = Color::Lerp(c, Color(0.2f, 0.3f, 0.42f), 0.45f);
            // This test follows the one for the far hill and blends over its result. A pixel
            // beyond both crests is darkened twice, which is why the near hill looks darker;
            // swapping the two lines would change the colours.
            if (y > hill2) c = Color::Lerp(c, Color(0.15f, 0.22f, 0.32f), 0.6f);
            tex->SetPixel(x, y, c);
        }
    }
    // Called once, after the last pixel is written, so the texture is announced as changed in its
    // finished state.
    tex->MarkChanged();
    return tex;
}

// Rows of the long list: each view is filled completely every time it is bound.
class GalleryRows : public eng::Behaviour, public eng::ListViewDelegate {
public:
    int GetNumberOfRows(eng::ListView&) override { return 10000; }
    // One height for all rows, which makes the full list 10,000 x 112 = 1,120,000 units long. The
    // row template is drawn for this height: its divider starts at 110 and is 2 high, so it ends
    // exactly at the row's lower edge. Change the two together.
    float GetRowHeight(eng::ListView&, int) override { return 112; }
    eng::RectTransform& GetRowView(eng::ListView& list, int i) override {
        auto& row = list.DequeueRowView();
        // A dequeued view may still carry the text and colour of another row. The children are
        // found by name, so these names must match the ones given in the row template in
        // BuildWidgetGallery; a child that is not found is skipped silently.
        auto* title = row.gameObject().FindChild("Title");
        auto* dot = row.gameObject().FindChild("Dot");
        if (title)
            title->GetComponent<eng::Text>()->SetText("Level <b>" + std::to_string(i + 1) +
                                                      "</b>  ·  sketch prompt");
        static const Color dots[] = {
            {1.0f, 0.55f, 0.55f}, {1.0f, 0.78f, 0.35f}, {0.38f, 0.78f, 0.6f}, {0.42f, 0.6f, 1.0f}};
        // The four colours repeat: rows 0 to 3 take one each, and row 4 starts again with the
        // first. The index counts from 0, while the title shows it plus one, so the object "Row 4"
        // reads "Level 5".
        if (dot) dot->GetComponent<eng::Image>()->SetColor(dots[i % 4]);
        row.gameObject().SetName("Row " + std::to_string(i));
        return row;
    }
};

// Small behaviours that make the gallery alive.
class GalleryMotion : public eng::Behaviour {
public:
    // Assigned by BuildWidgetGallery after the component is added. Update tests each one
    // separately, so a target that is unset or destroyed does not stop the others from moving.
    eng::WeakRef<eng::Image> bar, ring;
    eng::WeakRef<eng::Text> percent;
    eng::WeakRef<eng::RectTransform> spinner;
    void Update() override {
        auto* app = eng::Application::Current();
        // Without a current application the time counts as 0, which shows 62% and an unturned
        // spinner.
        double t = app ? app->time().time : 0;
        // Rises from 0 towards 1 while the clock advances by 6, then drops back to 0. At time 9, 9
        // / 6 = 1.5 leaves 0.5, so the amount shown is 0.62 + 0.3 x 0.5 = 0.77. The bar and ring
        // thus move between 62% and 92% and do not run empty.
        float p = static_cast<float>(std::fmod(t / 6.0, 1.0));
        float shown = 0.62f + 0.3f * p;
        if (auto* b = bar.Get()) b->SetFillAmount(shown);
        if (auto* r = ring.Get()) r->SetFillAmount(shown);
        // Adding 0.5 before the cut to a whole number rounds to the nearest percent: 66.7 becomes
        // 67 instead of 66.
        if (auto* pc = percent.Get())
            pc->SetText(std::to_string(static_cast<int>(shown * 100 + 0.5f)) + "%");
        // The angle is reduced to less than one turn while still a double. Casting the growing
        // product to float first would lose precision over a long run and make the rotation jerky.
        if (auto* s = spinner.Get())
            s->SetRotation(static_cast<float>(-std::fmod(t * 360.0, 360.0)));
    }
};

}  // namespace

// Adds the children of the root from back to front: background, blobs, header, chips, cards,
// confetti and finally the prompt page. The fixed coordinates count from the parent's top left
// corner and suit a canvas 1080 units wide: the column of cards starts at 48 and is 984 wide,
// which leaves 48 on the right as well.
void BuildWidgetGallery(eng::Scene& scene) {
    auto& canvas = eng::Canvas::Create(scene, "GalleryCanvas");
    auto& root = canvas.gameObject();
    root.AddComponent<eng::EventSystem>();

    auto& bg = eng::AddUIObject(root, "Background");
    bg.StretchToParent();
    Fill(bg, kBackground);
    // Two soft blobs of accent colour behind the header.
    auto& blob = eng::AddUIObjectAt(root, "Blob", 640, -220, 640, 640);
    Fill(blob, Color(0.42f, 0.36f, 0.9f, 0.10f), eng::ImageShape::Circle);
    auto& blob2 = eng::AddUIObjectAt(root, "Blob2", -200, 80, 420, 420);
    Fill(blob2, Color(1.0f, 0.6f, 0.7f, 0.10f), eng::ImageShape::Circle);

    // Header.
    auto& header = eng::AddUIObjectAt(root, "Header", 60, 80, 960, 190);
    auto& title = eng::AddUIObjectAt(header.gameObject(), "Title", 0, 0, 800, 96);
    Label(title.gameObject(), "Text", "Widget <b>gallery</b>", 72, kInk,
          eng::TextAlignment::MiddleLeft);
    auto& sub = eng::AddUIObjectAt(header.gameObject(), "Subtitle", 0, 100, 820, 60);
    Label(sub.gameObject(), "Text", "Every piece the screens are built from", 36, kMuted,
          eng::TextAlignment::MiddleLeft);
    auto& settings =
        RoundIconButton(header.gameObject(), "PromptEntry", "edit_note", kCard, kInk, 112);
    // The helper sets a size but no place. With anchors and pivot in the header's top right
    // corner, the offset means flush right and 10 units down. The click handler is attached near
    // the end of this function, because the page it opens does not exist yet.
    settings.gameObject().GetComponent<eng::RectTransform>()->SetAnchors({1, 1}, {1, 1});
    settings.gameObject().GetComponent<eng::RectTransform>()->SetPivot({1, 1});
    settings.gameObject().GetComponent<eng::RectTransform>()->SetAnchoredPosition({0, -10});

    // Category chips: a horizontal layout of buttons that fit their titles.
    auto& chips = eng::AddUIObjectAt(root, "Chips", 60, 290, 960, 96);
    auto& chipRow = chips.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    chipRow.SetSpacing(20);
    chipRow.SetChildAlignment(eng::ChildAlignment::MiddleLeft);
    const char* names[] = {"All", "Animals", "Nature", "Food", "Fantasy"};
    // The first chip gets the selected look: accent fill and bold white text. The look is decided
    // here, once, from the index.
    for (int i = 0; i < 5; ++i) {
        auto& chip = eng::AddUIObject(chips.gameObject(), std::string("Chip ") + names[i]);
        chip.SetSize({100, 88});
        Fill(chip, i == 0 ? kAccent : kCard, eng::ImageShape::RoundedRect, 44);
        chip.gameObject().AddComponent<eng::Button>();
        auto& pad = chip.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
        // Two fitters work together: the label takes the width of its text, and the chip takes the
        // label's width plus this padding. A label 120 wide gives a chip of 40 + 120 + 40 = 200,
        // which replaces the start width of 100.
        pad.SetPadding({40, 40, 0, 0});
        pad.SetChildAlignment(eng::ChildAlignment::MiddleCenter);
        chip.gameObject().AddComponent<eng::ContentSizeFitter>().SetHorizontalFit(
            eng::FitMode::Preferred);
        auto& lbl = eng::AddUIObject(chip.gameObject(), "Label");
        lbl.SetSize({10, 60});
        auto& t = lbl.gameObject().AddComponent<eng::Text>();
        t.SetText(names[i]);
        t.SetFontSize(36);
        t.SetFontStyle(i == 0 ? eng::FontStyle::Bold : eng::FontStyle::Regular);
        t.SetColor(i == 0 ? Color::White() : kInk);
        t.SetAlignment(eng::TextAlignment::MiddleCenter);
        t.SetOverflow(eng::TextOverflow::Overflow);
        lbl.gameObject().AddComponent<eng::ContentSizeFitter>().SetHorizontalFit(
            eng::FitMode::Preferred);
    }

    // The column of cards.
    auto& column = eng::AddUIObjectAt(root, "Cards", 48, 414, 984, 1480);
    auto& col = column.gameObject().AddComponent<eng::VerticalLayoutGroup>();
    col.SetSpacing(32);
    // The column sets the width of the cards and leaves their height alone. Each card thus becomes
    // 984 wide, and the inner rows of 888 placed at 48 keep the same margin on both sides.
    col.SetControlChildSize(true, false);
    col.SetChildForceExpand(true, false);

    // Buttons.
    auto& buttons = Card(column.gameObject(), "ButtonsCard", "Buttons", 336);
    auto& row1 = eng::AddUIObjectAt(buttons.gameObject(), "Row", 48, 116, 888, 112);
    auto& r1 = row1.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    r1.SetSpacing(24);
    r1.SetChildAlignment(eng::ChildAlignment::MiddleLeft);
    auto& start = PillButton(row1.gameObject(), "Start", "Start drawing", "brush", kAccent,
                             Color::White(), 430, 112);
    PillButton(row1.gameObject(), "Random", "Random", "casino", kAccentSoft, kAccent, 300, 112);
    auto& disabled = RoundIconButton(row1.gameObject(), "Disabled", "lock", kField, kMuted, 112);
    disabled.SetInteractable(false);
    auto& row2 = eng::AddUIObjectAt(buttons.gameObject(), "Tools", 48, 240, 888, 76);
    auto& r2 = row2.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    // Nine buttons of 76 and eight gaps of 18 take 828 of the row's 888 units. Another button of
    // this size would need 94 more and would not fit.
    r2.SetSpacing(18);
    r2.SetChildAlignment(eng::ChildAlignment::MiddleLeft);
    const char* tools[] = {"undo",     "redo",     "brush", "auto_fix_normal", "palette",
                           "favorite", "bookmark", "share", "celebration"};
    eng::Button* celebrate = nullptr;
    for (auto* name : tools) {
        auto& b =
            RoundIconButton(row2.gameObject(), name, name,
                            name == std::string("celebration") ? kAccent : kAccentSoft,
                            name == std::string("celebration") ? Color::White() : kAccent, 76);
        // The names are C strings, so one side is made a std::string to compare the text and not
        // the addresses. The pointer stays null if the list no longer holds this name, which is
        // why it is tested before a listener is added.
        if (name == std::string("celebration")) celebrate = &b;
    }

    // Text and input.
    auto& textCard = Card(column.gameObject(), "TextCard", "Text and input", 440);
    auto& para = eng::AddUIObjectAt(textCard.gameObject(), "Paragraph", 48, 106, 888, 150);
    auto& p = Label(para.gameObject(), "Text",
                    "Sketch a shape and watch it <b>bloom</b> into a picture. Every stroke is sent "
                    "as you draw, so the "
                    "picture follows your hand, line by line.",
                    34, kMuted, eng::TextAlignment::TopJustified);
    p.SetLineSpacing(1.05f);
    auto& field =
        eng::InputField::Create(textCard.gameObject(), "Prompt", eng::LineType::MultiLine);
    auto* frt = field.gameObject().GetComponent<eng::RectTransform>();
    // The field creates its own transform, so it is placed by hand the way the other objects are:
    // anchors and pivot at the top left, with y negative because it counts upwards. The paragraph
    // ends at 106 + 150 = 256, the field starts at 264 and ends at 414, inside the card's height
    // of 440.
    frt->SetAnchors({0, 1}, {0, 1});
    frt->SetPivot({0, 1});
    frt->SetSize({888, 150});
    frt->SetAnchoredPosition({48, -264});
    field.gameObject().GetComponent<eng::Image>()->SetColor(kField);
    // The same 300 appears in the counter's first text and twice in the listener below; change
    // them all together, or the counter will show a limit that the field does not apply.
    field.SetCharacterLimit(300);
    field.placeholder()->SetText("Describe your picture: a fox in a misty forest...");
    // Shares the band of the card's title, 36 to 96 units down. The title is aligned left and the
    // counter right, so both fit on one line.
    auto& counterRt = eng::AddUIObjectAt(textCard.gameObject(), "Counter", 48, 36, 888, 60);
    auto& counter =
        Label(counterRt.gameObject(), "Text", "0/300", 32, kMuted, eng::TextAlignment::MiddleRight);
    eng::WeakRef<eng::Text> counterRef(&counter);
    field.onValueChanged.AddListener([counterRef](const std::string& s) {
        if (auto* c = counterRef.Get()) {
            // The length in bytes would be wrong for the counter: an accented letter such as "é"
            // takes two or more bytes in UTF-8.
            int n = static_cast<int>(eng::Utf8Length(s));
            c->SetText(std::to_string(n) + "/300");
            // Set on every change, so the counter turns red at 300 and returns to the muted colour
            // as soon as a character is deleted.
            c->SetColor(n >= 300 ? Color(0.9f, 0.25f, 0.3f) : kMuted);
        }
    });

    // Progress and pictures.
    auto& media = Card(column.gameObject(), "MediaCard", "Progress and pictures", 320);
    auto& track = eng::AddUIObjectAt(media.gameObject(), "Track", 48, 126, 420, 28);
    Fill(track, kAccentSoft, eng::ImageShape::RoundedRect, 14);
    auto& barRt = eng::AddUIObjectAt(track.gameObject(), "Fill", 0, 0, 420, 28);
    auto& bar = Fill(barRt, kAccent, eng::ImageShape::RoundedRect, 14);
    // The bar is as large as its track, and the fill amount decides how much of it is drawn.
    // GalleryMotion sets that amount; the size stays as it is.
    bar.SetFillMethod(eng::FillMethod::Horizontal);
    auto& ringBg = eng::AddUIObjectAt(media.gameObject(), "RingTrack", 48, 180, 120, 120);
    Fill(ringBg, kAccentSoft, eng::ImageShape::Circle);
    auto& ringRt = eng::AddUIObjectAt(ringBg.gameObject(), "Ring", 0, 0, 120, 120);
    auto& ring = Fill(ringRt, kAccent, eng::ImageShape::Circle);
    ring.SetFillMethod(eng::FillMethod::Radial360);
    // The ring is a full disc with its middle covered. This disc of 88 inside one of 120 leaves a
    // band of (120 - 88) / 2 = 16 units. It must be added after the ring and have the colour of
    // the card, or the trick shows.
    auto& hole = eng::AddUIObjectAt(ringBg.gameObject(), "Hole", 16, 16, 88, 88);
    Fill(hole, kCard, eng::ImageShape::Circle);
    // The text matches the animation's starting amount of 0.62, so the first update causes no
    // jump. As a child of the hole it lies over the disc and is centred in the ring.
    auto& pct = Label(hole.gameObject(), "Percent", "62%", 28, kInk,
                      eng::TextAlignment::MiddleCenter, eng::FontStyle::Bold);
    auto& spin = eng::AddUIObjectAt(media.gameObject(), "Spinner", 210, 195, 90, 90);
    // Rotation turns around the pivot, so the pivot moves from the corner to the centre; otherwise
    // the icon would swing around its corner. The position must then name the centre: 210 + 45 =
    // 255 across and 195 + 45 = 240 down.
    spin.SetPivot({0.5f, 0.5f});
    spin.SetAnchoredPosition({255, -240});
    spin.gameObject().AddComponent<eng::Icon>().SetName("autorenew");
    spin.gameObject().GetComponent<eng::Icon>()->SetSize(84);
    spin.gameObject().GetComponent<eng::Icon>()->SetColor(kAccent);
    auto& loadingLbl = eng::AddUIObjectAt(media.gameObject(), "Loading", 310, 210, 200, 60);
    Label(loadingLbl.gameObject(), "Text", "Rendering...", 30, kMuted,
          eng::TextAlignment::MiddleLeft);

    auto& picsArea = eng::AddUIObjectAt(media.gameObject(), "Pictures", 500, 40, 460, 260);
    auto& pics =
        eng::ScrollView::Create(picsArea.gameObject(), "Scroll", eng::ScrollAxis::Horizontal);
    auto* content = pics.content();
    // Room for four pictures of 240 and three gaps of 20: 1020 units against a visible width of
    // 460, so the row can be scrolled. The count, picture size and spacing are repeated below and
    // must agree with this sum.
    content->SetSize({4 * 240 + 3 * 20, 0});
    content->SetSizeDelta({4 * 240 + 3 * 20, 0});
    auto& picRow = content->gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    picRow.SetSpacing(20);
    picRow.SetChildAlignment(eng::ChildAlignment::MiddleLeft);
    for (int i = 0; i < 4; ++i) {
        auto& pic = eng::AddUIObject(content->gameObject(), "Picture " + std::to_string(i));
        pic.SetSize({240, 240});
        auto& raw = pic.gameObject().AddComponent<eng::RawImage>();
        // Each picture is painted pixel by pixel during the build, 320 x 320 = 102,400 pixels, and
        // then shown at 240 units. The loop index doubles as the variant, so the loop cannot go
        // beyond four without more sky colours.
        raw.SetTexture(MakePicture(i));
        raw.SetCornerRadius(36);
        // 168 + 56 = 224, so the badge keeps 16 units from the right and lower edges of the
        // picture.
        auto& heart = eng::AddUIObjectAt(pic.gameObject(), "Like", 168, 168, 56, 56);
        Fill(heart, Color(1, 1, 1, 0.9f), eng::ImageShape::Circle);
        AddIcon(heart.gameObject(), i % 2 ? "favorite_border" : "favorite", 34,
                Color(0.95f, 0.35f, 0.45f));
    }

    // The long list, with a canvas group that the dim button fades.
    auto& listCard = Card(column.gameObject(), "ListCard", "10,000 rows, virtualised", 290);
    auto& listArea = eng::AddUIObjectAt(listCard.gameObject(), "Area", 32, 100, 920, 176);
    // The group sits on the list's area and not on the card. The dim button is a child of the
    // card, outside the group, so it stays bright and clickable and can undo its own effect.
    auto& group = listArea.gameObject().AddComponent<eng::CanvasGroup>();
    auto& rowsHolder = listCard.gameObject().AddComponent<GalleryRows>();
    auto& list = eng::ListView::Create(
        listArea.gameObject(), "List", [](eng::GameObject& parent) -> eng::GameObject& {
            // Builds the fixed parts of a row. The title has no text yet and the dot's colour is
            // provisional: GetRowView sets both when the row is bound. The function captures
            // nothing, so it does not depend on the locals of BuildWidgetGallery after that has
            // returned.
            auto& row = eng::AddUIObject(parent, "Row");
            auto& dot = eng::AddUIObjectAt(row.gameObject(), "Dot", 24, 34, 44, 44);
            Fill(dot, kAccent, eng::ImageShape::Circle);
            auto& titleRt = eng::AddUIObjectAt(row.gameObject(), "Title", 96, 16, 700, 80);
            auto& t = titleRt.gameObject().AddComponent<eng::Text>();
            t.SetFontSize(36);
            t.SetColor(kInk);
            t.SetAlignment(eng::TextAlignment::MiddleLeft);
            auto& chevron = eng::AddUIObjectAt(row.gameObject(), "Chevron", 830, 26, 60, 60);
            auto& icon = chevron.gameObject().AddComponent<eng::Icon>();
            icon.SetName("chevron_right");
            icon.SetSize(56);
            icon.SetColor(kMuted);
            auto& line = eng::AddUIObjectAt(row.gameObject(), "Divider", 96, 110, 800, 2);
            Fill(line, Color(0.9f, 0.9f, 0.95f));
            return row.gameObject();
        });
    // The list receives a plain pointer to a component that has its own lifetime, so the
    // component's life token is passed along with it.
    list.SetDelegate(&rowsHolder, rowsHolder.LifeToken());
    auto& dim =
        RoundIconButton(listCard.gameObject(), "Dim", "visibility", kAccentSoft, kAccent, 72);
    auto* drt = dim.gameObject().GetComponent<eng::RectTransform>();
    drt->SetAnchors({1, 1}, {1, 1});
    drt->SetPivot({1, 1});
    // Measured from the card's top right corner. The button spans 28 to 100 units down and so ends
    // exactly where the list's area begins.
    drt->SetAnchoredPosition({-40, -28});
    eng::WeakRef<eng::CanvasGroup> groupRef(&group);
    dim.onClick.AddListener([groupRef] {
        if (auto* g = groupRef.Get()) {
            // The alpha itself serves as the state, so no separate flag can disagree with it. From
            // alpha 1 a click sets 0.35 and blocks input to the list; the next click finds 0.35,
            // restores 1 and allows input again.
            bool dimmed = g->alpha() < 1;
            g->SetAlpha(dimmed ? 1.0f : 0.35f);
            g->SetInteractable(dimmed);
        }
    });

    // Confetti over everything.
    auto& confettiRt = eng::AddUIObjectAt(root, "Confetti", 540, 700, 0, 0);
    confettiRt.SetPivot({0.5f, 0.5f});
    auto& confetti = confettiRt.gameObject().AddComponent<eng::ParticleBurst>();
    eng::WeakRef<eng::ParticleBurst> confettiRef(&confetti);
    // Both the celebration button and the start button receive a copy. Each copy holds a weak
    // reference, so a click after the effect is gone does nothing.
    auto celebrateAction = [confettiRef] {
        if (auto* c = confettiRef.Get()) c->Play();
    };
    if (celebrate) celebrate->onClick.AddListener(celebrateAction);
    start.onClick.AddListener(celebrateAction);

    // The prompt entry's page, over the gallery: the home screen's box mounted in a slot as the
    // home screen mounts it, and a button that opens the in-game prompt popup.
    auto& page = eng::AddUIObject(root, "PromptPage");
    page.StretchToParent();
    Fill(page, kBackground);
    auto& pageTitle = eng::AddUIObjectAt(page.gameObject(), "Title", 60, 80, 800, 96);
    Label(pageTitle.gameObject(), "Text", "Prompt <b>entry</b>", 72, kInk,
          eng::TextAlignment::MiddleLeft);
    auto& back = RoundIconButton(page.gameObject(), "Back", "arrow_back", kCard, kInk, 112);
    back.gameObject().GetComponent<eng::RectTransform>()->SetAnchors({1, 1}, {1, 1});
    back.gameObject().GetComponent<eng::RectTransform>()->SetPivot({1, 1});
    back.gameObject().GetComponent<eng::RectTransform>()->SetAnchoredPosition({-60, -70});
    auto& slot =
        eng::AddUIObjectAt(page.gameObject(), "PromptSlot", 60, 240, 960, Qor::kPromptHomeHeight);
    BuildEnterPromptHome(slot);
    auto& openPopup = PillButton(page.gameObject(), "OpenPopup", "Open the in-game popup", "edit",
                                 kAccentSoft, kAccent, 640, 112);
    openPopup.gameObject().GetComponent<eng::RectTransform>()->SetAnchoredPosition({0, -220});
    // Built inside the page, so switching the page off hides an open popup with it.
    auto& popup = BuildPopupEnterPromptInGame(page.gameObject());
    eng::WeakRef<PopupEnterPromptInGame> popupRef(&popup);
    openPopup.onClick.AddListener([popupRef] {
        if (auto* p = popupRef.Get()) p->Show();
    });
    // The page starts hidden, so the gallery is what appears first; the header's button and the
    // page's back button switch it on and off.
    page.gameObject().SetActive(false);
    eng::WeakRef<eng::GameObject> pageRef(&page.gameObject());
    settings.onClick.AddListener([pageRef] {
        if (auto* p = pageRef.Get()) p->SetActive(true);
    });
    back.onClick.AddListener([pageRef] {
        if (auto* p = pageRef.Get()) p->SetActive(false);
    });

    // Added once its four targets exist. It sits on the root and not on the page or a card, so
    // opening the prompt page does not stop it.
    auto& motion = root.AddComponent<GalleryMotion>();
    motion.bar = &bar;
    motion.ring = &ring;
    motion.percent = &pct;
    motion.spinner = &spin;
}

}  // namespace Qor
