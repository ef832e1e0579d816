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
#include "engine/ui/DrawContext.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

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
    context_.reset();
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
            DrawGraphic(*g, m, r, alpha);
    for (size_t i = 0; i < o.childCount(); ++i) DrawNode(*o.GetChild(i), m, r, alpha, ctx);

    if (masked) {
        ctx.clip = saved;
        device_.SetClip(saved ? &*saved : nullptr);
    }
}

// The renderer's primitives for one graphic at a time, drawn straight onto the device.
class UIRenderer::Context final : public DrawContext {
public:
    explicit Context(UIRenderer& r) : r_(r) {}
    void Begin(const ElementFrame& frame, const Color& color) {
        frame_ = frame;
        color_ = color;
        drew_ = false;
    }
    bool drew() const { return drew_; }

    void Draw(const std::shared_ptr<Texture>& texture, const DrawQuad& quad) override {
        if (!texture) return;
        r_.device_.Draw(*texture, quad);
        drew_ = true;
    }
    void FillRect(const Rect& rect, const Color& c) override {
        r_.device_.FillRect(rect, c);
        drew_ = true;
    }
    void FillRoundedRect(const Rect& rect, float radius, const Color& c) override {
        r_.DrawRoundedRect(rect, radius, c);
        drew_ = true;
    }
    const std::shared_ptr<Texture>& white() const override { return r_.white_; }
    std::shared_ptr<Texture> Shape(ImageShape shape, int w, int h, float radius,
                                   float radialFill) override {
        return r_.ShapeMask(shape, w, h, radius, radialFill);
    }
    std::shared_ptr<Texture> RoundedPicture(const std::shared_ptr<Texture>& source, int w, int h,
                                            float radius) override {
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
    UIRenderer& r_;
    bool drew_ = false;
};

void UIRenderer::DrawGraphic(Graphic& g, const Affine2& m, const Rect& r, float alpha) {
    Color col = g.color() * g.stateTint();
    col.a *= alpha;
    if (col.a <= 0.001f) return;
    if (!context_) context_ = std::make_unique<Context>(*this);
    context_->Begin(ElementFrame::Make(m, r), col);
    g.Draw(*context_);
    if (context_->drew()) ++stats_.graphicsDrawn;
}

std::shared_ptr<Texture> UIRenderer::ShapeMask(ImageShape shape, int w, int h, float radius,
                                               float radialFill) {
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
    std::string key = "r|" + std::to_string(reinterpret_cast<uintptr_t>(source.get())) + "|" +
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
                      "|" + Num(p.lineSpacing) + "|" + (p.richText ? "r" : "p") + "|";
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
        if (minX > maxX) minX = maxX = 0;
        int left = static_cast<int>(std::floor(minX));
        int tw = std::max(1, static_cast<int>(std::ceil(maxX)) - left + 2);
        int th = std::max(1, static_cast<int>(std::ceil(layout.height)));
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
            d[i * 4 + 3] = i < bmp.alpha.size() ? bmp.alpha[i] : 0;
        }
        tex->MarkChanged();
        e.texture = tex;
        ++stats_.iconRasterizations;
    }
    return e.texture;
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
