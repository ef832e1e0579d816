/*
 * Draws textures and filled rectangles through an SDL renderer, either onto a memory surface or
 * into a target texture that Present copies to the window. The target keeps its pixels between
 * frames, so a frame may redraw just a part. BeginFrame comes first, as it matches the target to
 * the window's size and resets the draw count and damage list that Present relies on. Draw sends a
 * stretched picture through Stretched, which resamples it on the CPU, and DrawCopy then uploads
 * the changed area and copies it. The SDL side of a Texture hangs on the Texture itself as its GPU
 * handle.
 */
#include "engine/platform/sdl/SdlRenderDevice.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/Log.h"

namespace eng {

namespace {

// Starts at 1 so that a GpuTexture's default device of 0 matches no device.
std::atomic<uint64_t> gNextId{1};

// A picture stretched to the size it is shown at, kept up to date by the changed area.
struct ScaledCopy {
    // A Texture in its own right, so it is uploaded by changed area like any other.
    std::shared_ptr<Texture> picture;
    IntRect source;
    // The original texture's revision that picture was last brought up to, not picture's own.
    uint64_t revision = 0;
};

// What a Texture's GPU handle points to. It serves one device, and the id lets Handle recognise a
// handle made by another.
struct GpuTexture {
    SDL_Texture* texture = nullptr;
    uint64_t device = 0;
    int width = 0, height = 0;
    std::vector<ScaledCopy> scaled;  // the last sizes it was stretched to
};

// Bilinear resampling of `s` (source pixels) onto the whole of `dst`, computed for `region` of
// dst only. Each output pixel depends on its position alone, so any region of it, and any clip
// of the copy, gives the pixels a whole resampling gives.
void Resample(const Texture& src, const IntRect& s, Texture& dst, const IntRect& region) {
    // Both textures must have the same pixel format, since this one size steps through source and
    // output alike.
    const int bpp = BytesPerPixel(src.format());
    const int dw = dst.width(), dh = dst.height();
    struct Tap {
        int i0, i1, f;  // the two source indices and the second one's weight in 1/256
    };
    // Works out one axis at a time, so the pixel loops need no division. Stretching 4 pixels to 8,
    // output 1 gives 3 * 4 * 65536 / 16 - 32768 = 16384, a quarter of a pixel: indices 0 and 1
    // with f = 64, so three quarters of the first and one of the second.
    auto taps = [](int from, int srcSize, int dstSize, int start, int n) {
        std::vector<Tap> out(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            // Centre of output pixel (start + k) in source pixels, minus half a pixel; 16.16.
            int64_t fp =
                ((2 * int64_t{start + k} + 1) * srcSize * 65536) / (2 * int64_t{dstSize}) - 32768;
            // Output pixels whose centre lies before the first source centre take the first pixel
            // alone.
            if (fp < 0) fp = 0;
            int i = static_cast<int>(fp >> 16), f = static_cast<int>((fp >> 8) & 255);
            // At the far edge there is no next pixel inside the source rectangle. Keeping both
            // indices within it stops neighbouring pixels of a larger picture from leaking in.
            if (i >= srcSize - 1) i = srcSize - 1, f = 0;
            out[static_cast<size_t>(k)] = {from + i, from + std::min(i + 1, srcSize - 1), f};
        }
        return out;
    };
    const auto xs = taps(s.x, s.w, dw, region.x, region.w);
    const auto ys = taps(s.y, s.h, dh, region.y, region.h);
    const uint8_t* sp = src.data();
    const size_t ss = src.stride();
    uint8_t* dp = dst.data();
    const size_t ds = dst.stride();
    for (int r = 0; r < region.h; ++r) {
        const Tap& ty = ys[static_cast<size_t>(r)];
        const uint8_t* row0 = sp + static_cast<size_t>(ty.i0) * ss;
        const uint8_t* row1 = sp + static_cast<size_t>(ty.i1) * ss;
        uint8_t* out =
            dp + static_cast<size_t>(region.y + r) * ds + static_cast<size_t>(region.x) * bpp;
        // The weights of each axis add up to 256, so a result is at most 255 * 65536 before
        // rounding, which fits an int.
        const int wy = ty.f, wy0 = 256 - wy;
        int c = 0;
#if defined(__SSE2__)
        // RGBA: the four channels of a pixel at once, with the same integer arithmetic.
        if (bpp == 4) {
            const __m128i zero = _mm_setzero_si128();
            // One 32-bit lane holds both weights, the upper row's in the low half and the lower
            // row's in the high half, as _mm_madd_epi16 expects.
            const __m128i wys = _mm_set1_epi32(wy0 | (wy << 16));
            const __m128i low8 = _mm_set1_epi32(255), half = _mm_set1_epi32(32768);
            auto pixel = [](const uint8_t* q) {
                // The copy through memcpy reads four bytes at an address that need not be aligned.
                uint32_t v;
                std::memcpy(&v, q, 4);
                return _mm_cvtsi32_si128(static_cast<int>(v));
            };
            for (; c < region.w; ++c, out += 4) {
                const Tap& tx = xs[static_cast<size_t>(c)];
                const __m128i wxs = _mm_set1_epi32((256 - tx.f) | (tx.f << 16));
                // Each channel's pair (left, right) as 16-bit lanes, weighted and summed.
                auto across = [&](const uint8_t* row) {
                    const __m128i pair = _mm_unpacklo_epi8(pixel(row + size_t(tx.i0) * 4),
                                                           pixel(row + size_t(tx.i1) * 4));
                    return _mm_madd_epi16(_mm_unpacklo_epi8(pair, zero), wxs);
                };
                // These sums reach 255 * 256 = 65280, too much for the signed 16-bit inputs of
                // _mm_madd_epi16, which is why the next step splits them into bytes.
                const __m128i top = across(row0), bottom = across(row1);
                // top * wy0 + bottom * wy in 16-bit halves: 256 * (high bytes) + (low bytes).
                const __m128i high =
                    _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(top, 8),
                                                _mm_slli_epi32(_mm_srli_epi32(bottom, 8), 16)),
                                   wys);
                const __m128i low =
                    _mm_madd_epi16(_mm_or_si128(_mm_and_si128(top, low8),
                                                _mm_slli_epi32(_mm_and_si128(bottom, low8), 16)),
                                   wys);
                const __m128i sum = _mm_srli_epi32(
                    _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(high, 8), low), half), 16);
                // The sums are at most 255 by now, so the saturating packs only narrow them and
                // change no value.
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
                const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
                std::memcpy(out, &v, 4);
            }
        }
#endif
        // Takes what the block above did not: three-byte pixels, and four-byte ones in a build
        // without SSE2. The two must stay equal bit for bit, or a picture would differ between
        // builds.
        for (; c < region.w; ++c) {
            const Tap& tx = xs[static_cast<size_t>(c)];
            const uint8_t* a = row0 + static_cast<size_t>(tx.i0) * bpp;
            const uint8_t* b = row0 + static_cast<size_t>(tx.i1) * bpp;
            const uint8_t* e = row1 + static_cast<size_t>(tx.i0) * bpp;
            const uint8_t* g = row1 + static_cast<size_t>(tx.i1) * bpp;
            const int wx = tx.f, wx0 = 256 - wx;
            for (int ch = 0; ch < bpp; ++ch) {
                const int top = a[ch] * wx0 + b[ch] * wx, bottom = e[ch] * wx0 + g[ch] * wx;
                // Adding 32768 rounds to nearest. With values of 100 above and 200 below and wy =
                // 64, it is (25600 * 192 + 51200 * 64 + 32768) >> 16 = 125.
                out[ch] = static_cast<uint8_t>((top * wy0 + bottom * wy + 32768) >> 16);
            }
            out += bpp;
        }
    }
}

}  // namespace

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::CreateHeadless(int width, int height,
                                                                 std::string* error) {
    std::unique_ptr<SdlRenderDevice> d(new SdlRenderDevice());
    d->id_ = gNextId++;
    d->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!d->surface_) {
        if (error) *error = std::string("cannot create the headless surface: ") + SDL_GetError();
        return nullptr;
    }
    // This renderer draws straight into surface_, so the surface has to outlive it.
    d->renderer_ = SDL_CreateSoftwareRenderer(d->surface_);
    if (!d->renderer_) {
        if (error) *error = std::string("cannot create the software renderer: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(d->renderer_, SDL_BLENDMODE_BLEND);
    return d;
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::CreateForWindow(SDL_Window* window, bool software,
                                                                  std::string* error) {
    std::unique_ptr<SdlRenderDevice> d(new SdlRenderDevice());
    d->id_ = gNextId++;
    Uint32 flags =
        software ? SDL_RENDERER_SOFTWARE : (SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    d->renderer_ = SDL_CreateRenderer(window, -1, flags);
    // Without a usable GPU renderer the window still opens, with SDL's software one.
    if (!d->renderer_ && !software)
        d->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!d->renderer_) {
        if (error)
            *error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(d->renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    // Asks the renderer itself, because the fallback can make it a software one when none was
    // requested. Present chooses its partial path by this.
    d->softwareWindow_ =
        SDL_GetRendererInfo(d->renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    d->targetFormat_ = SDL_PIXELFORMAT_RGBA32;
    // Takes the window's format only if it has 24 bits of colour in 4 bytes, that is, with no
    // alpha; otherwise RGBA32 stays.
    if (Uint32 f = SDL_GetWindowPixelFormat(window);
        f != SDL_PIXELFORMAT_UNKNOWN && SDL_BITSPERPIXEL(f) == 24 && SDL_BYTESPERPIXEL(f) == 4)
        d->targetFormat_ = f;
    if (!d->EnsureTarget()) {
        if (error) *error = std::string("cannot create the window's frame: ") + SDL_GetError();
        return nullptr;
    }
    return d;
}

// The order matters: the token expires before the renderer takes its textures with it, and the
// surface goes last because the headless renderer draws into it.
SdlRenderDevice::~SdlRenderDevice() {
    alive_.reset();  // textures still holding our handles only free their bookkeeping now
    if (target_) SDL_DestroyTexture(target_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

// For a window this is the size EnsureTarget last saw, so it stays fixed through a frame even if
// the window is resized meanwhile.
int SdlRenderDevice::width() const {
    if (surface_) return surface_->w;
    return targetW_;
}

int SdlRenderDevice::height() const {
    if (surface_) return surface_->h;
    return targetH_;
}

bool SdlRenderDevice::EnsureTarget() {
    if (surface_) return true;
    int w = 0, h = 0;
    // With a target bound SDL would report the target's size, so it is unbound before asking for
    // the window's.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (target_ && w == targetW_ && h == targetH_) {
        SDL_SetRenderTarget(renderer_, target_);
        return true;
    }
    if (target_) SDL_DestroyTexture(target_);
    // The window's own format: presenting is then a plain copy, no conversion.
    target_ = SDL_CreateTexture(renderer_, targetFormat_, SDL_TEXTUREACCESS_TARGET, std::max(1, w),
                                std::max(1, h));
    // target_ is null after a failure, so the next BeginFrame tries again.
    if (!target_) return false;
    targetW_ = w, targetH_ = h;
    // The new target has none of the last frame's pixels, so the next Present must copy the whole
    // of it.
    repaint_ = true;
    // The copy to the window then replaces pixels and ignores the target's alpha.
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer_, target_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
}

// The size may change in this call, so anything laid out by width() and height() has to read them
// afterwards.
void SdlRenderDevice::BeginFrame() {
    drawCalls_ = 0;
    presentDamage_.clear();
    if (!surface_ && !EnsureTarget())
        Log::Error(std::string("cannot create the window's frame: ") + SDL_GetError());
}

void SdlRenderDevice::Clear(const Color& c) {
    drawCalls_ = 0;
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The alpha is fixed at 255, so the frame starts opaque whatever c's own alpha is.
    SDL_SetRenderDrawColor(renderer_, c.R8(), c.G8(), c.B8(), 255);
    SDL_RenderClear(renderer_);
}

// Returns the texture's handle for this device, making an empty one if it has none or one from
// another device. The SDL texture itself is made later, by Upload.
void* SdlRenderDevice::Handle(Texture& tex) {
    auto* gpu = static_cast<GpuTexture*>(tex.gpuHandle());
    if (gpu && gpu->device == id_) return gpu;
    gpu = new GpuTexture{nullptr, id_, 0, 0, {}};
    // A texture can outlive the device. Destroying the renderer already frees its SDL textures, so
    // the deleter destroys one only while the device's token is alive.
    std::weak_ptr<char> alive = alive_;
    tex.SetGpuHandle(gpu, [alive](void* h) {
        auto* g = static_cast<GpuTexture*>(h);
        if (g->texture && !alive.expired()) SDL_DestroyTexture(g->texture);
        delete g;
    });
    return gpu;
}

// The result belongs to the texture's handle and may be dropped by a later call with another size
// or source, so it should be drawn at once and not kept.
Texture* SdlRenderDevice::Stretched(Texture& tex, const IntRect& src, int w, int h) {
    auto* gpu = static_cast<GpuTexture*>(Handle(tex));
    ScaledCopy* copy = nullptr;
    for (auto& c : gpu->scaled)
        if (c.picture->width() == w && c.picture->height() == h && c.source == src) copy = &c;
    IntRect region{0, 0, w, h};
    if (copy) {
        if (copy->revision == tex.revision()) return copy->picture.get();
        // Only the output pixels whose taps reach the changed source pixels.
        IntRect a = tex.ChangedSince(copy->revision);
        // The change is widened by a source pixel and an output pixel per side, as a tap also
        // reads its neighbour. With 100 pixels shown at 200 and columns 10 and 11 changed, x0 = 18
        // - 1 = 17 and x1 = 26 + 1 = 27, so columns 17 to 26 are redone.
        int x0 = static_cast<int>(std::floor((a.x - src.x - 1.0) * w / src.w)) - 1;
        int x1 = static_cast<int>(std::ceil((a.x + a.w - src.x + 1.0) * w / src.w)) + 1;
        int y0 = static_cast<int>(std::floor((a.y - src.y - 1.0) * h / src.h)) - 1;
        int y1 = static_cast<int>(std::ceil((a.y + a.h - src.y + 1.0) * h / src.h)) + 1;
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
        // Empty when the change lies outside the part shown; the copy is then still right and just
        // its revision moves on.
        region = a.Empty() || x1 <= x0 || y1 <= y0 ? IntRect{} : IntRect{x0, y0, x1 - x0, y1 - y0};
    } else {
        // The sizes of the last two places it was shown in.
        if (gpu->scaled.size() >= 2) gpu->scaled.erase(gpu->scaled.begin());
        gpu->scaled.push_back({Texture::Create(w, h, tex.format()), src, 0});
        copy = &gpu->scaled.back();
    }
    if (!region.Empty()) {
        Resample(tex, src, *copy->picture, region);
        // Marks the same region on the copy, so Upload sends just that part to SDL.
        copy->picture->MarkChanged(region);
    }
    copy->revision = tex.revision();
    return copy->picture.get();
}

void* SdlRenderDevice::Upload(Texture& tex) {
    auto* gpu = static_cast<GpuTexture*>(Handle(tex));
    bool fresh = false;
    // An SDL texture cannot change its size, so a resized picture gets a new one.
    if (!gpu->texture || gpu->width != tex.width() || gpu->height != tex.height()) {
        if (gpu->texture) SDL_DestroyTexture(gpu->texture);
        gpu->texture = nullptr;
        Uint32 fmt =
            tex.format() == PixelFormat::RGBA8 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, fmt, SDL_TEXTUREACCESS_STATIC, tex.width(), tex.height());
        if (!t) {
            Log::Error(std::string("texture upload failed: ") + SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        gpu->texture = t;
        gpu->width = tex.width();
        gpu->height = tex.height();
        fresh = true;
    }
    // Taken for a fresh texture too, although the full area then replaces it, so the old change is
    // not sent again next time. It comes after the creation, so a failure there leaves the change
    // waiting.
    IntRect area = tex.TakeChangedArea();
    if (fresh) area = {0, 0, tex.width(), tex.height()};
    // Cuts the area to the picture, so the read below stays inside its pixels.
    int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    int x1 = std::min(tex.width(), area.x + area.w), y1 = std::min(tex.height(), area.y + area.h);
    if (x1 > x0 && y1 > y0) {
        SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
        // Points at the first changed pixel; the full stride passed along lets SDL step from row
        // to row of the larger picture.
        const uint8_t* p = tex.data() + static_cast<size_t>(y0) * tex.stride() +
                           static_cast<size_t>(x0) * BytesPerPixel(tex.format());
        SDL_UpdateTexture(gpu->texture, &r, p, static_cast<int>(tex.stride()));
    }
    return gpu->texture;
}

void SdlRenderDevice::Draw(Texture& texture, const DrawQuad& quad) {
    if (texture.IsDestroyed() || texture.width() <= 0 || texture.height() <= 0) return;
    if (quad.dest.width <= 0 || quad.dest.height <= 0) return;
    // Turned or mirrored quads skip the resampled copy and leave the stretching to SDL.
    if (quad.rotation == 0 && !quad.flipX && !quad.flipY) {
        // A stretched copy is drawn from a picture resampled to its size, copied pixel for
        // pixel: the backend's own stretch resamples a clipped copy from the clip's corner, so
        // a partial redraw would not give a full redraw's pixels.
        const IntRect all{0, 0, texture.width(), texture.height()};
        IntRect src = quad.source.Empty() ? all : quad.source;
        // Sizes are cut to whole pixels, so 100.7 counts as 100. If that equals the source size no
        // resampling is needed and the quad goes to DrawCopy as it is.
        const int w = static_cast<int>(quad.dest.width), h = static_cast<int>(quad.dest.height);
        // Resample reads the source rectangle without checking it, so one that reaches outside the
        // picture must not get there. A quad less than a pixel wide or high is also left to
        // DrawCopy.
        if (w > 0 && h > 0 && !src.Empty() && src.x >= 0 && src.y >= 0 && src.x + src.w <= all.w &&
            src.y + src.h <= all.h && (w != src.w || h != src.h)) {
            DrawQuad q = quad;
            // The copy holds just the source part, so the whole of it is drawn.
            q.source = {};
            q.dest = {static_cast<float>(static_cast<int>(quad.dest.x)),
                      static_cast<float>(static_cast<int>(quad.dest.y)), static_cast<float>(w),
                      static_cast<float>(h)};
            DrawCopy(*Stretched(texture, src, w, h), q);
            return;
        }
    }
    DrawCopy(texture, quad);
}

void SdlRenderDevice::DrawCopy(Texture& texture, const DrawQuad& q) {
    auto* t = static_cast<SDL_Texture*>(Upload(texture));
    if (!t) return;
    // Tint, alpha and blend mode stay set on the SDL texture, so they are set for each draw, or
    // the last quad's would carry over.
    SDL_SetTextureColorMod(t, q.tint.R8(), q.tint.G8(), q.tint.B8());
    SDL_SetTextureAlphaMod(t, q.tint.A8());
    // A picture without alpha drawn fully opaque is a plain copy, far cheaper than a blend.
    SDL_SetTextureBlendMode(t, texture.format() == PixelFormat::RGB24 && q.tint.A8() == 255
                                   ? SDL_BLENDMODE_NONE
                                   : SDL_BLENDMODE_BLEND);
    SDL_Rect src{q.source.x, q.source.y, q.source.w, q.source.h};
    const SDL_Rect* srcp = q.source.Empty() ? nullptr : &src;
    SDL_FRect dst{q.dest.x, q.dest.y, q.dest.width, q.dest.height};
    int flip = (q.flipX ? SDL_FLIP_HORIZONTAL : 0) | (q.flipY ? SDL_FLIP_VERTICAL : 0);
    // The null centre makes SDL turn the quad about the middle of its destination, with the angle
    // in degrees.
    if (q.rotation == 0 && flip == 0)
        SDL_RenderCopyF(renderer_, t, srcp, &dst);
    else
        SDL_RenderCopyExF(renderer_, t, srcp, &dst, q.rotation, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
    // Present skips a frame whose count is zero, so each path that changes pixels in a partial
    // redraw must count itself.
    ++drawCalls_;
}

void SdlRenderDevice::FillRect(const Rect& r, const Color& c) {
    if (r.width <= 0 || r.height <= 0 || c.A8() == 0) return;
    // Opaque fills skip blending: the software renderer then fills rows straight.
    SDL_SetRenderDrawBlendMode(renderer_, c.A8() == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.R8(), c.G8(), c.B8(), c.A8());
    SDL_FRect fr{r.x, r.y, r.width, r.height};
    SDL_RenderFillRectF(renderer_, &fr);
    ++drawCalls_;
}

void SdlRenderDevice::SetClip(const IntRect* clip) {
    if (!clip) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // An empty clip must still clip everything (SDL treats an empty rect as "no clipping").
    SDL_Rect r{clip->x, clip->y, std::max(clip->w, 1), std::max(clip->h, 1)};
    if (clip->Empty()) r = {-10, -10, 1, 1};
    SDL_RenderSetClipRect(renderer_, &r);
}

// Reads what is bound now, the kept target or the headless surface. The clip is removed and not
// put back, so a caller that goes on drawing must set its own.
std::shared_ptr<Texture> SdlRenderDevice::ReadPixels() {
    int w = width(), h = height();
    auto tex = Texture::Create(w, h, PixelFormat::RGBA8);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, tex->data(),
                             static_cast<int>(tex->stride())) != 0) {
        Log::Error(std::string("reading the frame back failed: ") + SDL_GetError());
        return nullptr;
    }
    // The output is opaque; what the renderer reports as alpha is not meaningful.
    uint8_t* p = tex->data();
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) p[i * 4 + 3] = 255;
    tex->MarkChanged();
    return tex;
}

void SdlRenderDevice::NotePresentDamage(const IntRect& rect) {
    // The list is emptied by BeginFrame, so rectangles must be noted after it and before Present.
    presentDamage_.push_back(rect);
}

void SdlRenderDevice::Present() {
    if (target_) {
        // A frame that drew nothing leaves the window as it shows; otherwise the window gets a
        // copy of the frame kept in the target.
        if (drawCalls_ == 0 && !repaint_) return;
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_Window* window = SDL_RenderGetWindow(renderer_);
        // A partial update needs a software window that still shows the last frame. After a resize
        // or a request to repaint, the whole frame is copied instead.
        if (softwareWindow_ && presentDamageOnly_ && window && !repaint_ &&
            !presentDamage_.empty()) {
            // The software renderer draws into the window surface, which keeps the rest of the
            // last frame: copy and hand over the damaged rectangles only.
            std::vector<SDL_Rect> rects;
            rects.reserve(presentDamage_.size());
            for (const IntRect& d : presentDamage_) {
                // Cuts the damage to the frame; a rectangle wholly outside it is left out.
                const int x0 = std::max(0, d.x), y0 = std::max(0, d.y);
                const int x1 = std::min(targetW_, d.x + d.w), y1 = std::min(targetH_, d.y + d.h);
                if (x1 <= x0 || y1 <= y0) continue;
                rects.push_back({x0, y0, x1 - x0, y1 - y0});
                SDL_RenderCopy(renderer_, target_, &rects.back(), &rects.back());
            }
            // SDL may queue the copies, so they are carried out before the window surface is
            // handed over.
            SDL_RenderFlush(renderer_);
            // If nothing was left after the cut, or SDL refuses the update, control falls through
            // to the full copy below.
            if (!rects.empty() && SDL_UpdateWindowSurfaceRects(
                                      window, rects.data(), static_cast<int>(rects.size())) == 0) {
                SDL_SetRenderTarget(renderer_, target_);
                return;
            }
        }
        repaint_ = false;
        SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        // Binds the target again, so drawing and ReadPixels between frames work on the kept frame
        // and not on the window.
        SDL_SetRenderTarget(renderer_, target_);
        return;
    }
    // A headless device has no target_ and comes here; its drawing goes to surface_ directly.
    SDL_RenderPresent(renderer_);
}

}  // namespace eng
