/*
 * Builds the object trees of the in-game and result screens in code, along with the spinner's
 * textures and the two helper objects of play. Each screen builder makes a root, adds the screen
 * component, and stores pointers to the buttons, texts and images in that component's fields as it
 * creates them. It then switches the root off and returns the component, so a screen is fully
 * wired before it is shown. Positions are fixed numbers on a 1080 x 1920 canvas, relative to the
 * parent block; moving one element usually means checking the sums of its neighbours.
 */
#include "app/play/PlayLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawTool.h"
#include "app/drawing/DrawingLayout.h"
#include "app/play/LiveRecapController.h"
#include "app/play/LoopFrames.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/ScreenResult.h"
#include "app/play/TextureLerpOperator.h"
#include "app/ui/InteractableLook.h"
#include "app/ui/UIBuild.h"
#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Qor {

namespace {

using eng::Color;
using eng::Vector2;
namespace style = UIStyle;
using Qor::UIBuild::Card;
using Qor::UIBuild::Fill;
using Qor::UIBuild::Label;

const Color kItem = Color::FromBytes(0xF1, 0xF0, 0xF7);
const Color kOnAccent = Color::White();
// Translucent, so the picture still shows through the badges and recap controls laid over it.
const Color kBadge{0.14f, 0.12f, 0.24f, 0.78f};

// x, y: the top-left corner from the parent's top-left corner, y down.
eng::RectTransform& Stretch(eng::GameObject& parent, const std::string& name, float inset = 0) {
    auto& rt = eng::AddUIObject(parent, name);
    rt.StretchToParent(inset, inset, inset, inset);
    return rt;
}

eng::Icon& IconIn(eng::GameObject& parent, const std::string& name, float size, Color c, float w,
                  float h, float dx = 0) {
    // The child's name matters: BuildScreenInGame2 finds it again as "Icon" to recolour the prompt
    // pencil and to hide the plain undo and redo icons.
    auto& rt = eng::AddUIObject(parent, "Icon");
    rt.SetSize({w, h});
    rt.SetAnchoredPosition({dx, 0});
    auto& icon = rt.gameObject().AddComponent<eng::Icon>();
    icon.SetName(name);
    icon.SetSize(size);
    icon.SetColor(c);
    return icon;
}

// A round icon button.
eng::Button& RoundButton(eng::GameObject& parent, const std::string& name, const std::string& icon,
                         float x, float y, float d, Color bg = style::kCard,
                         Color fg = style::kInk) {
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, d, d);
    // The background colour decides the shadow: buttons in the card colour get one, while those
    // passed kItem or kBadge stay flat.
    if (bg == style::kCard) {
        auto& shadow = Stretch(rt.gameObject(), "Shadow");
        // Overrides the flush insets from Stretch, so the shadow reaches past the button by 4 and
        // 10 and stops 2 short on the remaining side.
        shadow.StretchToParent(-4, -10, -4, 2);
        Fill(shadow, style::kShadow, eng::ImageShape::Circle, 0, false);
    }
    Fill(rt, bg, eng::ImageShape::Circle);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    IconIn(rt.gameObject(), icon, d * 0.5f, fg, d, d);
    return button;
}

// A pill with an icon and a caption, the two centred together on one line.
eng::Button& PillButton(eng::GameObject& parent, const std::string& name, const std::string& icon,
                        const std::string& caption, float x, float y, float w, float h, Color bg,
                        Color fg, float textSize = 40) {
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, w, h);
    Fill(rt, bg, eng::ImageShape::RoundedRect, h / 2);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    // The text is not measured here but estimated from its length. "Finish" at size 40 in a 320 x
    // 96 pill counts as 6 x 40 x 0.58 = 139.2 wide; with an icon of 44.16 and a gap of 11.52 the
    // group starts at 62.56 and the caption at 118.24.
    const float iconSize = h * 0.46f, gap = h * 0.12f;
    // Bold Noto Sans runs at about 0.58 of its size a character.
    const float textWidth =
        std::min(w - h * 0.5f - iconSize - gap, caption.size() * textSize * 0.58f);
    // The cap on the text width keeps at least h / 4 free at both ends. "Watch recap" at size 36
    // is estimated at 229.68 but capped at 226.32 in its 330 x 96 pill, which puts left at 24. The
    // length is counted in bytes, which equals characters for the ASCII captions used here.
    const float left = (w - iconSize - gap - textWidth) / 2;
    auto& iconRt = eng::AddUIObjectAt(rt.gameObject(), "Icon", left, 0, iconSize, h);
    auto& glyph = iconRt.gameObject().AddComponent<eng::Icon>();
    glyph.SetName(icon);
    glyph.SetSize(iconSize);
    glyph.SetColor(fg);
    // The box is h / 4 wider than the estimate and the text may overflow it, since the real width
    // can differ from the estimated one.
    auto& text = eng::AddUIObjectAt(rt.gameObject(), "Caption", left + iconSize + gap, 0,
                                    textWidth + h * 0.25f, h);
    Label(text, caption, textSize, fg, eng::TextAlignment::MiddleLeft, eng::FontStyle::Bold)
        .SetOverflow(eng::TextOverflow::Overflow);
    return button;
}

// A round button with its caption under it; the whole block takes the tap.
eng::Button& CaptionedButton(eng::GameObject& parent, const std::string& name,
                             const std::string& icon, const std::string& caption, float x,
                             float y) {
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, 200, 190);
    // Invisible, but it gives the button a graphic over the whole 200 x 190 block, so the caption
    // and the space around the circle react as well.
    Fill(rt, Color::Clear());
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    auto& circle = eng::AddUIObjectAt(rt.gameObject(), "Circle", 40, 0, 120, 120);
    Fill(circle, style::kAccentSoft, eng::ImageShape::Circle, 0, false);
    IconIn(circle.gameObject(), icon, 60, style::kAccent, 120, 120);
    auto& text = eng::AddUIObjectAt(rt.gameObject(), "Caption", 0, 130, 200, 56);
    Label(text, caption, 34, style::kInk, eng::TextAlignment::MiddleCenter, eng::FontStyle::Bold);
    return button;
}

eng::RectTransform& ScreenRoot(eng::GameObject& parent, const std::string& name) {
    auto& rt = Stretch(parent, name);
    Fill(rt, style::kBackground);
    return rt;
}

}  // namespace

// Draws one texture per frame, each with the same ring of dots but a different lead dot: in frame
// f, dot f is the brightest. There are as many dots as frames, so looping the list makes one full
// turn. The work grows with frames x dots x size x size: the 40 pixel spinner with 8 frames tests
// 102,400 pixels, so build the list once and reuse it.
std::vector<std::shared_ptr<eng::Texture>> MakeSpinnerFrames(int size, int frames,
                                                             const eng::Color& color) {
    std::vector<std::shared_ptr<eng::Texture>> out;
    // Zero or a negative count becomes 1, which avoids a modulo by zero below and guarantees at
    // least one texture; BuildScreenInGame2 relies on that when it calls front().
    const int dots = std::max(frames, 1);
    // Everything scales with size. At 40 the centre is 20, the ring 13.6 and the dot radius 4, and
    // 8 dots lie about 10.4 apart, so neighbours don't touch.
    const float c = size / 2.0f, ring = size * 0.34f, radius = size * 0.1f;
    for (int f = 0; f < dots; ++f) {
        auto tex = eng::Texture::Create(size, size, eng::PixelFormat::RGBA8);
        tex->Fill(eng::Color::Clear());
        for (int d = 0; d < dots; ++d) {
            // Dot 0 has angle 0 and lies straight above the centre in the sense of smaller y, at
            // (20, 6.4) for size 40.
            const float angle = 2 * eng::math::Pi * d / dots;
            const float cx = c + ring * std::sin(angle), cy = c - ring * std::cos(angle);
            // The lead dot is solid, the ones behind it fade out.
            const int behind = (f - d + dots) % dots;
            // With 8 dots in frame 2, dot 2 is 0 behind and gets 1.0, dot 0 is 2 behind and gets
            // 0.8, and dot 3 wraps round to 7 behind and gets 0.3. The fade stays above 0.2.
            // Adding dots before the modulo keeps a negative difference out of it.
            const float strength = 1.0f - 0.8f * behind / dots;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    // The half pixel measures from the pixel's centre rather than its corner,
                    // which keeps the dots symmetrical.
                    const float dist = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                    // Gives the dot a soft edge one pixel wide: for a radius of 4, the cover is 1
                    // up to a distance of 3.5, 0.5 at 4 and 0 from 4.5 on.
                    const float cover = std::clamp(radius + 0.5f - dist, 0.0f, 1.0f) * strength;
                    if (cover <= 0) continue;
                    eng::Color px = tex->GetPixel(x, y);
                    // With an opaque colour, a pixel reached by two dots keeps the stronger cover
                    // instead of adding them up, so drawing order doesn't matter.
                    if (cover > px.a) tex->SetPixel(x, y, color.WithAlpha(cover * color.a));
                }
        }
        tex->MarkChanged();
        out.push_back(std::move(tex));
    }
    return out;
}

// The top block is built first because the drawing block at the end needs the preview button from
// it. Title and prompt start empty, to be filled in through the pointers.
ScreenInGame2& BuildScreenInGame2(eng::GameObject& parent) {
    auto& root = ScreenRoot(parent, "ScreenInGame2");
    auto& screen = root.gameObject().AddComponent<ScreenInGame2>();
    screen.isHideAllOtherScreen = true;

    // ---- top block: scaled as one with the drawing block on shorter screens ----
    auto& top = eng::AddUIObjectAt(root.gameObject(), "ScalerTop", 0, 0, 1080, 690, {0.5f, 1});
    screen.scalerTop = &top;
    auto& g = top.gameObject();

    // The header row is symmetrical: both buttons keep 40 from the screen edge and 30 from the
    // title box, whose middle is at 540.
    screen.btnBack = &RoundButton(g, "BtnBack", "arrow_back", 40, 40, 110);
    auto& titleRt = eng::AddUIObjectAt(g, "TxtTitle", 180, 40, 720, 110);
    screen.txtTitle = &Label(titleRt, "", style::kTitleSize, style::kInk,
                             eng::TextAlignment::MiddleCenter, eng::FontStyle::Bold);
    // Titles and prompts come from the catalogue or the user: they keep to their boxes.
    screen.txtTitle->SetOverflow(eng::TextOverflow::Ellipsis);
    screen.btnRestart = &RoundButton(g, "BtnRestart", "refresh", 930, 40, 110);

    // The live picture, beside the prompt.
    auto& live = eng::AddUIObjectAt(g, "LiveCard", 40, 180, 400, 400);
    Card(live, 44);
    // Shares its box and corner radius with PreviewImg, which is added later and so lies over it.
    // The screen gets no pointer to the placeholder.
    auto& placeholder = eng::AddUIObjectAt(live.gameObject(), "Placeholder", 20, 20, 360, 360);
    Fill(placeholder, style::kAccentSoft, eng::ImageShape::RoundedRect, 30, false);
    {
        auto& icon = eng::AddUIObjectAt(placeholder.gameObject(), "IconBox", 0, 90, 360, 110);
        IconIn(icon.gameObject(), "auto_awesome", 96, style::kAccent, 360, 110);
        auto& hint = eng::AddUIObjectAt(placeholder.gameObject(), "Hint", 30, 210, 300, 110);
        Label(hint, "Draw and watch your picture appear", 30, style::kMuted,
              eng::TextAlignment::TopCenter);
    }
    auto& previewRt = eng::AddUIObjectAt(live.gameObject(), "PreviewImg", 20, 20, 360, 360);
    auto& preview = previewRt.gameObject().AddComponent<eng::RawImage>();
    preview.SetCornerRadius(30);
    preview.SetRaycastTarget(false);
    screen.previewImg = &preview;

    // "Rendering" badge: small, in the picture's lower corner, shown while answers are awaited.
    auto& badge = eng::AddUIObjectAt(live.gameObject(), "RenderingIndicator", 34, 316, 230, 52);
    Fill(badge, kBadge, eng::ImageShape::RoundedRect, 26, false);
    {
        auto& spin = eng::AddUIObjectAt(badge.gameObject(), "Spinner", 10, 6, 40, 40);
        auto& spinImg = Fill(spin, Color::White(), eng::ImageShape::Rectangle, 0, false);
        auto& loop = spin.gameObject().AddComponent<LoopFrames>();
        // At 12 frames a second the 8 frames make one turn in two thirds of a second.
        loop.fps = 12;
        loop.listFrames = MakeSpinnerFrames(40, 8, Color::White());
        // LoopFrames sets a sprite only from an Update in which 1 / fps has passed; without this
        // first one the image would be a plain white square until then.
        spinImg.SetSprite(loop.listFrames.front());
        auto& text = eng::AddUIObjectAt(badge.gameObject(), "Text", 58, 0, 170, 52);
        Label(text, "Rendering", 28, Color::White(), eng::TextAlignment::MiddleLeft,
              eng::FontStyle::Bold);
    }
    // Hidden from the start; the pointer stored next is what the screen has to switch it on.
    badge.gameObject().SetActive(false);
    screen.renderingIndicator = &badge.gameObject();

    // "Offline" badge, in the picture's upper corner, while the backend cannot be reached.
    auto& offline = eng::AddUIObjectAt(live.gameObject(), "OfflineIndicator", 34, 34, 200, 52);
    Fill(offline, kBadge, eng::ImageShape::RoundedRect, 26, false);
    {
        auto& iconRt = eng::AddUIObjectAt(offline.gameObject(), "Icon", 8, 6, 40, 40);
        auto& icon = iconRt.gameObject().AddComponent<eng::Icon>();
        icon.SetCodepoint(0xe2c1);  // Material "cloud_off"
        icon.SetSize(32);
        icon.SetColor(Color::White());
        auto& text = eng::AddUIObjectAt(offline.gameObject(), "Text", 54, 0, 140, 52);
        Label(text, "Offline", 28, Color::White(), eng::TextAlignment::MiddleLeft,
              eng::FontStyle::Bold);
    }
    offline.gameObject().SetActive(false);
    screen.offlineIndicator = &offline.gameObject();

    // The prompt card: the prompt text, its edit button, and the preview and background tools.
    auto& promptCard = eng::AddUIObjectAt(g, "PromptCard", 470, 180, 570, 400);
    Card(promptCard, 44);
    auto& caption = eng::AddUIObjectAt(promptCard.gameObject(), "Caption", 36, 26, 380, 50);
    Label(caption, "Prompt", 30, style::kMuted, eng::TextAlignment::MiddleLeft,
          eng::FontStyle::Bold);
    // The button must exist before the block below, which looks up its Image and Icon.
    screen.btnPrompt =
        &RoundButton(promptCard.gameObject(), "BtnPrompt", "edit", 470, 20, 76, kItem, style::kInk);
    {
        // Only a typed prompt can be edited: on catalogue levels the pencil is plainly off.
        auto& look = screen.btnPrompt->gameObject().AddComponent<InteractableLook>();
        // The first colour of each pair repeats the one the button was built with. If the colours
        // passed to RoundButton change, change them here too, or the pencil will switch to the old
        // ones.
        look.Watch(*screen.btnPrompt);
        look.Add(*screen.btnPrompt->gameObject().GetComponent<eng::Image>(), kItem,
                 Color::FromBytes(0xF6, 0xF5, 0xFA));
        // Found by the name that IconIn gives its child.
        if (auto* icon = screen.btnPrompt->gameObject().FindChild("Icon"))
            look.Add(*icon->GetComponent<eng::Icon>(), style::kInk,
                     Color::FromBytes(0xCF, 0xCD, 0xDB));
    }
    auto& promptRt = eng::AddUIObjectAt(promptCard.gameObject(), "TxtPrompt", 36, 86, 500, 180);
    screen.txtPrompt = &Label(promptRt, "", 36, style::kInk, eng::TextAlignment::TopLeft);
    screen.txtPrompt->SetOverflow(eng::TextOverflow::Ellipsis);
    // The two pills fill the card's width of 570: 30 of margin, 250, a gap of 16, 244, and 30
    // again. Widening one takes room from the other.
    screen.btnPreview = &PillButton(promptCard.gameObject(), "BtnPreview", "visibility", "Preview",
                                    30, 290, 250, 84, kItem, style::kInk, 32);
    screen.btnChangeBgColor =
        &PillButton(promptCard.gameObject(), "BtnChangeBgColor", "format_color_fill", "Canvas", 296,
                    290, 244, 84, kItem, style::kInk, 32);

    // Undo, redo and finish, above the canvas.
    auto makeUndo = [&](const std::string& name, const std::string& icon, float x,
                        eng::GameObject*& on, eng::GameObject*& off) -> eng::Button& {
        // Each button carries both looks as stretched children. The parameters on and off are
        // references to the screen's own fields, so this one lambda fills in both pointers for
        // undo and for redo.
        auto& b = RoundButton(g, name, icon, x, 600, 96, style::kCard, style::kInk);
        auto& onRt = Stretch(b.gameObject(), "Enable");
        IconIn(onRt.gameObject(), icon, 48, style::kAccent, 96, 96);
        auto& offRt = Stretch(b.gameObject(), "Disable");
        // Muted, not pale: a pale icon on the greyed-out button read as grey on grey.
        IconIn(offRt.gameObject(), icon, 48, style::kMuted, 96, 96);
        // The plain icon of RoundButton gives way to the two looks.
        if (auto* plain = b.gameObject().FindChild("Icon")) plain->SetActive(false);
        // Both looks are still active at this point; the builder doesn't choose between them.
        on = &onRt.gameObject();
        off = &offRt.gameObject();
        return b;
    };
    screen.btnUndo = &makeUndo("BtnUndo", "undo", 60, screen.enableUndo, screen.disableUndo);
    screen.btnRedo = &makeUndo("BtnRedo", "redo", 180, screen.enableRedo, screen.disableRedo);
    screen.btnCompleted = &PillButton(g, "BtnCompleted", "check", "Finish", 700, 600, 320, 96,
                                      style::kAccent, kOnAccent);

    // Test switches of the debug build: present, never shown.
    auto& debug = eng::AddUIObjectAt(g, "DebugButtons", 0, 0, 10, 10);
    // These two get real buttons so that the screen's pointers are set, but their inactive parent
    // keeps them out of sight and out of reach.
    screen.btnLevelWin = &RoundButton(debug.gameObject(), "BtnLevelWin", "emoji_events", 0, 0, 10);
    screen.btnLevelLose = &RoundButton(debug.gameObject(), "BtnLevelLose", "close", 0, 0, 10);
    debug.gameObject().SetActive(false);

    // ---- drawing block: the canvas and the tray, within thumb reach ----
    auto& drawBlock =
        eng::AddUIObjectAt(root.gameObject(), "ScalerDraw", 0, 700, 1080, 1220, {0.5f, 0});
    screen.scalerDraw = &drawBlock;
    DrawingAreaLayout layout;
    // The square canvas card is centred with 105 on either side. The tray begins 20 under it and
    // ends at 1200, which leaves 20 at the bottom of the block.
    layout.canvasCard = {105, 0, 870, 870};
    layout.canvasPadding = 18;
    layout.tray = {40, 890, 1000, 310};
    DrawingArea area = BuildDrawingArea(drawBlock.gameObject(), layout);
    screen.canvas = area.canvas;
    screen.drawTool = area.drawTool;
    screen.drawImage = area.drawImage;
    // Hands the drawing tool the same preview button the screen holds, which is why the top block
    // has to come first. The check covers an area that came back without a tool.
    if (area.drawTool) area.drawTool->btnPreview = screen.btnPreview;

    // Done last, when all the pointers are set; whoever shows the screen has to activate this
    // root.
    root.gameObject().SetActive(false);
    return screen;
}

// Stacks the screen from top to bottom: title, picture card to 1150, prompt card from 1190 to
// 1410, actions from 1440 to 1640, and the home button from 1700 to 1820. The recap controls
// belong to the picture card, so their coordinates count from its corner and they move with it.
ScreenResult& BuildScreenResult(eng::GameObject& parent) {
    auto& root = ScreenRoot(parent, "ScreenResult");
    auto& screen = root.gameObject().AddComponent<ScreenResult>();
    screen.isHideAllOtherScreen = true;
    auto& g = root.gameObject();

    auto& titleRt = eng::AddUIObjectAt(g, "Title", 60, 50, 960, 110);
    Label(titleRt, "Your picture", style::kTitleSize, style::kInk, eng::TextAlignment::MiddleCenter,
          eng::FontStyle::Bold);

    auto& card = eng::AddUIObjectAt(g, "PictureCard", 60, 190, 960, 960);
    Card(card, 56);
    // An inset of 24 in the 960 card leaves 912, and the corner radius drops from 56 to 40 to
    // follow the card's curve.
    auto& imgRt = eng::AddUIObjectAt(card.gameObject(), "ImgResult", 24, 24, 912, 912);
    auto& img = imgRt.gameObject().AddComponent<eng::RawImage>();
    img.SetCornerRadius(40);
    img.SetRaycastTarget(false);
    screen.imgResult = &img;

    // The recap controls sit on the picture's lower edge: watch (or replay: one of the two shows
    // at a time), save the recap as a file, share it.
    screen.btnRecapVideoRA =
        &PillButton(card.gameObject(), "BtnRecapVideoRA", "play_arrow", "Watch recap", 91, 820, 330,
                    96, kBadge, Color::White(), 36);
    // Narrower than the watch pill but centred on the same point, 256, so swapping the two doesn't
    // shift the row.
    screen.btnReplayLiveRecap =
        &PillButton(card.gameObject(), "BtnReplayLiveRecap", "refresh", "Replay", 106, 820, 300, 96,
                    kBadge, Color::White(), 36);
    screen.btnSaveRecap = &PillButton(card.gameObject(), "BtnSaveRecap", "save", "Save recap", 437,
                                      820, 320, 96, kBadge, Color::White(), 36);
    {
        // In the save button's place while the file is made: the pill fills up as it goes.
        auto& progress = eng::AddUIObjectAt(card.gameObject(), "RecapProgress", 437, 820, 320, 96);
        Fill(progress, kBadge, eng::ImageShape::RoundedRect, 48, false);
        // The accent layer covers the whole pill and is revealed by its fill amount, starting at
        // 0. The text is added after it so that it stays readable on top.
        auto& fillRt = Stretch(progress.gameObject(), "Fill");
        auto& fill = Fill(fillRt, style::kAccent, eng::ImageShape::RoundedRect, 48, false);
        fill.SetFillMethod(eng::FillMethod::Horizontal);
        fill.SetFillAmount(0);
        auto& textRt = Stretch(progress.gameObject(), "Text");
        screen.txtRecapProgress = &Label(textRt, "Saving 0%", 36, Color::White(),
                                         eng::TextAlignment::MiddleCenter, eng::FontStyle::Bold);
        screen.imgRecapProgress = &fill;
        screen.recapProgress = &progress.gameObject();
        // Starts hidden, so the save button is the one seen at first.
        progress.gameObject().SetActive(false);
    }
    screen.btnShareRecap = &RoundButton(card.gameObject(), "BtnShareRecap", "share", 773, 820, 96,
                                        kBadge, Color::White());

    auto& promptCard = eng::AddUIObjectAt(g, "PromptCard", 60, 1190, 960, 220);
    Card(promptCard, 44);
    auto& caption = eng::AddUIObjectAt(promptCard.gameObject(), "Caption", 40, 24, 600, 50);
    Label(caption, "Prompt", 30, style::kMuted, eng::TextAlignment::MiddleLeft,
          eng::FontStyle::Bold);
    auto& promptRt = eng::AddUIObjectAt(promptCard.gameObject(), "TxtPrompt", 40, 78, 880, 126);
    screen.txtPrompt = &Label(promptRt, "", 36, style::kInk, eng::TextAlignment::TopLeft);
    screen.txtPrompt->SetOverflow(eng::TextOverflow::Ellipsis);

    // Three blocks of 200 with gaps of 120 and margins of 60 fill the width of 960; a fourth would
    // need new spacing.
    auto& actions = eng::AddUIObjectAt(g, "Actions", 60, 1440, 960, 200);
    screen.btnSaveToDevice =
        &CaptionedButton(actions.gameObject(), "BtnSaveToDevice", "save", "Save", 60, 0);
    screen.btnShare = &CaptionedButton(actions.gameObject(), "BtnShare", "share", "Share", 380, 0);
    screen.btnEdit = &CaptionedButton(actions.gameObject(), "BtnEdit", "edit", "Edit", 700, 0);

    screen.btnNext = &PillButton(g, "BtnNext", "home", "Back to home", 190, 1700, 700, 120,
                                 style::kAccent, kOnAccent, 44);

    root.gameObject().SetActive(false);
    return screen;
}

// Puts each component on a child object of its own under one holder and returns plain pointers to
// them, valid only while those objects live. Unlike the screens, the holder stays active. Build it
// once per scene: the Awake of a second LiveRecapController would take over Instance from the
// first.
PlayObjects BuildPlayObjects(eng::GameObject& parent) {
    PlayObjects out;
    auto& holder = parent.AddChild("PlayObjects");
    out.recap = &holder.AddChild("LiveRecapController").AddComponent<LiveRecapController>();
    out.lerp = &holder.AddChild("TextureLerpOperator").AddComponent<TextureLerpOperator>();
    return out;
}

}  // namespace Qor
