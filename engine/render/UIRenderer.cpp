/*
 * Draws a scene's canvases by repainting just the parts of the output that differ from the last
 * frame, which relies on the device keeping its pixels. Render walks the canvases into a flat list
 * of items in drawing order; a graphic that stayed the same hands over its recorded ops, any other
 * one records new ones through Context. Differences become damage rectangles, which are merged,
 * cleared and repainted with the items that touch them. Text, icons, masks and rounded pictures
 * are rasterised once into a string-keyed cache that graphics share and that is emptied by age.
 * WritePngFile stands apart and saves a texture to disk.
 */
#include "engine/render/UIRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "engine/graphics/PngWriter.h"
#include "engine/render/ShapeRasterizer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/DrawContext.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

namespace eng {

namespace {

// No first rectangle means no limit. Rectangles that don't meet give a size of 0, not a negative
// one, though the position may then lie outside both.
std::optional<IntRect> Intersect(const std::optional<IntRect>& a, const IntRect& b) {
    if (!a) return b;
    int x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    int x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
    return IntRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Three decimals make radii such as 4 and 4.0001 share one cache key, "4.000".
std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

}  // namespace

// A new key yields an entry without a texture, which callers take as the sign to rasterise. Asking
// for an entry also stamps it with the current frame, the age that Evict goes by.
UIRenderer::Entry& UIRenderer::Cached(const std::string& key) {
    Entry& e = cache_[key];
    e.lastUsed = frame_;
    return e;
}

void UIRenderer::Evict() {
    // The sweep runs on every 30th frame, so an entry can outlive its lifetime by up to 29 frames.
    // A graphic that replays its ops doesn't touch the cache, so its entry may go while the ops'
    // shared pointers keep the texture itself alive.
    if (frame_ % 30 != 0) return;
    std::erase_if(cache_,
                  [&](const auto& kv) { return frame_ - kv.second.lastUsed > cacheLifetime_; });
}

// One primitive of a graphic, kept from frame to frame while the graphic stays as it was.
struct UIRenderer::Op {
    std::shared_ptr<Texture> texture;  // null: a solid fill of quad.dest in quad.tint
    DrawQuad quad;
    IntRect bounds;  // output pixels it may touch
    // Bounds are left out because they follow from the quad. Textures compare by address, which is
    // sound here because the old ops still own theirs, so no new texture can take the same
    // address.
    bool operator==(const Op& o) const {
        return texture == o.texture && quad.dest == o.quad.dest &&
               quad.rotation == o.quad.rotation && quad.source == o.quad.source &&
               quad.tint == o.quad.tint && quad.flipX == o.quad.flipX && quad.flipY == o.quad.flipY;
    }
};

// A picture a graphic drew from, at the revision it had then.
struct UIRenderer::Dependency {
    std::shared_ptr<Texture> texture;
    uint64_t revision = 0;
};

// A graphic as last drawn: where, how, and what it drew.
struct UIRenderer::Item {
    // The address identifies the graphic from one frame to the next and is not dereferenced in
    // last frame's list, where the object may be gone. CollectGraphic sets it to null there once
    // matched.
    const Graphic* graphic = nullptr;
    uint64_t version = 0;
    ElementFrame frame;
    Color color;
    IntRect clip;
    std::vector<Op> ops;
    std::vector<Dependency> deps;
    IntRect bounds;              // the ops' bounds inside the clip
    int64_t previousIndex = -1;  // in last frame's list, when it was drawn then
};

// After Item: its lists are members, and clang wants it complete where they are made.
UIRenderer::UIRenderer(RenderDevice& device, FontBackend* fonts) : device_(device), fonts_(fonts) {
    // Stretched and tinted, this pixel makes solid fills. It is written once here, so
    // Context::Draw records no dependency on it.
    white_ = Texture::Create(1, 1, PixelFormat::RGBA8);
    white_->Fill(Color::White());
    white_->MarkChanged();
    // From here on, code that measures text through TextMetrics uses the same fonts that draw it.
    if (fonts_) TextMetrics::Install(fonts_);
}

UIRenderer::~UIRenderer() {
    context_.reset();
    // Something else may have installed its own metrics since; those must stay.
    if (fonts_ && &TextMetrics::Active() == fonts_) TextMetrics::Install(nullptr);
}

namespace {

IntRect Union(const IntRect& a, const IntRect& b) {
    // An empty rectangle is neutral and its position is ignored. Otherwise an item's bounds, which
    // start out empty at the origin, would stretch from there to its first op.
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

IntRect Meet(const IntRect& a, const IntRect& b) {
    // Every empty result becomes the same all-zero rectangle, so a leftover position can't leak
    // into later sums.
    IntRect r = *Intersect(a, b);
    return r.Empty() ? IntRect{} : r;
}

int64_t Area(const IntRect& r) {
    // The product is taken in 64 bits: 50000 x 50000 no longer fits in an int.
    return r.Empty() ? 0 : static_cast<int64_t>(r.w) * r.h;
}

// Whole pixels around a float rectangle, with a margin for the backend's rounding.
IntRect Cover(float x0, float y0, float x1, float y1, int margin) {
    // Floor and ceil widen outwards, also for negative positions, where a plain cast would round
    // towards zero. With a margin of 1, 10.2 to 19.5 becomes 9 to 21, a width of 12.
    int ix0 = static_cast<int>(std::floor(x0)) - margin,
        iy0 = static_cast<int>(std::floor(y0)) - margin;
    int ix1 = static_cast<int>(std::ceil(x1)) + margin,
        iy1 = static_cast<int>(std::ceil(y1)) + margin;
    return {ix0, iy0, ix1 - ix0, iy1 - iy0};
}

IntRect QuadBounds(const DrawQuad& q) {
    const Rect& d = q.dest;
    if (q.rotation == 0) return Cover(d.x, d.y, d.xMax(), d.yMax(), 1);
    float rad = q.rotation * math::Pi / 180.0f;
    float cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
    // Half the size of the upright box around the quad turned about its centre: 100x20 at 90
    // degrees gives hw = 10 and hh = 50. An estimate that is too small would leave stale pixels
    // behind, hence the wider margin below.
    float hw = (d.width * cs + d.height * sn) / 2, hh = (d.width * sn + d.height * cs) / 2;
    Vector2 c = d.center();
    return Cover(c.x - hw, c.y - hh, c.x + hw, c.y + hh, 2);
}

// The output pixels a change of `area` (texture pixels) shows in, for a copy of that texture.
IntRect MapChange(const UIRenderer::Op& op, const IntRect& area) {
    const DrawQuad& q = op.quad;
    // The mapping below holds for upright, unflipped quads; for others the whole op counts as
    // changed, which costs pixels but misses none.
    if (q.rotation != 0 || q.flipX || q.flipY) return op.bounds;
    IntRect src =
        q.source.Empty() ? IntRect{0, 0, op.texture->width(), op.texture->height()} : q.source;
    IntRect a = Meet(src, area);
    if (a.Empty() || src.Empty()) return {};
    // A 64 pixel wide texture drawn 128 wide at x = 10 has kx = 2, so a change at columns 8 to 12
    // shows at 26 to 34, and with the margin at 24 to 36.
    float kx = q.dest.width / src.w, ky = q.dest.height / src.h;
    // Filtering reads neighbours: two pixels of margin.
    IntRect r = Cover(q.dest.x + (a.x - src.x) * kx, q.dest.y + (a.y - src.y) * ky,
                      q.dest.x + (a.x + a.w - src.x) * kx, q.dest.y + (a.y + a.h - src.y) * ky, 2);
    return Meet(r, op.bounds);
}

}  // namespace

// The renderer's primitives for one graphic at a time, recorded as the graphic's ops.
class UIRenderer::Context final : public DrawContext {
public:
    explicit Context(UIRenderer& r) : r_(r) {}
    // Must run before each Graphic::Draw, since the methods below record through item_. That
    // pointer refers to a local of CollectGraphic and is stale once that call ends, until the next
    // Begin replaces it.
    void Begin(Item& item) {
        frame_ = item.frame;
        color_ = item.color;
        item_ = &item;
    }

    void Draw(const std::shared_ptr<Texture>& texture, const DrawQuad& quad) override {
        // Nothing is recorded for a missing picture or an empty quad, so graphics may pass either.
        if (!texture || quad.dest.width <= 0 || quad.dest.height <= 0) return;
        item_->ops.push_back({texture, quad, QuadBounds(quad)});
        if (texture != r_.white_) Depend(texture);
    }
    void FillRect(const Rect& rect, const Color& c) override {
        if (rect.width <= 0 || rect.height <= 0) return;
        DrawQuad q;
        q.dest = rect;
        q.tint = c;
        item_->ops.push_back({nullptr, q, Cover(rect.x, rect.y, rect.xMax(), rect.yMax(), 1)});
    }
    void FillRoundedRect(const Rect& rect, float radius, const Color& c) override {
        // Passing this context on makes the pieces of the rounded rectangle land in the same
        // item's ops.
        r_.DrawRoundedRect(*this, rect, radius, c);
    }
    const std::shared_ptr<Texture>& white() const override { return r_.white_; }
    std::shared_ptr<Texture> Shape(ImageShape shape, int w, int h, float radius,
                                   float radialFill) override {
        return r_.ShapeMask(shape, w, h, radius, radialFill);
    }
    std::shared_ptr<Texture> RoundedPicture(const std::shared_ptr<Texture>& source, int w, int h,
                                            float radius) override {
        // The op will hold the rounded copy, not the source, so the source has to be noted here or
        // its later changes would go unseen. A changed source gives a copy under a new key, so the
        // ops then differ and the graphic's whole bounds are damaged.
        if (source) Depend(source);
        return r_.RoundedPicture(source, w, h, radius);
    }
    bool hasFonts() const override { return r_.fonts_ != nullptr; }
    TextPicture Text(std::string_view text, const TextLayoutParams& params) override {
        return r_.TextPictureOf(text, params);
    }
    std::shared_ptr<Texture> IconGlyph(char32_t codepoint, int pixelSize) override {
        return r_.IconGlyph(codepoint, pixelSize);
    }

private:
    void Depend(const std::shared_ptr<Texture>& t) {
        // A picture used several times is listed once, with the revision seen first.
        for (auto& d : item_->deps)
            if (d.texture == t) return;
        item_->deps.push_back({t, t->revision()});
    }
    UIRenderer& r_;
    Item* item_ = nullptr;
};

void UIRenderer::Render(Scene& scene) {
    ++frame_;
    stats_.graphicsDrawn = 0;
    device_.BeginFrame();
    if (!context_) context_ = std::make_unique<Context>(*this);

    // 1. This frame's graphics in drawing order, each compared with how it was last drawn.
    std::swap(items_, previous_);
    items_.clear();
    previousIndex_.clear();
    // Maps each graphic to its last position, which serves both to find its old item and to detect
    // a changed order.
    for (size_t i = 0; i < previous_.size(); ++i) previousIndex_[previous_[i].graphic] = i;
    damage_.clear();
    auto canvases = scene.FindObjectsOfType<Canvas>();
    // The sort is stable so that canvases of equal order stay as the scene returned them; swapping
    // them would count as a reorder and cause repainting.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder() < b->sortOrder(); });
    for (auto* c : canvases) {
        if (!c->enabled()) continue;
        // A canvas inside another canvas's tree is drawn with that tree.
        if (c->gameObject().parent() && c->gameObject().parent()->GetComponentInParent<Canvas>())
            continue;
        // Layout has to be settled first, because collecting reads the rectangles it produces.
        c->RebuildLayout();
        CollectCanvas(*c);
    }
    // What was drawn last frame and is gone now.
    for (auto& old : previous_)
        if (old.graphic) AddDamage(old.bounds);
    // Runs while both lists exist. Matching moves the ops and dependencies out of an old item but
    // leaves the bounds that are needed here.
    DamageReordered();

    // 2. Everything on a new or resized output, a new clear colour, or a full redraw.
    const IntRect screen{0, 0, device_.width(), device_.height()};
    if (fullRedraw_ || screen != lastScreen_ || clear_ != lastClear_) {
        // The whole output replaces the rectangles gathered so far, since it contains them all.
        damage_.assign(1, screen);
        lastScreen_ = screen;
        lastClear_ = clear_;
    }
    MergeDamage(screen);

    // 3. Each damaged rectangle from the clear colour up, with the graphics that touch it.
    const Color clear{clear_.r, clear_.g, clear_.b, 1};
    stats_.damageRects = static_cast<int>(damage_.size());
    stats_.damagedPixels = 0;
    // After merging no two rectangles overlap, so no pixel is counted twice.
    for (const IntRect& d : damage_) stats_.damagedPixels += Area(d);
    // One flag per item, so a graphic that touches several rectangles counts once.
    std::vector<char> drawn(items_.size(), 0);
    for (const IntRect& d : damage_) {
        device_.NotePresentDamage(d);
        device_.SetClip(&d);
        // Last frame's pixels are still there, and the opaque fill wipes them; without it,
        // translucent graphics would blend over their own earlier image and grow denser.
        device_.FillRect(Rect{static_cast<float>(d.x), static_cast<float>(d.y),
                              static_cast<float>(d.w), static_cast<float>(d.h)},
                         clear);
        // Unchanged items are repainted too where they touch the rectangle, since it was just
        // cleared. Going through the whole list in order keeps what overlaps stacked correctly.
        for (size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            if (Meet(item.bounds, d).Empty()) continue;
            // Drawing must stay inside the rectangle as well as the item's own clip, or it would
            // blend a second time over pixels that were not cleared.
            IntRect clip = Meet(item.clip, d);
            device_.SetClip(&clip);
            for (auto& op : item.ops) {
                if (Meet(op.bounds, clip).Empty()) continue;
                if (op.texture)
                    device_.Draw(*op.texture, op.quad);
                else
                    device_.FillRect(op.quad.dest, op.quad.tint);
                drawn[i] = 1;
            }
        }
    }
    for (char c : drawn) stats_.graphicsDrawn += c;
    device_.SetClip(nullptr);
    // Releases the pictures that only last frame's ops still held.
    previous_.clear();
    Evict();
    stats_.cachedTextures = cache_.size();
}
void UIRenderer::CollectCanvas(Canvas& canvas) {
    Vector2 ref = canvas.referenceSize();
    // The matrix built from this fit flips y: with a scale of 2, no offset and a reference height
    // of 600, canvas y = 600 lands on output row 0 and y = 0 on row 1200.
    auto fit = CanvasScaler::Compute(ref, device_.width(), device_.height());
    // World (canvas units, y up) to output pixels (y down).
    Affine2 toScreen{fit.scale, 0, 0, -fit.scale, fit.offset.x, fit.offset.y + fit.scale * ref.y};
    // The root clip is the canvas's own area on the output, so graphics that reach past the
    // reference size are cut there.
    IntRect clip{static_cast<int>(std::round(fit.offset.x)),
                 static_cast<int>(std::round(fit.offset.y)),
                 static_cast<int>(std::round(ref.x * fit.scale)),
                 static_cast<int>(std::round(ref.y * fit.scale))};
    CollectNode(canvas.gameObject(), toScreen, Rect{0, 0, ref.x, ref.y}, 1, clip);
}

void UIRenderer::CollectNode(GameObject& o, const Affine2& parentToScreen, const Rect& parentRect,
                             float alpha, IntRect clip) {
    // Returning here skips the children as well, so an inactive object hides its whole subtree.
    if (!o.activeSelf() || o.IsDestroyRequested()) return;
    Affine2 m = parentToScreen;
    Rect r = parentRect;
    // An object without a RectTransform passes its parent's matrix and rectangle on unchanged.
    if (auto* rt = o.GetComponent<RectTransform>()) {
        m = parentToScreen * rt->LocalToParent(parentRect);
        r = rt->RectIn(parentRect);
    }
    // Group alphas multiply down the tree: 0.5 inside 0.5 gives 0.25. A group that ignores its
    // parents starts again from 1 and gives 0.5.
    if (auto* g = o.GetComponent<CanvasGroup>())
        alpha = (g->ignoreParentGroups() ? 1 : alpha) * g->alpha();
    if (alpha <= 0.001f) return;

    if (o.GetComponent<RectMask>() != nullptr) {
        // The clip is an upright rectangle, so a rotated mask cuts to the box around its four
        // corners.
        Vector2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.xMax(), r.y}), m.Apply({r.x, r.yMax()}),
                        m.Apply({r.xMax(), r.yMax()})};
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (auto& p : c)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
            y1 = std::max(y1, p.y);
        IntRect box{static_cast<int>(std::round(x0)), static_cast<int>(std::round(y0)), 0, 0};
        // Edges are rounded first and the size is taken from them, so masks that share an edge
        // meet on the same pixel. From 10.4 to 20.6 this gives 10 to 21, width 11, where rounding
        // the width alone would give 10.
        box.w = static_cast<int>(std::round(x1)) - box.x;
        box.h = static_cast<int>(std::round(y1)) - box.y;
        // The clip is passed by value, so the narrower one holds for this object and its
        // descendants but not for its siblings.
        clip = *Intersect(clip, box);
        if (clip.Empty()) return;
    }

    // An object's own graphics come before its children's, so children draw on top of them and
    // later siblings on top of earlier ones.
    for (auto& c : o.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get());
            g && g->enabled() && !c->IsDestroyRequested())
            CollectGraphic(*g, m, r, alpha, clip);
    for (size_t i = 0; i < o.childCount(); ++i) CollectNode(*o.GetChild(i), m, r, alpha, clip);
}

void UIRenderer::CollectGraphic(const Graphic& g, const Affine2& m, const Rect& r, float alpha,
                                const IntRect& clip) {
    Color col = g.color() * g.stateTint();
    col.a *= alpha;
    // An invisible graphic is not listed; if it was drawn last frame, its old item stays unmatched
    // and Render damages the place it leaves.
    if (col.a <= 0.001f) return;
    Item item;
    item.graphic = &g;
    item.version = g.drawVersion();
    item.frame = ElementFrame::Make(m, r);
    item.color = col;
    item.clip = clip;

    Item* old = nullptr;
    if (auto it = previousIndex_.find(&g); it != previousIndex_.end()) {
        old = &previous_[it->second];
        item.previousIndex = static_cast<int64_t>(it->second);
    }
    // Together with the pictures' revisions these four decide whether Draw is called again. A
    // graphic whose output changes in any other way would keep showing its old ops.
    const bool same = old && old->version == item.version && old->frame == item.frame &&
                      old->color == item.color && old->clip == item.clip;
    bool changedPicture = false;
    if (same)
        for (auto& d : old->deps) changedPicture |= d.texture->revision() != d.revision;

    if (same && !changedPicture) {
        // Replaying costs neither a Draw call nor damage; the item still has to be listed, in case
        // damage from elsewhere touches it.
        item.ops = std::move(old->ops);
        item.deps = std::move(old->deps);
        item.bounds = old->bounds;
    } else {
        context_->Begin(item);
        g.Draw(*context_);
        for (auto& op : item.ops) item.bounds = Union(item.bounds, Meet(op.bounds, clip));
        if (same && item.ops == old->ops) {
            // The same quads over pictures that changed: only what changed shows anew.
            for (auto& d : old->deps) {
                if (d.texture->revision() == d.revision) continue;
                // A small update to a large picture thus repaints just the matching part of each
                // quad that shows it.
                IntRect area = d.texture->ChangedSince(d.revision);
                for (auto& op : item.ops)
                    if (op.texture == d.texture) AddDamage(Meet(MapChange(op, area), clip));
            }
        } else {
            // Both places are needed: the old one to uncover what lay beneath, the new one to show
            // the graphic.
            if (old) AddDamage(old->bounds);
            AddDamage(item.bounds);
        }
    }
    if (old) old->graphic = nullptr;  // matched: not gone
    items_.push_back(std::move(item));
}

void UIRenderer::DamageReordered() {
    // The graphics that keep their order form the longest run of increasing last-frame
    // positions; any other one now draws above or below different neighbours, which shows only
    // where it is.
    std::vector<size_t> matched;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].previousIndex >= 0) matched.push_back(i);
    // tails[n] is the entry with the smallest old position that ends a run of n + 1, and before
    // links each entry to its predecessor in the run. For old positions 3, 0, 1, 2 the run is 0,
    // 1, 2, so just the graphic that moved from last to first is damaged.
    std::vector<size_t> tails, tailAt, before(matched.size(), SIZE_MAX);
    for (size_t k = 0; k < matched.size(); ++k) {
        const int64_t v = items_[matched[k]].previousIndex;
        size_t pos =
            static_cast<size_t>(std::lower_bound(tails.begin(), tails.end(), v,
                                                 [&](size_t t, int64_t x) {
                                                     return items_[matched[t]].previousIndex < x;
                                                 }) -
                                tails.begin());
        if (pos > 0) before[k] = tails[pos - 1];
        if (pos == tails.size())
            tails.push_back(k);
        else
            tails[pos] = k;
    }
    std::vector<char> kept(matched.size(), 0);
    // Follows the links back from the end of the longest run; SIZE_MAX marks its start, and also
    // the case where nothing matched.
    for (size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = before[k])
        kept[k] = 1;
    for (size_t k = 0; k < matched.size(); ++k)
        if (!kept[k]) {
            const Item& item = items_[matched[k]];
            AddDamage(item.bounds);
            AddDamage(previous_[static_cast<size_t>(item.previousIndex)].bounds);
        }
}

void UIRenderer::AddDamage(const IntRect& r) {
    if (!r.Empty()) damage_.push_back(r);
}

void UIRenderer::MergeDamage(const IntRect& screen) {
    // Cutting to the screen comes first, so that areas outside it don't sway the comparisons
    // below.
    for (auto& d : damage_) d = Meet(d, screen);
    std::erase_if(damage_, [](const IntRect& d) { return d.Empty(); });
    // Overlapping rectangles, or ones whose union costs little more, become one.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < damage_.size(); ++i)
            for (size_t j = i + 1; j < damage_.size();) {
                IntRect u = Union(damage_[i], damage_[j]);
                // Two 10x10 rectangles in a row with a gap of 2 have a union of 220, within 200 *
                // 5 / 4 = 250, and merge. With a gap of 6 the union is 260 and they stay apart.
                if (!Meet(damage_[i], damage_[j]).Empty() ||
                    Area(u) <= (Area(damage_[i]) + Area(damage_[j])) * 5 / 4) {
                    damage_[i] = u;
                    damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(j));
                    // The grown rectangle may now reach ones that were already passed over, so the
                    // search starts again. Each merge removes a rectangle, so this ends.
                    j = i + 1;
                    merged = true;
                } else {
                    ++j;
                }
            }
    }
    // Too many: join the pairs whose union adds the least area, until few enough.
    while (damage_.size() > kMaxDamageRects) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < damage_.size(); ++i)
            for (size_t j = i + 1; j < damage_.size(); ++j) {
                // The pixels that would be repainted for nothing if the two were joined.
                int64_t extra =
                    Area(Union(damage_[i], damage_[j])) - Area(damage_[i]) - Area(damage_[j]);
                if (extra < best) best = extra, bi = i, bj = j;
            }
        damage_[bi] = Union(damage_[bi], damage_[bj]);
        damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(bj));
        // The union may now overlap others: redrawing an area twice is wasted work.
        for (size_t j = 0; j < damage_.size();) {
            if (j != bi && !Meet(damage_[bi], damage_[j]).Empty()) {
                damage_[bi] = Union(damage_[bi], damage_[j]);
                damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(j));
                // Erasing an earlier element shifts the grown rectangle down by one, and bi must
                // follow it.
                if (j < bi) --bi;
                j = 0;
            } else {
                ++j;
            }
        }
    }
}

std::shared_ptr<Texture> UIRenderer::ShapeMask(ImageShape shape, int w, int h, float radius,
                                               float radialFill) {
    // Whatever alters the pixels must be part of the key. Colour is absent because masks are white
    // and tinted when drawn.
    std::string key = "s|" + std::to_string(static_cast<int>(shape)) + "|" + std::to_string(w) +
                      "x" + std::to_string(h) + "|" + Num(radius) + "|" + Num(radialFill);
    Entry& e = Cached(key);
    if (!e.texture) {
        e.texture = RasterizeShape(shape, w, h, radius, radialFill);
        ++stats_.shapeRasterizations;
    }
    return e.texture;
}

std::shared_ptr<Texture> UIRenderer::RoundedPicture(const std::shared_ptr<Texture>& source, int w,
                                                    int h, float radius) {
    if (!source) return nullptr;
    // With the revision in the key, a changed source gets a fresh copy and the outdated one simply
    // ages out of the cache.
    std::string key = "r|" + std::to_string(source->id()) + "|" +
                      std::to_string(source->revision()) + "|" + std::to_string(w) + "x" +
                      std::to_string(h) + "|" + Num(radius);
    Entry& e = Cached(key);
    if (!e.texture) e.texture = RoundedCopy(*source, w, h, radius);
    return e.texture;
}

TextPicture UIRenderer::TextPictureOf(std::string_view text, const TextLayoutParams& p) {
    if (!fonts_) return {};
    const int px = static_cast<int>(p.fontSize);
    const int maxW = static_cast<int>(p.maxWidth);
    std::string key = "t|" + std::to_string(px) + "|" + std::to_string(static_cast<int>(p.style)) +
                      "|" + std::to_string(static_cast<int>(p.align)) + "|" + std::to_string(maxW) +
                      "|" + Num(p.lineSpacing) + "|" + (p.richText ? "r" : "p") + "|" +
                      std::to_string(p.maxLines) + "|";  // the ellipsis's line limit
    // The text goes last, so a separator inside it can't be confused with the fields before it.
    key.append(text);
    Entry& e = Cached(key);
    if (!e.texture) {
        auto layout = LayoutText(text, p, *fonts_);
        // The picture covers only the ink's columns: blending empty pixels costs as much as
        // full ones.
        float minX = 1e30f, maxX = 0;
        for (auto& line : layout.lines)
            for (auto& piece : line.pieces)
                minX = std::min(minX, piece.x), maxX = std::max(maxX, piece.x + piece.width);
        // Without any pieces minX is still at its huge start value; zeroing both gives a small
        // blank picture.
        if (minX > maxX) minX = maxX = 0;
        int left = static_cast<int>(std::floor(minX));
        // Ink from 12.4 to 40.2 gives left = 12 and a width of 41 - 12 + 2 = 31, the 2 leaving
        // room for rounding.
        int tw = std::max(1, static_cast<int>(std::ceil(maxX)) - left + 2);
        int th = std::max(1, static_cast<int>(std::ceil(layout.height)));
        // The picture starts at the ink, not at the layout's left edge, so the offset and the full
        // layout width are kept in the entry and returned with the texture on later hits too.
        e.extra = static_cast<float>(left);
        e.extraH = std::max<float>(static_cast<float>(maxW), layout.width);
        auto tex = Texture::Create(tw, th, PixelFormat::RGBA8);
        uint8_t* d = tex->data();
        for (size_t i = 0; i < static_cast<size_t>(tw) * th; ++i)
            d[i * 4] = d[i * 4 + 1] = d[i * 4 + 2] = 255, d[i * 4 + 3] = 0;
        for (auto& line : layout.lines) {
            for (auto& piece : line.pieces) {
                CoverageBitmap bmp = fonts_->RenderText(piece.text, piece.style, px);
                int ox = static_cast<int>(std::lround(piece.x)) - left,
                    oy = static_cast<int>(std::lround(line.top));
                for (int yy = 0; yy < bmp.height; ++yy) {
                    int ty = oy + yy;
                    // Glyph rows and columns that reach past the picture are dropped instead of
                    // written outside its memory.
                    if (ty < 0 || ty >= th) continue;
                    for (int xx = 0; xx < bmp.width; ++xx) {
                        int tx = ox + xx;
                        if (tx < 0 || tx >= tw) continue;
                        uint8_t a = bmp.alpha[static_cast<size_t>(yy) * bmp.width + xx];
                        uint8_t& dst = d[(static_cast<size_t>(ty) * tw + tx) * 4 + 3];
                        // Where neighbouring pieces overlap the stronger coverage wins, so a later
                        // piece's empty pixels don't erase an earlier one.
                        dst = std::max(dst, a);
                    }
                }
            }
        }
        tex->MarkChanged();
        e.texture = tex;
        ++stats_.textRasterizations;
    }
    return {e.texture, e.extra, e.extraH};
}

std::shared_ptr<Texture> UIRenderer::IconGlyph(char32_t codepoint, int px) {
    if (!fonts_) return nullptr;
    std::string key =
        "i|" + std::to_string(static_cast<uint32_t>(codepoint)) + "|" + std::to_string(px);
    Entry& e = Cached(key);
    if (!e.texture) {
        CoverageBitmap bmp = fonts_->RenderIcon(codepoint, px);
        auto tex =
            Texture::Create(std::max(1, bmp.width), std::max(1, bmp.height), PixelFormat::RGBA8);
        uint8_t* d = tex->data();
        for (size_t i = 0; i < static_cast<size_t>(tex->width()) * tex->height(); ++i) {
            d[i * 4] = d[i * 4 + 1] = d[i * 4 + 2] = 255;
            // A bitmap with fewer values than pixels, such as an empty one in its 1x1 texture, is
            // filled up with transparency.
            d[i * 4 + 3] = i < bmp.alpha.size() ? bmp.alpha[i] : 0;
        }
        tex->MarkChanged();
        e.texture = tex;
        ++stats_.iconRasterizations;
    }
    return e.texture;
}

void UIRenderer::DrawRoundedRect(DrawContext& ctx, const Rect& d, float radius, const Color& col) {
    // Nine pieces: four corners cut from one cached disc, three solid bands between them.
    int r =
        static_cast<int>(std::lround(std::clamp(radius, 0.0f, std::min(d.width, d.height) / 2)));
    // The radius is a whole number of pixels because the corners are cut from the disc by integer
    // source rectangles.
    if (r <= 0) {
        ctx.FillRect(d, col);
        return;
    }
    // The radius alone is the key, so rounded rectangles of different sizes and colours share one
    // disc.
    std::string key = "c|" + std::to_string(r);
    Entry& e = Cached(key);
    if (!e.texture) {
        e.texture = RasterizeShape(ImageShape::RoundedRect, 2 * r, 2 * r, static_cast<float>(r));
        ++stats_.shapeRasterizations;
    }
    float fr = static_cast<float>(r);
    struct Corner {
        float x, y;
        int sx, sy;
    } corners[4] = {{d.x, d.y, 0, 0},
                    {d.xMax() - fr, d.y, r, 0},
                    {d.x, d.yMax() - fr, 0, r},
                    {d.xMax() - fr, d.yMax() - fr, r, r}};
    for (auto& c : corners) {
        DrawQuad q;
        q.dest = {c.x, c.y, fr, fr};
        q.source = {c.sx, c.sy, r, r};
        q.tint = col;
        ctx.Draw(e.texture, q);
    }
    // For 100x40 with r = 8 the bands are 84x8, 100x24 and 84x8. They and the corners don't
    // overlap there, so a translucent colour is blended once everywhere.
    ctx.FillRect({d.x + fr, d.y, d.width - 2 * fr, fr}, col);
    ctx.FillRect({d.x, d.y + fr, d.width, d.height - 2 * fr}, col);
    ctx.FillRect({d.x + fr, d.yMax() - fr, d.width - 2 * fr, fr}, col);
}

bool WritePngFile(const Texture& texture, const std::string& path, std::string* error) {
    std::vector<uint8_t> png = EncodePng(texture, PngOptions{.compressionLevel = 6});
    if (png.empty()) {
        if (error) *error = "nothing to encode (empty or destroyed picture)";
        return false;
    }
    // The data goes to a neighbouring file first, so a failed write leaves an existing picture at
    // the target path untouched.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            if (error) *error = "cannot open " + path + " for writing";
            return false;
        }
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        if (!out) {
            if (error) *error = "write to " + path + " failed";
            return false;
        }
    }
    // The block above has ended, so the stream is closed before its file is moved.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        if (error) *error = "cannot move the picture into " + path;
        return false;
    }
    return true;
}

}  // namespace eng
