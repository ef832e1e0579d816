#include "engine/render/UIRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "engine/graphics/PngWriter.h"
#include "engine/render/ShapeRasterizer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace eng {

struct UIRenderer::Ctx {
    std::optional<IntRect> clip;
};

namespace {

std::optional<IntRect> Intersect(const std::optional<IntRect>& a, const IntRect& b) {
    if (!a) return b;
    int x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    int x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
    return IntRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// An element's rectangle as the renderer places it: centre, size and rotation on the output.
struct Frame {
    Vector2 center;      // output pixels
    float w = 0, h = 0;  // output pixels
    float rotation = 0;  // degrees clockwise
    bool mirrored = false;
    float sx = 1, sy = 1;

    // A quad for a sub-rectangle given in the unrotated frame, relative to the top-left corner.
    DrawQuad Place(float x, float y, float qw, float qh) const {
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
            float x1 = std::round(q.dest.x + qw), y1 = std::round(q.dest.y + qh);
            q.dest = {x0, y0, x1 - x0, y1 - y0};
        }
        return q;
    }
};

Frame MakeFrame(const Affine2& m, const Rect& r) {
    Frame f;
    Vector2 ex = m.ApplyVector({1, 0}), ey = m.ApplyVector({0, 1});
    f.sx = ex.Length();
    f.sy = ey.Length();
    f.rotation = std::atan2(ex.y, ex.x) * 180.0f / math::Pi;
    if (std::fabs(f.rotation) < 0.01f) f.rotation = 0;
    f.mirrored = ex.x * ey.y - ex.y * ey.x > 0;
    f.center = m.Apply(r.center());
    f.w = r.width * f.sx;
    f.h = r.height * f.sy;
    return f;
}

std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

}  // namespace

UIRenderer::UIRenderer(RenderDevice& device, FontBackend* fonts) : device_(device), fonts_(fonts) {
    white_ = Texture::Create(1, 1, PixelFormat::RGBA8);
    white_->Fill(Color::White());
    white_->MarkChanged();
    if (fonts_) TextMetrics::Install(fonts_);
}

UIRenderer::~UIRenderer() {
    if (fonts_ && &TextMetrics::Active() == fonts_) TextMetrics::Install(nullptr);
}

UIRenderer::Entry& UIRenderer::Cached(const std::string& key) {
    Entry& e = cache_[key];
    e.lastUsed = frame_;
    return e;
}

void UIRenderer::Evict() {
    if (frame_ % 30 != 0) return;
    std::erase_if(cache_,
                  [&](const auto& kv) { return frame_ - kv.second.lastUsed > cacheLifetime_; });
}

void UIRenderer::Render(Scene& scene) {
    ++frame_;
    stats_.graphicsDrawn = 0;
    device_.Clear(clear_);
    auto canvases = scene.FindObjectsOfType<Canvas>();
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder() < b->sortOrder(); });
    for (auto* c : canvases) {
        if (!c->enabled()) continue;
        // A canvas inside another canvas's tree is drawn with that tree.
        if (c->gameObject().parent() && c->gameObject().parent()->GetComponentInParent<Canvas>())
            continue;
        c->RebuildLayout();
        DrawCanvas(*c);
    }
    device_.SetClip(nullptr);
    Evict();
    stats_.cachedTextures = cache_.size();
}

void UIRenderer::DrawCanvas(Canvas& canvas) {
    Vector2 ref = canvas.referenceSize();
    auto fit = CanvasScaler::Compute(ref, device_.width(), device_.height());
    // World (canvas units, y up) to output pixels (y down).
    Affine2 toScreen{fit.scale, 0, 0, -fit.scale, fit.offset.x, fit.offset.y + fit.scale * ref.y};
    Ctx ctx;
    ctx.clip = IntRect{static_cast<int>(std::round(fit.offset.x)),
                       static_cast<int>(std::round(fit.offset.y)),
                       static_cast<int>(std::round(ref.x * fit.scale)),
                       static_cast<int>(std::round(ref.y * fit.scale))};
    device_.SetClip(&*ctx.clip);
    DrawNode(canvas.gameObject(), toScreen, Rect{0, 0, ref.x, ref.y}, 1, ctx);
}

void UIRenderer::DrawNode(GameObject& o, const Affine2& parentToScreen, const Rect& parentRect,
                          float alpha, Ctx& ctx) {
    if (!o.activeSelf() || o.IsDestroyRequested()) return;
    Affine2 m = parentToScreen;
    Rect r = parentRect;
    if (auto* rt = o.GetComponent<RectTransform>()) {
        m = parentToScreen * rt->LocalToParent(parentRect);
        r = rt->RectIn(parentRect);
    }
    if (auto* g = o.GetComponent<CanvasGroup>())
        alpha = (g->ignoreParentGroups() ? 1 : alpha) * g->alpha();
    if (alpha <= 0.001f) return;

    std::optional<IntRect> saved = ctx.clip;
    bool masked = o.GetComponent<RectMask>() != nullptr;
    if (masked) {
        Vector2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.xMax(), r.y}), m.Apply({r.x, r.yMax()}),
                        m.Apply({r.xMax(), r.yMax()})};
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (auto& p : c)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
            y1 = std::max(y1, p.y);
        IntRect box{static_cast<int>(std::round(x0)), static_cast<int>(std::round(y0)), 0, 0};
        box.w = static_cast<int>(std::round(x1)) - box.x;
        box.h = static_cast<int>(std::round(y1)) - box.y;
        ctx.clip = Intersect(ctx.clip, box);
        if (ctx.clip->Empty()) {
            ctx.clip = saved;
            return;
        }
        device_.SetClip(&*ctx.clip);
    }

    for (auto& c : o.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get());
            g && g->enabled() && !c->IsDestroyRequested())
            DrawGraphic(*g, m, r, alpha, ctx);
    for (size_t i = 0; i < o.childCount(); ++i) DrawNode(*o.GetChild(i), m, r, alpha, ctx);

    if (masked) {
        ctx.clip = saved;
        device_.SetClip(saved ? &*saved : nullptr);
    }
}

void UIRenderer::DrawGraphic(Graphic& g, const Affine2& m, const Rect& r, float alpha, Ctx& ctx) {
    Color col = g.color() * g.stateTint();
    col.a *= alpha;
    if (col.a <= 0.001f) return;
    Frame f = MakeFrame(m, r);

    if (auto* pb = dynamic_cast<ParticleBurst*>(&g)) {
        auto& s = pb->settings();
        for (auto& p : pb->particles()) {
            Vector2 c = m.Apply(p.position);
            DrawQuad q;
            float w = s.pieceSize.x * f.sx, h = s.pieceSize.y * f.sy;
            q.dest = {c.x - w / 2, c.y - h / 2, w, h};
            q.rotation = f.rotation - p.rotation;
            float life = s.lifetime > 0 ? p.age / s.lifetime : 1;
            float fade = life > 0.7f ? (1 - life) / 0.3f : 1;
            Color pc = p.color * col;
            pc.a *= math::Clamp01(fade);
            q.tint = pc;
            device_.Draw(*white_, q);
        }
        ++stats_.graphicsDrawn;
        return;
    }
    if (f.w < 0.5f || f.h < 0.5f) return;

    if (auto* ri = dynamic_cast<RawImage*>(&g)) {
        auto& tex = ri->texture();
        if (!tex || tex->IsDestroyed() || tex->width() <= 0 || tex->height() <= 0) return;
        DrawQuad q = f.Place(0, 0, f.w, f.h);
        q.tint = col;
        if (ri->cornerRadius() > 0) {
            int w = static_cast<int>(std::lround(f.w)), h = static_cast<int>(std::lround(f.h));
            float rad = ri->cornerRadius() * std::min(f.sx, f.sy);
            std::string key = "r|" + std::to_string(reinterpret_cast<uintptr_t>(tex.get())) + "|" +
                              std::to_string(tex->revision()) + "|" + std::to_string(w) + "x" +
                              std::to_string(h) + "|" + Num(rad);
            Entry& e = Cached(key);
            if (!e.texture) e.texture = RoundedCopy(*tex, w, h, rad);
            device_.Draw(*e.texture, q);
        } else {
            Rect uv = ri->uvRect();
            q.source = {static_cast<int>(std::lround(uv.x * tex->width())),
                        static_cast<int>(std::lround(uv.y * tex->height())),
                        static_cast<int>(std::lround(uv.width * tex->width())),
                        static_cast<int>(std::lround(uv.height * tex->height()))};
            device_.Draw(*tex, q);
        }
        ++stats_.graphicsDrawn;
        return;
    }

    if (auto* img = dynamic_cast<Image*>(&g)) {
        float fill = img->fillMethod() == FillMethod::None ? 1 : img->fillAmount();
        if (fill <= 0) return;
        Texture* tex = nullptr;
        std::shared_ptr<Texture> hold;
        float x = 0, y = 0, w = f.w, h = f.h;
        if (auto& sprite = img->sprite(); sprite && !sprite->IsDestroyed() && sprite->width() > 0) {
            if (img->preserveAspect()) {
                float ar = static_cast<float>(sprite->width()) / sprite->height();
                if (w / h > ar) {
                    float nw = h * ar;
                    x = (w - nw) / 2, w = nw;
                } else {
                    float nh = w / ar;
                    y = (h - nh) / 2, h = nh;
                }
            }
            if (img->shape() != ImageShape::Rectangle) {
                int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
                float rad = img->shape() == ImageShape::Circle
                                ? std::min(iw, ih) / 2.0f
                                : img->cornerRadius() * std::min(f.sx, f.sy);
                std::string key = "r|" + std::to_string(reinterpret_cast<uintptr_t>(sprite.get())) +
                                  "|" + std::to_string(sprite->revision()) + "|" +
                                  std::to_string(iw) + "x" + std::to_string(ih) + "|" + Num(rad);
                Entry& e = Cached(key);
                if (!e.texture) e.texture = RoundedCopy(*sprite, iw, ih, rad);
                hold = e.texture;
            } else {
                hold = sprite;
            }
            tex = hold.get();
        } else if (img->shape() == ImageShape::Rectangle &&
                   img->fillMethod() != FillMethod::Radial360) {
            tex = white_.get();
        } else if (img->shape() == ImageShape::RoundedRect &&
                   img->fillMethod() == FillMethod::None && f.rotation == 0 && !f.mirrored) {
            DrawRoundedRect(f.Place(x, y, w, h).dest, img->cornerRadius() * std::min(f.sx, f.sy),
                            col);
            ++stats_.graphicsDrawn;
            return;
        } else {
            int iw = std::max(1, static_cast<int>(std::lround(w))),
                ih = std::max(1, static_cast<int>(std::lround(h)));
            float rad = img->shape() == ImageShape::RoundedRect
                            ? img->cornerRadius() * std::min(f.sx, f.sy)
                            : 0;
            float radial =
                img->fillMethod() == FillMethod::Radial360 ? std::round(fill * 720) / 720 : 1;
            std::string key = "s|" + std::to_string(static_cast<int>(img->shape())) + "|" +
                              std::to_string(iw) + "x" + std::to_string(ih) + "|" + Num(rad) + "|" +
                              Num(radial);
            Entry& e = Cached(key);
            if (!e.texture) {
                e.texture = RasterizeShape(img->shape(), iw, ih, rad, radial);
                ++stats_.shapeRasterizations;
            }
            hold = e.texture;
            tex = hold.get();
        }
        DrawQuad q;
        int tw = tex->width(), th = tex->height();
        bool plain = f.rotation == 0 && !f.mirrored;
        if (plain && tex == white_.get()) {
            // Solid rectangles are fills, not stretched textures: much cheaper in software.
            if (img->fillMethod() == FillMethod::Horizontal && fill < 1)
                q = f.Place(x, y, w * fill, h);
            else if (img->fillMethod() == FillMethod::Vertical && fill < 1)
                q = f.Place(x, y + h * (1 - fill), w, h * fill);
            else
                q = f.Place(x, y, w, h);
            device_.FillRect(q.dest, col);
            ++stats_.graphicsDrawn;
            return;
        }
        if (img->fillMethod() == FillMethod::Horizontal && fill < 1) {
            q = f.Place(x, y, w * fill, h);
            q.source = {0, 0, std::max(1, static_cast<int>(std::lround(tw * fill))), th};
            if (tex == white_.get()) q.source = {};
        } else if (img->fillMethod() == FillMethod::Vertical && fill < 1) {
            q = f.Place(x, y + h * (1 - fill), w, h * fill);
            int sh = std::max(1, static_cast<int>(std::lround(th * fill)));
            q.source = {0, th - sh, tw, sh};
            if (tex == white_.get()) q.source = {};
        } else {
            q = f.Place(x, y, w, h);
        }
        q.tint = col;
        device_.Draw(*tex, q);
        ++stats_.graphicsDrawn;
        return;
    }

    if (auto* t = dynamic_cast<Text*>(&g)) {
        if (!fonts_ || t->text().empty()) return;
        int px = static_cast<int>(std::lround(t->fontSize() * f.sy));
        if (px < 1) return;
        bool wrap = t->overflow() != TextOverflow::Overflow;
        int maxW = wrap ? static_cast<int>(std::floor(f.w + 0.01f)) : 0;
        std::string key = "t|" + std::to_string(px) + "|" +
                          std::to_string(static_cast<int>(t->fontStyle())) + "|" +
                          std::to_string(static_cast<int>(HorizontalOf(t->alignment()))) + "|" +
                          std::to_string(maxW) + "|" + Num(t->lineSpacing()) + "|" +
                          (t->richText() ? "r" : "p") + "|" + t->text();
        key.insert(0, std::to_string(t->MaxLines()));  // the ellipsis's line limit
        Entry& e = Cached(key);
        if (!e.texture) {
            TextLayoutParams p = t->LayoutParams(static_cast<float>(maxW));
            p.fontSize = static_cast<float>(px);
            auto layout = LayoutText(t->text(), p, *fonts_);
            // The picture covers only the ink's columns: blending empty pixels costs as much as
            // full ones.
            float minX = 1e30f, maxX = 0;
            for (auto& line : layout.lines)
                for (auto& piece : line.pieces)
                    minX = std::min(minX, piece.x), maxX = std::max(maxX, piece.x + piece.width);
            if (minX > maxX) minX = maxX = 0;
            int left = static_cast<int>(std::floor(minX));
            int tw = std::max(1, static_cast<int>(std::ceil(maxX)) - left + 2);
            int th = std::max(1, static_cast<int>(std::ceil(layout.height)));
            e.extra = static_cast<float>(left);
            e.extraH =
                wrap ? static_cast<float>(std::max<float>(maxW, layout.width)) : layout.width;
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
                        if (ty < 0 || ty >= th) continue;
                        for (int xx = 0; xx < bmp.width; ++xx) {
                            int tx = ox + xx;
                            if (tx < 0 || tx >= tw) continue;
                            uint8_t a = bmp.alpha[static_cast<size_t>(yy) * bmp.width + xx];
                            uint8_t& dst = d[(static_cast<size_t>(ty) * tw + tx) * 4 + 3];
                            dst = std::max(dst, a);
                        }
                    }
                }
            }
            tex->MarkChanged();
            e.texture = tex;
            ++stats_.textRasterizations;
        }
        float tw = static_cast<float>(e.texture->width()),
              th = static_cast<float>(e.texture->height());
        float boxW = e.extraH;  // the layout's box: the wrap width, or the widest line
        float hx = 0;
        switch (HorizontalOf(t->alignment())) {
            case HorizontalAlign::Center:
                hx = 0.5f;
                break;
            case HorizontalAlign::Right:
                hx = 1;
                break;
            default:
                break;
        }
        float x = std::round((f.w - boxW) * hx) + e.extra,
              y = std::round((f.h - th) * VerticalOf(t->alignment()));
        DrawQuad q = f.Place(x, y, tw, th);
        q.tint = col;
        device_.Draw(*e.texture, q);
        ++stats_.graphicsDrawn;
        return;
    }

    if (auto* icon = dynamic_cast<Icon*>(&g)) {
        if (!fonts_ || !icon->codepoint()) return;
        int px = static_cast<int>(std::lround(icon->size() * f.sy));
        if (px < 1) return;
        std::string key = "i|" + std::to_string(static_cast<uint32_t>(icon->codepoint())) + "|" +
                          std::to_string(px);
        Entry& e = Cached(key);
        if (!e.texture) {
            CoverageBitmap bmp = fonts_->RenderIcon(icon->codepoint(), px);
            auto tex = Texture::Create(std::max(1, bmp.width), std::max(1, bmp.height),
                                       PixelFormat::RGBA8);
            uint8_t* d = tex->data();
            for (size_t i = 0; i < static_cast<size_t>(tex->width()) * tex->height(); ++i) {
                d[i * 4] = d[i * 4 + 1] = d[i * 4 + 2] = 255;
                d[i * 4 + 3] = i < bmp.alpha.size() ? bmp.alpha[i] : 0;
            }
            tex->MarkChanged();
            e.texture = tex;
            ++stats_.iconRasterizations;
        }
        float tw = static_cast<float>(e.texture->width()),
              th = static_cast<float>(e.texture->height());
        DrawQuad q = f.Place((f.w - tw) / 2, (f.h - th) / 2, tw, th);
        q.tint = col;
        device_.Draw(*e.texture, q);
        ++stats_.graphicsDrawn;
    }
}

void UIRenderer::DrawRoundedRect(const Rect& d, float radius, const Color& col) {
    // Nine pieces: four corners cut from one cached disc, three solid bands between them.
    int r =
        static_cast<int>(std::lround(std::clamp(radius, 0.0f, std::min(d.width, d.height) / 2)));
    if (r <= 0) {
        device_.FillRect(d, col);
        return;
    }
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
        device_.Draw(*e.texture, q);
    }
    device_.FillRect({d.x + fr, d.y, d.width - 2 * fr, fr}, col);
    device_.FillRect({d.x, d.y + fr, d.width, d.height - 2 * fr}, col);
    device_.FillRect({d.x + fr, d.yMax() - fr, d.width - 2 * fr, fr}, col);
}

bool WritePngFile(const Texture& texture, const std::string& path, std::string* error) {
    std::vector<uint8_t> png = EncodePng(texture, PngOptions{.compressionLevel = 6});
    if (png.empty()) {
        if (error) *error = "nothing to encode (empty or destroyed picture)";
        return false;
    }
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
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        if (error) *error = "cannot move the picture into " + path;
        return false;
    }
    return true;
}

}  // namespace eng
