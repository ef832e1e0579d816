#include "engine/platform/sdl/SdlRenderDevice.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/Log.h"

namespace eng {

namespace {

std::atomic<uint64_t> gNextId{1};

struct GpuTexture {
    SDL_Texture* texture = nullptr;
    uint64_t device = 0;
    int width = 0, height = 0;
};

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
    if (!d->renderer_ && !software)
        d->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!d->renderer_) {
        if (error)
            *error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(d->renderer_, SDL_BLENDMODE_BLEND);
    if (!d->EnsureTarget()) {
        if (error) *error = std::string("cannot create the window's frame: ") + SDL_GetError();
        return nullptr;
    }
    return d;
}

SdlRenderDevice::~SdlRenderDevice() {
    alive_.reset();  // textures still holding our handles only free their bookkeeping now
    if (target_) SDL_DestroyTexture(target_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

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
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (target_ && w == targetW_ && h == targetH_) {
        SDL_SetRenderTarget(renderer_, target_);
        return true;
    }
    if (target_) SDL_DestroyTexture(target_);
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                std::max(1, w), std::max(1, h));
    if (!target_) return false;
    targetW_ = w, targetH_ = h;
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer_, target_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
}

void SdlRenderDevice::BeginFrame() {
    drawCalls_ = 0;
    if (!surface_ && !EnsureTarget())
        Log::Error(std::string("cannot create the window's frame: ") + SDL_GetError());
}

void SdlRenderDevice::Clear(const Color& c) {
    drawCalls_ = 0;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, c.R8(), c.G8(), c.B8(), 255);
    SDL_RenderClear(renderer_);
}

void* SdlRenderDevice::Upload(Texture& tex) {
    auto* gpu = static_cast<GpuTexture*>(tex.gpuHandle());
    bool fresh = false;
    if (!gpu || gpu->device != id_ || gpu->width != tex.width() || gpu->height != tex.height()) {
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
        gpu = new GpuTexture{t, id_, tex.width(), tex.height()};
        std::weak_ptr<char> alive = alive_;
        tex.SetGpuHandle(gpu, [alive](void* h) {
            auto* g = static_cast<GpuTexture*>(h);
            if (!alive.expired()) SDL_DestroyTexture(g->texture);
            delete g;
        });
        fresh = true;
    }
    IntRect area = tex.TakeChangedArea();
    if (fresh) area = {0, 0, tex.width(), tex.height()};
    int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    int x1 = std::min(tex.width(), area.x + area.w), y1 = std::min(tex.height(), area.y + area.h);
    if (x1 > x0 && y1 > y0) {
        SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
        const uint8_t* p = tex.data() + static_cast<size_t>(y0) * tex.stride() +
                           static_cast<size_t>(x0) * BytesPerPixel(tex.format());
        SDL_UpdateTexture(gpu->texture, &r, p, static_cast<int>(tex.stride()));
    }
    return gpu->texture;
}

void SdlRenderDevice::Draw(Texture& texture, const DrawQuad& q) {
    if (texture.IsDestroyed() || texture.width() <= 0 || texture.height() <= 0) return;
    if (q.dest.width <= 0 || q.dest.height <= 0) return;
    auto* t = static_cast<SDL_Texture*>(Upload(texture));
    if (!t) return;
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
    if (q.rotation == 0 && flip == 0)
        SDL_RenderCopyF(renderer_, t, srcp, &dst);
    else
        SDL_RenderCopyExF(renderer_, t, srcp, &dst, q.rotation, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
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

void SdlRenderDevice::Present() {
    if (target_) {
        // The frame is kept in the target; the window gets a copy of it.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        SDL_SetRenderTarget(renderer_, target_);
        return;
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace eng
