/*
 * Builds the object trees of the two home screens, and of the list rows they recycle, in code.
 * BuildScreenHome2 and BuildScreenHome each make a root, a header, the shared prompt and category
 * parts, one or two grids, the empty states and last the tab bar, and store pointers to these
 * parts in the screen's fields. The row, chip and heart builders are passed on as templates. Order
 * matters throughout: later siblings are drawn over earlier ones, and MountPromptSlot needs both
 * the slot from CommonParts and the list from Grid. Positions are in a layout 1080 wide, with y
 * growing downwards.
 */
#include "app/home/HomeLayout.h"

#include "app/home/PromptLayout.h"

#include <memory>
#include <string>

#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/home/ButtonTab.h"
#include "app/home/CategoryUI.h"
#include "app/home/Cell.h"
#include "app/home/Cell2.h"
#include "app/home/CollectionScollerControl.h"
#include "app/home/HomePictures.h"
#include "app/home/ScreenHome.h"
#include "app/home/ScreenHome2.h"
#include "app/play/EndScreenLook.h"
#include "app/state/Game.h"
#include "app/ui/UIStyle.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

namespace Qor {
namespace {

using namespace EndScreenLook;
namespace style = UIStyle;

const eng::Color kLike = eng::Color::FromBytes(0xEF, 0x4B, 0x6C);
const eng::Color kPlayed = eng::Color::FromBytes(0x2F, 0xA8, 0x6E);
const eng::Color kTitleGrey = eng::Color::FromBytes(0xEC, 0xEB, 0xF3);

// The header: the tab's title and a line under it, left; the brand badge, right.
constexpr float kContentTop = 206;
// The Home list starts below the header and this bar, at 206 + 128 = 334.
constexpr float kCategoryBar = 128;
// The bar ends at 1740 + 180 = 1920, the bottom of the layout.
constexpr float kTabBarTop = 1740;
constexpr float kTabBarHeight = 180;

// Raycasts are off by default so that decoration does not swallow taps meant for a button. A clear
// fill with raycast on serves as an invisible hit area.
eng::Image& Fill(eng::RectTransform& rt, const eng::Color& c,
                 eng::ImageShape shape = eng::ImageShape::Rectangle, float radius = 0,
                 bool raycast = false) {
    auto& img = rt.gameObject().AddComponent<eng::Image>();
    img.SetColor(c);
    img.SetShape(shape, radius);
    img.SetRaycastTarget(raycast);
    return img;
}

eng::Text& LeftLabel(eng::RectTransform& rt, const std::string& text, float size,
                     const eng::Color& color, bool bold) {
    auto& t = Label(rt, text, size, color, bold, false);
    t.SetAlignment(eng::TextAlignment::MiddleLeft);
    return t;
}

// A round soft button with an icon (the card's like and save).
eng::Button& SoftRound(eng::GameObject& parent, const std::string& name, float x, float y, float d,
                       eng::Icon** icon) {
    // The pivot is in the middle, so scaling the button grows it evenly instead of from a corner.
    auto& rt = eng::AddUIObjectAt(parent, name, x, y, d, d, {0.5f, 0.5f});
    Fill(rt, style::kAccentSoft, eng::ImageShape::Circle, 0, true);
    auto& button = rt.gameObject().AddComponent<eng::Button>();
    *icon = &IconIn(rt, "favorite_border", d * 0.52f, style::kInk);
    return button;
}

// Stores the title and subtitle in the screen, whose text can then change with the tab. The badge
// ends at 916 + 104 = 1020, which leaves the same margin of 60 on the right as the title has on
// the left.
void Header(eng::GameObject& o, ScreenHome& screen, const std::string& title) {
    auto& titleRt = eng::AddUIObjectAt(o, "TabTitle", 60, 40, 800, 104);
    screen.tabTitle = &LeftLabel(titleRt, title, 76, style::kInk, true);
    auto& subRt = eng::AddUIObjectAt(o, "TabSubtitle", 62, 140, 800, 52);
    screen.tabSubtitle = &LeftLabel(subRt, "", 36, style::kMuted, false);
    auto& badge = eng::AddUIObjectAt(o, "Brand", 916, 52, 104, 104);
    Fill(badge, style::kAccent, eng::ImageShape::RoundedRect, 34);
    IconIn(badge, "brush", 60, eng::Color::White());
}

// Rounded corners for a picture without a rounded copy of every picture: four corner pieces in
// the card's colour over its square corners. The pieces share four small textures made once.
HomeTexture CornerPiece(int corner) {
    // Weak, so the cache does not keep the textures alive by itself: once the last user has let
    // go, the next call draws the piece again.
    static std::weak_ptr<eng::Texture> made[4];
    if (auto t = made[corner].lock()) return t;
    constexpr int n = 64;
    auto t = eng::Texture::Create(n, n, eng::PixelFormat::RGBA8);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Corner 0 is the top-left one: the circle's centre at the piece's bottom-right.
            const int fx = (corner == 1 || corner == 2) ? n - 1 - x : x;
            // The other corners are mirror images of corner 0. The order is clockwise: 1 top
            // right, 2 bottom right, 3 bottom left. RoundCorners places the pieces by the same
            // numbering, so the two must change together.
            const int fy = (corner == 2 || corner == 3) ? n - 1 - y : y;
            float cover = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Sixteen sample points per pixel smooth the edge; each one outside the circle
                    // of radius n adds to the cover. Pixel (0, 0) lies wholly outside and gets
                    // alpha 1, pixel (63, 63) gets 0, and pixel (18, 18) on the edge has 13 points
                    // outside, so 13 / 16 = 0.8125.
                    const float px = fx + (sx + 0.5f) / 4, py = fy + (sy + 0.5f) / 4;
                    const float dx = n - px, dy = n - py;
                    cover += dx * dx + dy * dy > float(n) * n ? 1.0f : 0.0f;
                }
            // White with varying alpha, so the image's colour can tint the same texture for any
            // card.
            t->SetPixel(x, y, eng::Color(1, 1, 1, cover / 16));
        }
    // Called once after all pixels are written, not for each of them.
    t->MarkChanged();
    made[corner] = t;
    return t;
}

// Call this after the picture has been added, or the picture would cover the pieces, and with the
// colour that lies behind the frame, or the corners show.
void RoundCorners(eng::RectTransform& frame, float radius, const eng::Color& color) {
    // The size is read once, so the frame needs its final size by now. A frame 936 wide with
    // radius 34 puts the right-hand pieces at x = 902.
    const eng::Rect r = frame.rect();
    for (int corner = 0; corner < 4; ++corner) {
        const float x = (corner == 1 || corner == 2) ? r.width - radius : 0;
        const float y = (corner == 2 || corner == 3) ? r.height - radius : 0;
        auto& piece = eng::AddUIObjectAt(frame.gameObject(), "Corner", x, y, radius, radius);
        auto& img = piece.gameObject().AddComponent<eng::Image>();
        img.SetSprite(CornerPiece(corner));
        img.SetColor(color);
        img.SetRaycastTarget(false);
    }
}

// A chip as wide as its title: the layout group measures the title, and the fitter sets the chip
// to that width plus the padding. A title of 120 gives 44 + 120 + 44 = 208; the width of 200 is
// only a start. The radius of 44 is half the height, which makes the ends round.
eng::GameObject& CategoryChip(eng::GameObject& parent) {
    auto& rt = eng::AddUIObject(parent, "Category");
    rt.SetAnchors({0, 0.5f}, {0, 0.5f});
    rt.SetPivot({0, 0.5f});
    rt.SetSize({200, 88});
    eng::GameObject& o = rt.gameObject();
    auto& chip = o.AddComponent<CategoryUI>();
    Fill(rt, style::kCard, eng::ImageShape::RoundedRect, 44, true);
    o.AddComponent<eng::Button>();
    auto& row = o.AddComponent<eng::HorizontalLayoutGroup>();
    row.SetPadding({44, 44, 0, 0});
    row.SetChildAlignment(eng::ChildAlignment::MiddleCenter);
    // Width is controlled by the group, height is not: the title keeps its 88.
    row.SetControlChildSize(true, false);
    o.AddComponent<eng::ContentSizeFitter>().SetHorizontalFit(eng::FitMode::Preferred);

    auto& on = Stretch(o, "On");
    // The highlight must fill the chip behind the title. Without this the row would lay it out as
    // a second item beside the title and widen the chip.
    on.gameObject().AddComponent<eng::LayoutElement>().SetIgnoreLayout(true);
    Fill(on, style::kAccent, eng::ImageShape::RoundedRect, 44);
    auto& titleRt = eng::AddUIObject(o, "Title");
    titleRt.SetSize({100, 88});
    auto& text = Label(titleRt, "", 36, style::kInk, true);
    // The text may run past its box, so the title is not cut while the chip still has its starting
    // width.
    text.SetOverflow(eng::TextOverflow::Overflow);
    chip.objOn = &on.gameObject();
    chip.txtTitle = &text;
    chip.titleColorOn = eng::Color::White();
    chip.titleColorOff = style::kInk;
    return o;
}

eng::GameObject& Heart(eng::GameObject& parent) {
    // The heart picture of the configuration, decoded once per scene; a heart icon without it.
    static std::weak_ptr<eng::Texture> shared;
    // The texture is reused while at least one holder keeps it alive. If there is no configuration
    // or the file gives no picture, sprite stays null, the icon is used, and the next heart tries
    // again.
    HomeTexture sprite = shared.lock();
    if (!sprite)
        if (auto* config = Pool::Find<GameConfig>(); config && !config->animLike.empty()) {
            sprite = LoadPictureFile(config->AnimLikePath().string());
            shared = sprite;
        }
    auto& rt = eng::AddUIObject(parent, "Heart");
    rt.SetSize({240, 240});
    if (sprite) {
        auto& img = rt.gameObject().AddComponent<eng::Image>();
        img.SetSprite(sprite);
        // Fits the picture into the 240 square without distorting it.
        img.SetPreserveAspect(true);
        img.SetRaycastTarget(false);
    } else {
        auto& icon = rt.gameObject().AddComponent<eng::Icon>();
        icon.SetName("favorite");
        icon.SetSize(220);
        icon.SetColor(kLike);
    }
    return rt.gameObject();
}

ButtonTab& Tab(eng::GameObject& bar, const std::string& name, float x, float w,
               const std::string& iconOn, const std::string& iconOff, const std::string& label) {
    auto& rt = eng::AddUIObjectAt(bar, name, x, 0, w, kTabBarHeight);
    // Invisible, but it makes the tab's whole area respond to taps and not just the icon and name.
    Fill(rt, eng::Color::Clear(), eng::ImageShape::Rectangle, 0, true);
    rt.gameObject().AddComponent<eng::Button>();
    auto& tab = rt.gameObject().AddComponent<ButtonTab>();
    // Both icons share one centred place, (360 - 152) / 2 = 104 for a tab 360 wide, so switching
    // between them does not shift anything. Only the chosen one has a soft badge behind it.
    auto& on = eng::AddUIObjectAt(rt.gameObject(), "IconOn", (w - 152) / 2, 22, 152, 80);
    Fill(on, style::kAccentSoft, eng::ImageShape::RoundedRect, 40);
    IconIn(on, iconOn, 56, style::kAccent);
    auto& off = eng::AddUIObjectAt(rt.gameObject(), "IconOff", (w - 152) / 2, 22, 152, 80);
    IconIn(off, iconOff, 56, style::kMuted);
    auto& nameRt = eng::AddUIObjectAt(rt.gameObject(), "Name", 0, 110, w, 46);
    tab.tabName = &Label(nameRt, label, 32, style::kMuted, true);
    tab.iconOn = &on.gameObject();
    tab.iconOff = &off.gameObject();
    tab.colorOn = style::kAccent;
    tab.colorOff = style::kMuted;
    // Comes after the icons, name and colours are assigned, because it applies the unchosen look
    // to them.
    tab.SetChoose(false);
    return tab;
}

eng::GameObject& TabBar(eng::GameObject& o) {
    auto& bar = eng::AddUIObjectAt(o, "TabBar", 0, kTabBarTop, 1080, kTabBarHeight);
    // A soft edge above the bar: three bands fading out upwards.
    for (int i = 0; i < 3; ++i) {
        // The bands sit at y -6, -12 and -18, outside the bar's own rectangle, with 1, 0.7 and 0.4
        // of the shadow's alpha.
        auto& band = eng::AddUIObjectAt(bar.gameObject(), "Shadow", 0, -6.0f * (i + 1), 1080, 6);
        eng::Color c = style::kShadow;
        c.a *= 1.0f - 0.3f * static_cast<float>(i);
        Fill(band, c);
    }
    // Takes taps as well, so a touch between the tabs does not reach a card that has scrolled
    // under the bar.
    Fill(bar, style::kCard, eng::ImageShape::Rectangle, 0, true);
    return bar.gameObject();
}

// A friendly empty state: a soft badge with an icon, a title, a line and, when given, a button.
eng::GameObject& EmptyState(eng::GameObject& o, const std::string& name, const std::string& icon,
                            const std::string& title, const std::string& line,
                            const std::string& caption, eng::Button** button) {
    // Centred: 90 on either side of 900. Inside it the badge has 310 on both sides and the button
    // 190.
    auto& root = eng::AddUIObjectAt(o, name, 90, 520, 900, 900);
    auto& badge = eng::AddUIObjectAt(root.gameObject(), "Badge", 310, 0, 280, 280);
    Fill(badge, style::kAccentSoft, eng::ImageShape::Circle);
    IconIn(badge, icon, 150, style::kAccent);
    auto& titleRt = eng::AddUIObjectAt(root.gameObject(), "Title", 0, 330, 900, 90);
    Label(titleRt, title, 58, style::kInk, true);
    auto& lineRt = eng::AddUIObjectAt(root.gameObject(), "Line", 60, 430, 780, 130);
    auto& text = Label(lineRt, line, 40, style::kMuted);
    text.SetLineSpacing(1.1f);
    if (!caption.empty() && button)
        *button = &PillButton(root.gameObject(), "BtnBrowse", "explore", caption, 190, 610, 520,
                              128, false);
    // Hidden until the screen finds its list empty; otherwise it would lie over the cards.
    root.gameObject().SetActive(false);
    return root.gameObject();
}

// Accepts null, so an empty state without a button can be passed too.
void BrowseGoesHome(eng::Button* button, ScreenHome& screen) {
    if (!button) return;
    // The click handler may outlive the screen, so it holds a weak reference and does nothing once
    // the screen is gone.
    eng::WeakRef<ScreenHome> weak(&screen);
    button->onClick.AddListener([weak] {
        if (auto* s = weak.Get()) {
            // The tab is stored before SetChoose, which takes no argument and so cannot be told
            // the tab directly.
            Pool::Get<Qor::Game>()->currentTab = HomeTab::Home;
            s->SetChoose();
        }
    });
}

// The category bar: chips in a sideways-scrolling row.
void CategoryBar(eng::GameObject& o, ScreenHome& screen) {
    auto& bar = eng::AddUIObjectAt(o, "CategoryGroup", 0, kContentTop, 1080, kCategoryBar);
    auto& scroll =
        eng::ScrollView::Create(bar.gameObject(), "CategoryScroll", eng::ScrollAxis::Horizontal);
    eng::RectTransform* content = scroll.content();
    auto& row = content->gameObject().AddComponent<eng::HorizontalLayoutGroup>();
    row.SetSpacing(20);
    row.SetPadding({60, 60, 0, 0});
    row.SetChildAlignment(eng::ChildAlignment::MiddleLeft);
    // The row leaves the chips' sizes alone, since each chip's own fitter decides its width.
    row.SetControlChildSize(false, false);
    content->SetSize({1080, kCategoryBar});
    screen.categoryGroup = &bar.gameObject();
    screen.categoryScroll = &scroll;
    screen.categoryContent = content;
    screen.scrollTop = &content->gameObject();
    // Only the builder is stored here; no chip exists until the screen makes one for a category.
    screen.categoryTemplate = CategoryChip;
}

void CommonParts(eng::GameObject& o, ScreenHome& screen) {
    // The slot is made with height 0 and gets its real height in the last line of this method,
    // when the card inside it exists.
    auto& slot = eng::AddUIObjectAt(o, ScreenHome::PROMPT_SLOT, 0, kContentTop, 1080, 0);
    screen.promptSlot = &slot;
    // Inset like the cards below it, with their gap under it.
    auto& card = eng::AddUIObject(slot.gameObject(), "PromptCard");
    // Stretched, so the card follows the slot's height. Its width is 1080 - 48 - 48 = 984, the
    // same as the card in BuildCardRow.
    card.StretchToParent(48, 8, 48, 16);
    BuildEnterPromptHome(card);
    CategoryBar(o, screen);
    screen.heartTemplate = Heart;
    screen.contentTop = kContentTop;
    screen.categoryBarHeight = kCategoryBar;
    screen.SetPromptSlotHeight(kPromptHomeHeight);
}

// The prompt box goes at the top of the Home grid's content, so it scrolls with the cards; the
// list's top padding (ScreenHome::LayoutContent) keeps the first card below it.
void MountPromptSlot(ScreenHome& screen) {
    eng::RectTransform* slot = screen.promptSlot.Get();
    eng::ListView* list = screen.scroll.Get();
    eng::ScrollView* view = list ? list->scrollView() : nullptr;
    // With no slot or no list content the slot stays where CommonParts put it. Both screen
    // builders therefore call this only after they have set screen.scroll.
    if (!slot || !view || !view->content()) return;
    // The parent changes first because the anchors and position that follow are relative to it.
    // Anchored at the top left of the content, the slot moves with it.
    slot->gameObject().SetParent(&view->content()->gameObject());
    slot->SetAnchors({0, 1}, {0, 1});
    slot->SetPivot({0, 1});
    slot->SetAnchoredPosition({0, 0});
}

eng::ListView& Grid(eng::RectTransform& group, const std::string& name, eng::UITemplate row,
                    bool uxVersionOverride, CollectionScollerControl** control) {
    auto& list = eng::ListView::Create(group.gameObject(), name, std::move(row));
    // The list runs on beneath the tab bar; 180 + 40 = 220 of padding at the end lets the last row
    // scroll clear of it.
    list.SetPadding(0, kTabBarHeight + 40);
    // The control sits on the group beside the list and is returned through the pointer. Nothing
    // is loaded here, so the list starts without rows.
    auto& grid = group.gameObject().AddComponent<CollectionScollerControl>();
    grid.scroller = &list;
    grid.uxVersionOverride = uxVersionOverride;
    *control = &grid;
    return list;
}

}  // namespace

// Builds one large card and hands its parts to Cell2, which fills them for a record. The row is 16
// + 1530 + 32 = 1578 high. Inside the card come the picture at 24 to 960, the buttons at 984 to
// 1096, the description at 1124 to 1304 and the prompt at 1324 to 1506, which leaves 24 at the
// bottom. Changing one height means moving everything below it, and the row height with it.
eng::GameObject& BuildCardRow(eng::GameObject& parent) {
    auto& row = eng::AddUIObject(parent, "Cell");
    row.SetAnchors({0, 1}, {1, 1});
    row.SetPivot({0.5f, 1});
    row.SetSize({1080, 1578});
    eng::GameObject& r = row.gameObject();
    auto& cell = r.AddComponent<Cell2>();
    cell.colorLikeOn = kLike;
    cell.colorLikeOff = style::kInk;
    cell.colorSaveOn = style::kAccent;
    cell.colorSaveOff = style::kInk;

    auto& card = eng::AddUIObjectAt(r, "Card", 48, 16, 984, 1530);
    Card(card, style::kCardRadius);
    eng::GameObject& c = card.gameObject();

    auto& frame = eng::AddUIObjectAt(c, "PictureFrame", 24, 24, 936, 936);
    // Lowest in the frame, so a shown picture covers it.
    auto& skeleton = Stretch(frame.gameObject(), "Skeleton");
    Fill(skeleton, style::kAccentSoft, eng::ImageShape::RoundedRect, 34);
    auto& picture = Stretch(frame.gameObject(), "Picture");
    auto& image = picture.gameObject().AddComponent<eng::RawImage>();
    image.SetRaycastTarget(false);
    // Placed above the picture but below the message and the spinner, which are added later.
    RoundCorners(frame, 34, style::kCard);
    // Said once the picture is known to be missing; the skeleton alone while it loads.
    auto& noPicture = eng::AddUIObjectAt(frame.gameObject(), "NoPicture", 100, 300, 736, 400);
    auto& glyph = eng::AddUIObjectAt(noPicture.gameObject(), "Glyph", 0, 0, 736, 240);
    IconIn(glyph, "image", 200, style::kAccent).SetAlpha(0.35f);
    auto& line = eng::AddUIObjectAt(noPicture.gameObject(), "Text", 0, 260, 736, 80);
    Label(line, "No picture for this one yet", 38, style::kMuted, true);
    // Centred, 408 + 120 + 408 = 936, with the pivot in the middle so that it can turn on the
    // spot.
    auto& spinner =
        eng::AddUIObjectAt(frame.gameObject(), "Loading", 408, 408, 120, 120, {0.5f, 0.5f});
    Fill(spinner, style::kCard, eng::ImageShape::Circle);
    IconIn(spinner, "autorenew", 72, style::kAccent);
    // Added last in the frame so that it lies on top and a tap on any part of the picture reaches
    // it.
    auto& hit = Stretch(frame.gameObject(), "BtnImage");
    Fill(hit, eng::Color::Clear(), eng::ImageShape::Rectangle, 0, true);
    cell.btnImage = &hit.gameObject().AddComponent<eng::Button>();

    // As wide as its two buttons and their gap: 112 + 24 + 112 = 248. Grouped so that both can be
    // hidden with one call.
    auto& group = eng::AddUIObjectAt(c, "BtnGroup", 24, 984, 248, 112);
    eng::Icon* likeIcon = nullptr;
    eng::Icon* saveIcon = nullptr;
    cell.btnLike = &SoftRound(group.gameObject(), "BtnLike", 0, 0, 112, &likeIcon);
    cell.btnSave = &SoftRound(group.gameObject(), "BtnSave", 136, 0, 112, &saveIcon);
    cell.imgLike = likeIcon;
    cell.imgSave = saveIcon;
    auto& likeText = eng::AddUIObjectAt(c, "TxtLike", 296, 984, 300, 112);
    cell.txtLike = &LeftLabel(likeText, "", 34, style::kMuted, true);
    cell.btnTry = &PillButton(c, "BtnTry", "brush", "Try it", 616, 984, 344, 112, true);
    // Takes exactly the place of the Try button, so just one of the two should be active at a
    // time. View is switched off at the end of this method.
    cell.btnView = &PillButton(c, "BtnView", "visibility", "View", 616, 984, 344, 112, true);
    // Shares the left side of the button line with BtnGroup and TxtLike, hence hidden at first.
    // Its middle, 1004 + 36 = 1040, matches that of the buttons, 984 + 56.
    auto& mark = eng::AddUIObjectAt(c, "RecentMark", 24, 1004, 330, 72);
    Fill(mark, style::kAccentSoft, eng::ImageShape::RoundedRect, 36);
    auto& markIcon = eng::AddUIObjectAt(mark.gameObject(), "Icon", 20, 12, 48, 48);
    IconIn(markIcon, "check_circle", 40, style::kAccent);
    auto& markText = eng::AddUIObjectAt(mark.gameObject(), "Text", 80, 0, 240, 72);
    LeftLabel(markText, "Your drawing", 32, style::kAccent, true);
    cell.recentMark = &mark.gameObject();
    mark.gameObject().SetActive(false);

    auto& des = eng::AddUIObjectAt(c, "TxtDes", 28, 1124, 928, 180);
    cell.txtDes = &Label(des, "", 42, style::kInk, false, false);
    auto& prompt = eng::AddUIObjectAt(c, "PromptBox", 24, 1324, 936, 182);
    Fill(prompt, style::kAccentSoft, eng::ImageShape::RoundedRect, 32);
    auto& promptIcon = eng::AddUIObjectAt(prompt.gameObject(), "Icon", 28, 22, 48, 48);
    IconIn(promptIcon, "auto_awesome", 40, style::kAccent);
    auto& caption = eng::AddUIObjectAt(prompt.gameObject(), "Caption", 90, 22, 500, 48);
    LeftLabel(caption, "Prompt", 30, style::kAccent, true);
    auto& promptText = eng::AddUIObjectAt(prompt.gameObject(), "TxtPrompt", 32, 80, 872, 84);
    cell.txtPrompt = &Label(promptText, "", 32, style::kInk, false, false);

    cell.image = &image;
    cell.placeholder = &skeleton.gameObject();
    cell.noPicture = &noPicture.gameObject();
    cell.loading = &spinner.gameObject();
    cell.btnGroup = &group.gameObject();
    cell.promptBox = &prompt.gameObject();
    // A new row shows neither this message nor the View button. Rows are recycled, so these states
    // hold only until the cell is first filled.
    noPicture.gameObject().SetActive(false);
    cell.btnView->gameObject().SetActive(false);
    return r;
}

// Builds a row of two small tiles and ties them to its CellView, which is how the row's filler
// finds the two cells. Tiles are 14 + 420 + 16 = 450 with their margins, the height of the row.
eng::GameObject& BuildTileRow(eng::GameObject& parent) {
    auto& row = eng::AddUIObject(parent, "Cell");
    row.SetAnchors({0, 1}, {1, 1});
    row.SetPivot({0.5f, 1});
    row.SetSize({1080, 450});
    eng::GameObject& r = row.gameObject();
    auto& view = r.AddComponent<ContentScroller::CellView>();
    for (int side = 0; side < 2; ++side) {
        auto& tile = eng::AddUIObject(r, side == 0 ? "CellLeft" : "CellRight");
        const float ax = side == 0 ? 0.0f : 1.0f;
        // Each tile hangs on its own edge of the row, with its pivot on that edge too, so an x
        // offset of 0 puts it flush there whatever the row's width.
        tile.SetAnchors({ax, 1}, {ax, 1});
        tile.SetPivot({ax, 1});
        tile.SetSize({440, 420});
        tile.SetAnchoredPosition({0, -14});
        eng::GameObject& t = tile.gameObject();
        auto& cell = t.AddComponent<Cell>();
        Card(tile, 40);
        auto& frame = eng::AddUIObjectAt(t, "PictureFrame", 16, 16, 408, 300);
        Fill(Stretch(frame.gameObject(), "Skeleton"), style::kAccentSoft,
             eng::ImageShape::RoundedRect, 28);
        auto& pic = Stretch(frame.gameObject(), "Picture");
        auto& image = pic.gameObject().AddComponent<eng::RawImage>();
        image.SetRaycastTarget(false);
        RoundCorners(frame, 28, style::kCard);
        auto& spinner =
            eng::AddUIObjectAt(frame.gameObject(), "Loading", 164, 110, 80, 80, {0.5f, 0.5f});
        Fill(spinner, style::kCard, eng::ImageShape::Circle);
        IconIn(spinner, "autorenew", 50, style::kAccent);
        // The background image is kept in the cell along with two colours, so the cell can
        // recolour it without rebuilding the tile.
        auto& titleBg = eng::AddUIObjectAt(t, "Title", 16, 328, 408, 76);
        auto& bg = Fill(titleBg, kTitleGrey, eng::ImageShape::RoundedRect, 24);
        auto& titleText = eng::AddUIObjectAt(titleBg.gameObject(), "Text", 16, 0, 376, 76);
        auto& text = Label(titleText, "", 36, style::kInk, true);
        auto& tick = eng::AddUIObjectAt(t, "Tick", 364, 30, 48, 48);
        Fill(tick, kPlayed, eng::ImageShape::Circle);
        IconIn(tick, "check", 34, eng::Color::White());
        auto& fresh = eng::AddUIObjectAt(t, "New", 30, 30, 100, 48);
        Fill(fresh, style::kAccent, eng::ImageShape::RoundedRect, 24);
        Label(fresh, "New", 28, eng::Color::White(), true);
        // Covers the whole tile and is added last, so that picture, title and badges all lead to
        // one button.
        auto& hit = Stretch(t, "Hit");
        Fill(hit, eng::Color::Clear(), eng::ImageShape::Rectangle, 0, true);
        cell.btn = &hit.gameObject().AddComponent<eng::Button>();
        cell.image = &image;
        cell.textTitle = &text;
        cell.title = &bg;
        cell.titleGreen = eng::Color::FromBytes(0xDD, 0xF3, 0xE6);
        cell.titleGrey = kTitleGrey;
        cell.tick = &tick.gameObject();
        cell.newObj = &fresh.gameObject();
        cell.loading = &spinner.gameObject();
        (side == 0 ? view.cellLeft : view.cellRight) = &cell;
    }
    return r;
}

// The version with three tabs and large cards. The list is added before the empty states and the
// tab bar, so both are drawn over it.
ScreenHome2& BuildScreenHome2(eng::GameObject& parent) {
    auto& root = ScreenRoot(parent, "ScreenHome2");
    auto& screen = root.gameObject().AddComponent<ScreenHome2>();
    eng::GameObject& o = root.gameObject();
    Header(o, screen, "Home");
    CommonParts(o, screen);

    auto& group = eng::AddUIObject(o, "ScrollGroup");
    // Begins at 334, under the category bar, and reaches the bottom edge behind the tab bar.
    group.StretchToParent(0, 0, 0, kContentTop + kCategoryBar);
    screen.scrollGroup = &group;
    CollectionScollerControl* control = nullptr;
    screen.scroll = &Grid(group, "LevelList", BuildCardRow, false, &control);
    screen.controlCollection = control;
    MountPromptSlot(screen);

    eng::Button* browse = nullptr;
    screen.noHome =
        &EmptyState(o, "NoHome", "palette", "Nothing to draw here yet",
                    "This category has no pictures right now. Try another one above.", "", nullptr);
    screen.noRecent =
        &EmptyState(o, "NoRecent", "history", "Nothing here yet",
                    "Finish a drawing and it appears here.", "Browse pictures", &browse);
    // Must run before the next EmptyState call, which overwrites browse with its own button.
    BrowseGoesHome(browse, screen);
    screen.noSaved = &EmptyState(o, "NoSaved", "bookmark_border", "Nothing saved yet",
                                 "Bookmark a picture to keep it here.", "Browse pictures", &browse);
    BrowseGoesHome(browse, screen);

    eng::GameObject& bar = TabBar(o);
    screen.btnHome = &Tab(bar, "BtnHome", 0, 360, "home", "home", "Home");
    screen.btnRecent = &Tab(bar, "BtnRecent", 360, 360, "history", "history", "Recent");
    screen.btnSave = &Tab(bar, "BtnSaved", 720, 360, "bookmark", "bookmark_border", "Saved");
    // Built hidden, so nothing half-made is seen; whoever opens the screen switches it on.
    o.SetActive(false);
    return screen;
}

// The version with two tabs and small tiles. Home and Recent have a list and a control each.
ScreenHome& BuildScreenHome(eng::GameObject& parent) {
    auto& root = ScreenRoot(parent, "ScreenHome");
    auto& screen = root.gameObject().AddComponent<ScreenHome>();
    eng::GameObject& o = root.gameObject();
    Header(o, screen, "Free <b>Draw</b>");
    // The three titles lie on the same spot, so only one may be active at a time. This one is the
    // object that also holds tabTitle.
    screen.titleFreeDraw = &screen.tabTitle->gameObject();
    auto& home = eng::AddUIObjectAt(o, "TitleHome", 60, 40, 800, 104);
    LeftLabel(home, "Sketchbloom", 76, style::kInk, true);
    screen.titleHome = &home.gameObject();
    auto& recent = eng::AddUIObjectAt(o, "TitleRecent", 60, 40, 800, 104);
    LeftLabel(recent, "Your drawings", 76, style::kInk, true);
    screen.titleRecent = &recent.gameObject();
    CommonParts(o, screen);
    // The same object as promptSlot, not a copy; hiding it hides the prompt card.
    screen.customPromptObj = &screen.promptSlot->gameObject();
    auto& space = eng::AddUIObjectAt(o, "Space", 0, kContentTop, 1080, 0);
    screen.m_Space = &space.gameObject();

    auto& homeGroup = eng::AddUIObject(o, "ScrollHome");
    homeGroup.StretchToParent(0, 0, 0, kContentTop + kCategoryBar);
    screen.scrollGroup = &homeGroup;
    screen.m_ScrollHome = &homeGroup.gameObject();
    CollectionScollerControl* control = nullptr;
    screen.scroll = &Grid(homeGroup, "LevelList", BuildTileRow, false, &control);
    // Saved at once, because the Recent grid below reuses the variable for its own control.
    screen.controlCollection = control;
    // Affects only the Home list, which is the one in screen.scroll; the Recent list gets no
    // prompt box.
    MountPromptSlot(screen);

    auto& recentGroup = eng::AddUIObject(o, "ScrollRecent");
    // Starts right under the header at 206, as the Recent list leaves no room for the category
    // bar.
    recentGroup.StretchToParent(0, 0, 0, kContentTop);
    screen.m_ScrollRecent = &recentGroup.gameObject();
    screen.scrollRecent = &Grid(recentGroup, "RecentList", BuildTileRow, false, &control);
    screen.controlCollectionRecent = control;

    eng::Button* browse = nullptr;
    screen.noHome =
        &EmptyState(o, "NoHome", "palette", "Nothing to draw here yet",
                    "This category has no pictures right now. Try another one above.", "", nullptr);
    screen.noRecent =
        &EmptyState(o, "NoRecent", "history", "Nothing here yet",
                    "Finish a drawing and it appears here.", "Browse pictures", &browse);
    BrowseGoesHome(browse, screen);

    eng::GameObject& bar = TabBar(o);
    screen.m_Tab = &bar;
    // Two tabs of 540 fill the width of 1080, where the other screen has three of 360.
    screen.btnHome = &Tab(bar, "BtnHome", 0, 540, "home", "home", "Home");
    screen.btnRecent = &Tab(bar, "BtnRecent", 540, 540, "history", "history", "Recent");
    o.SetActive(false);
    return screen;
}

}  // namespace Qor
