// How each widget draws itself through the renderer's primitives (DrawContext).
#include <algorithm>
#include <cmath>

#include "engine/ui/DrawContext.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace eng {

// Splits the matrix into the parts a quad can carry: the lengths of the transformed unit axes give
// the scales and the x axis gives the angle in degrees, so ex = (0, 2) means sx 2 and rotation 90.
ElementFrame ElementFrame::Make(const Affine2& m, const Rect& r) {
    ElementFrame f;
    f.toScreen = m;
    Vector2 ex = m.ApplyVector({1, 0}), ey = m.ApplyVector({0, 1});
    f.sx = ex.Length();
    f.sy = ey.Length();
    f.rotation = std::atan2(ex.y, ex.x) * 180.0f / math::Pi;
    // Place and Image::Draw test for exactly zero to take their axis-aligned paths, so rounding
    // noise in the matrix must not leave a tiny angle.
    if (std::fabs(f.rotation) < 0.01f) f.rotation = 0;
    // The cross product tells the handedness: axes (1, 0) and (0, -1), y up turned into y down,
    // give -1 and are unmirrored, while (1, 0) and (0, 1) give 1.
    f.mirrored = ex.x * ey.y - ex.y * ey.x > 0;
    f.center = m.Apply(r.center());
    f.w = r.width * f.sx;
    f.h = r.height * f.sy;
    return f;
}

// Takes a piece in scaled pixels from the box's unrotated top left corner and turns its centre
// about the box's centre, so the parts of a rotated element stay together.
DrawQuad ElementFrame::Place(float x, float y, float qw, float qh) const {
    DrawQuad q;
    float ox = x + qw / 2 - w / 2, oy = y + qh / 2 - h / 2;
    Vector2 c = center;
    if (rotation != 0) {
        float rad = rotation * math::Pi / 180.0f;
        float cs = std::cos(rad), sn = std::sin(rad);
        c = {center.x + ox * cs - oy * sn, center.y + ox * sn + oy * cs};
    } else {
        c = {center.x + ox, center.y + oy};
    }
    q.dest = {c.x - qw / 2, c.y - qh / 2, qw, qh};
    q.rotation = rotation;
    q.flipY = mirrored;
    if (rotation == 0) {
        // Whole pixels keep edges crisp and identical on every backend.
        float x0 = std::round(q.dest.x), y0 = std::round(q.dest.y);
        // Both edges are rounded, not the size, so neighbouring pieces meet without a gap: x 10.4
        // and width 5.3 become 10 to 16, and a piece starting at 15.7 starts at 16 too.
        float x1 = std::round(q.dest.x + qw), y1 = std::round(q.dest.y + qh);
        q.dest = {x0, y0, x1 - x0, y1 - y0};
    }
    return q;
}

void ParticleBurst::Draw(DrawContext& ctx) const {
    const ElementFrame& f = ctx.frame();
    const Color col = ctx.color();
    for (auto& p : particles_) {
        Vector2 c = f.toScreen.Apply(p.position);
        DrawQuad q;
        float w = settings_.pieceSize.x * f.sx, h = settings_.pieceSize.y * f.sy;
        q.dest = {c.x - w / 2, c.y - h / 2, w, h};
        q.rotation = f.rotation - p.rotation;
        float life = settings_.lifetime > 0 ? p.age / settings_.lifetime : 1;
        // Full strength until 70% of the life, then a linear fade: 0.85 gives 0.5. A lifetime of 0
        // counts as spent and draws transparent; the clamp below covers ages past the lifetime.
        float fade = life > 0.7f ? (1 - life) / 0.3f : 1;
        Color pc = p.color * col;
        pc.a *= math::Clamp01(fade);
        q.tint = pc;
        ctx.Draw(ctx.white(), q);
    }
}

void RawImage::Draw(DrawContext& ctx) const {
    const ElementFrame& f = ctx.frame();
    if (f.empty()) return;
    auto& tex = texture_;
    if (!tex || tex->IsDestroyed() || tex->width() <= 0 || tex->height() <= 0) return;
    DrawQuad q = f.Place(0, 0, f.w, f.h);
    q.tint = ctx.color();
    if (cornerRadius_ > 0) {
        int w = static_cast<int>(std::lround(f.w)), h = static_cast<int>(std::lround(f.h));
        ctx.Draw(ctx.RoundedPicture(tex, w, h, cornerRadius_ * std::min(f.sx, f.sy)), q);
        return;
    }
    Rect uv = uvRect_;
    q.source = {static_cast<int>(std::lround(uv.x * tex->width())),
                static_cast<int>(std::lround(uv.y * tex->height())),
                static_cast<int>(std::lround(uv.width * tex->width())),
                static_cast<int>(std::lround(uv.height * tex->height()))};
    ctx.Draw(tex, q);
}

void Image::Draw(DrawContext& ctx) const {
    const ElementFrame& f = ctx.frame();
    if (f.empty()) return;
    const Color col = ctx.color();
    // Without a fill method the amount is ignored, so a leftover 0 does not hide the picture.
    float fill = fillMethod_ == FillMethod::None ? 1 : fillAmount_;
    if (fill <= 0) return;
    std::shared_ptr<Texture> tex;
    bool solid = false;  // the white texture: a plain rectangle
    float x = 0, y = 0, w = f.w, h = f.h;
    if (sprite_ && !sprite_->IsDestroyed() && sprite_->width() > 0) {
        if (preserveAspect_) {
            float ar = static_cast<float>(sprite_->width()) / sprite_->height();
            // The picture shrinks along one axis and is centred: a square sprite in a 200 x 100
            // box gets nw 100 and x 50.
            if (w / h > ar) {
                float nw = h * ar;
                x = (w - nw) / 2, w = nw;
            } else {
                float nh = w / ar;
                y = (h - nh) / 2, h = nh;
            }
        }
        if (shape_ != ImageShape::Rectangle) {
            int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
            float rad = shape_ == ImageShape::Circle ? std::min(iw, ih) / 2.0f
                                                     : cornerRadius_ * std::min(f.sx, f.sy);
            tex = ctx.RoundedPicture(sprite_, iw, ih, rad);
        } else {
            tex = sprite_;
        }
    } else if (shape_ == ImageShape::Rectangle && fillMethod_ != FillMethod::Radial360) {
        tex = ctx.white();
        solid = true;
    } else if (shape_ == ImageShape::RoundedRect && fillMethod_ == FillMethod::None &&
               f.rotation == 0 && !f.mirrored) {
        // This primitive gets just a rectangle, with no angle or flip, which is why turned or
        // mirrored boxes take the shape texture below.
        ctx.FillRoundedRect(f.Place(x, y, w, h).dest, cornerRadius_ * std::min(f.sx, f.sy), col);
        return;
    } else {
        int iw = std::max(1, static_cast<int>(std::lround(w))),
            ih = std::max(1, static_cast<int>(std::lround(h)));
        float rad = shape_ == ImageShape::RoundedRect ? cornerRadius_ * std::min(f.sx, f.sy) : 0;
        // Steps of half a degree let close amounts ask for the same shape: 0.5003 becomes 360 /
        // 720 = 0.5.
        float radial = fillMethod_ == FillMethod::Radial360 ? std::round(fill * 720) / 720 : 1;
        tex = ctx.Shape(shape_, iw, ih, rad, radial);
    }
    if (!tex) return;
    DrawQuad q;
    int tw = tex->width(), th = tex->height();
    if (solid && f.rotation == 0 && !f.mirrored) {
        // Solid rectangles are fills, not stretched textures: much cheaper in software.
        if (fillMethod_ == FillMethod::Horizontal && fill < 1)
            q = f.Place(x, y, w * fill, h);
        else if (fillMethod_ == FillMethod::Vertical && fill < 1)
            q = f.Place(x, y + h * (1 - fill), w, h * fill);
        else
            q = f.Place(x, y, w, h);
        ctx.FillRect(q.dest, col);
        return;
    }
    if (fillMethod_ == FillMethod::Horizontal && fill < 1) {
        q = f.Place(x, y, w * fill, h);
        q.source = {0, 0, std::max(1, static_cast<int>(std::lround(tw * fill))), th};
        if (solid) q.source = {};
    } else if (fillMethod_ == FillMethod::Vertical && fill < 1) {
        // The fill rises from the bottom: with h 100 and fill 0.25 the quad starts 75 down and is
        // 25 high, and the source takes the texture's bottom quarter to match, so the picture is
        // uncovered and not squeezed.
        q = f.Place(x, y + h * (1 - fill), w, h * fill);
        int sh = std::max(1, static_cast<int>(std::lround(th * fill)));
        q.source = {0, th - sh, tw, sh};
        if (solid) q.source = {};
    } else {
        q = f.Place(x, y, w, h);
    }
    q.tint = col;
    ctx.Draw(tex, q);
}

void Text::Draw(DrawContext& ctx) const {
    const ElementFrame& f = ctx.frame();
    if (f.empty() || !ctx.hasFonts() || text_.empty()) return;
    // The layout works in screen pixels, so the font size takes the vertical scale and is rounded
    // before anything is measured.
    int px = static_cast<int>(std::lround(fontSize_ * f.sy));
    if (px < 1) return;
    // Wrap and Ellipsis both break lines at the box's width.
    int maxW = overflow_ != TextOverflow::Overflow ? static_cast<int>(std::floor(f.w + 0.01f)) : 0;
    TextLayoutParams p = LayoutParams(static_cast<float>(maxW));
    p.fontSize = static_cast<float>(px);
    TextPicture pic = ctx.Text(text_, p);
    if (!pic.texture) return;
    float tw = static_cast<float>(pic.texture->width()),
          th = static_cast<float>(pic.texture->height());
    float hx = 0;
    switch (HorizontalOf(alignment_)) {
        case HorizontalAlign::Center:
            hx = 0.5f;
            break;
        case HorizontalAlign::Right:
            hx = 1;
            break;
        default:
            break;
    }
    // Left and justified text keep hx at 0. A layout 120 wide, centred in a frame 200 wide, starts
    // at 40, and pic.left is added to that.
    float x = std::round((f.w - pic.boxWidth) * hx) + pic.left,
          y = std::round((f.h - th) * VerticalOf(alignment_));
    DrawQuad q = f.Place(x, y, tw, th);
    q.tint = ctx.color();
    ctx.Draw(pic.texture, q);
}

void Icon::Draw(DrawContext& ctx) const {
    const ElementFrame& f = ctx.frame();
    if (f.empty() || !ctx.hasFonts() || !codepoint_) return;
    int px = static_cast<int>(std::lround(size_ * f.sy));
    if (px < 1) return;
    auto glyph = ctx.IconGlyph(codepoint_, px);
    if (!glyph) return;
    float tw = static_cast<float>(glyph->width()), th = static_cast<float>(glyph->height());
    // A glyph larger than the box gets negative offsets and sticks out evenly on both sides.
    DrawQuad q = f.Place((f.w - tw) / 2, (f.h - th) / 2, tw, th);
    q.tint = ctx.color();
    ctx.Draw(glyph, q);
}

}  // namespace eng
