/*
 * Keeps a picture's bytes and tracks their changes in two independent ways. Each MarkChanged call
 * raises revision_ and records its rectangle in a small ring, which ChangedSince reads without
 * altering. The same call widens one pending area, which TakeChangedArea hands out and resets.
 * SetPixel leaves marking to its caller, while Fill marks the whole picture itself. The GPU handle
 * is owned together with its release function, and Destroy or the destructor runs that function.
 */
#include "engine/graphics/Texture.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace eng {

std::shared_ptr<Texture> Texture::Create(int width, int height, PixelFormat format) {
    return std::make_shared<Texture>(width, height, format);
}

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, PixelFormat format,
                                             std::vector<uint8_t> pixels) {
    // Starting at 0x0 avoids allocating a zeroed buffer that the caller's bytes would replace at
    // once.
    auto t = std::make_shared<Texture>(0, 0, format);
    // The cast makes the product size_t, so large pictures do not overflow int. The size fields
    // are set only after this check passes.
    if (pixels.size() != static_cast<size_t>(width) * height * BytesPerPixel(format))
        throw std::invalid_argument("Texture::FromPixels: pixel count does not match the size");
    t->width_ = width;
    t->height_ = height;
    t->pixels_ = std::move(pixels);
    return t;
}

std::shared_ptr<Texture> Texture::CopyAs(PixelFormat format) const {
    const size_t count = static_cast<size_t>(width_) * height_;
    std::vector<uint8_t> out(count * BytesPerPixel(format));
    const uint8_t* src = pixels_.data();
    uint8_t* dst = out.data();
    if (format == format_) {
        std::copy(pixels_.begin(), pixels_.end(), out.begin());
    } else if (format == PixelFormat::RGB24) {
        // Four pixels in 32-bit words at a time (a byte loop is several times slower).
        size_t i = 0;
        for (; i + 4 <= count; i += 4, src += 16, dst += 12) {
            uint32_t a, b, c, d;
            std::memcpy(&a, src, 4), std::memcpy(&b, src + 4, 4);
            std::memcpy(&c, src + 8, 4), std::memcpy(&d, src + 12, 4);
            if constexpr (std::endian::native == std::endian::little) {
                // Bytes in memory run R, G, B, A, so red is each word's lowest byte. The three
                // words hold R0 G0 B0 R1, then G1 B1 R2 G2, then B2 R3 G3 B3; the shifts and masks
                // drop all four alphas.
                const uint32_t w0 = (a & 0xFFFFFFu) | (b << 24),
                               w1 = ((b >> 8) & 0xFFFFu) | (c << 16),
                               w2 = ((c >> 16) & 0xFFu) | (d << 8);
                // Word by word: a 12-byte copy of a stack array stalls on reading it back.
                std::memcpy(dst, &w0, 4), std::memcpy(dst + 4, &w1, 4),
                    std::memcpy(dst + 8, &w2, 4);
            } else {
                for (int k = 0; k < 4; ++k) std::memcpy(dst + 3 * k, src + 4 * k, 3);
            }
        }
        // The last zero to three pixels: with 10 pixels the loop above converts 8 and this one 2.
        for (; i < count; ++i, src += 4, dst += 3) std::memcpy(dst, src, 3);
    } else {
        for (size_t i = 0; i < count; ++i, src += 3, dst += 4) {
            std::memcpy(dst, src, 3);
            dst[3] = 255;
        }
    }
    return FromPixels(width_, height_, format, std::move(out));
}

namespace {

uint64_t NextTextureId() {
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough because only uniqueness matters; no other data is published through
    // the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Negative sizes become 0. pixels_ is sized from the clamped members, so width_ and height_ must
// stay declared before it.
Texture::Texture(int width, int height, PixelFormat format)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      format_(format),
      pixels_(static_cast<size_t>(width_) * height_ * BytesPerPixel(format), 0),
      id_(NextTextureId()) {}

Texture::~Texture() {
    if (releaseGpu_ && gpuHandle_) releaseGpu_(gpuHandle_);
}

Color Texture::GetPixel(int x, int y) const {
    if (destroyed_ || x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
    const uint8_t* p =
        pixels_.data() + (static_cast<size_t>(y) * width_ + x) * BytesPerPixel(format_);
    return format_ == PixelFormat::RGBA8 ? Color::FromBytes(p[0], p[1], p[2], p[3])
                                         : Color::FromBytes(p[0], p[1], p[2]);
}

// Writes outside the picture, or after Destroy, are ignored. RGB24 drops the alpha.
void Texture::SetPixel(int x, int y, const Color& c) {
    if (destroyed_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * BytesPerPixel(format_);
    p[0] = c.R8();
    p[1] = c.G8();
    p[2] = c.B8();
    if (format_ == PixelFormat::RGBA8) p[3] = c.A8();
}

void Texture::Fill(const Color& c) {
    int bpp = BytesPerPixel(format_);
    uint8_t px[4] = {c.R8(), c.G8(), c.B8(), c.A8()};
    for (size_t i = 0; i < pixels_.size(); i += bpp)
        for (int k = 0; k < bpp; ++k) pixels_[i + k] = px[k];
    MarkChanged();
}

IntRect Texture::ChangedSince(uint64_t revision) const {
    if (revision >= revision_) return {};
    const IntRect all{0, 0, width_, height_};
    // The ring holds eight changes, so an older starting point can't be answered exactly. At
    // revision_ 12, asking since 9 joins changes 10, 11 and 12 from slots 2, 3 and 4.
    if (revision_ - revision > kHistory) return all;
    int x0 = width_, y0 = height_, x1 = 0, y1 = 0;
    for (uint64_t r = revision + 1; r <= revision_; ++r) {
        const Change& c = history_[r % kHistory];
        // A slot without this revision means the change was never recorded. Revision 1 is such a
        // case, so a new texture asked about revision 0 reports everything.
        if (c.revision != r) return all;
        x0 = std::min(x0, std::max(0, c.area.x));
        y0 = std::min(y0, std::max(0, c.area.y));
        x1 = std::max(x1, std::min(width_, c.area.x + c.area.w));
        y1 = std::max(y1, std::min(height_, c.area.y + c.area.h));
    }
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void Texture::MarkChanged(const IntRect& area) {
    // The revision must rise before Remember, which files the area under the current number.
    ++revision_;
    Remember(area);
    if (changedAll_) return;
    if (changed_.Empty()) {
        changed_ = area;
        return;
    }
    // The pending area is one bounding box: {0,0,2,2} joined with {5,5,1,1} gives {0,0,6,6},
    // including untouched pixels between them.
    int x0 = std::min(changed_.x, area.x), y0 = std::min(changed_.y, area.y);
    int x1 = std::max(changed_.x + changed_.w, area.x + area.w);
    int y1 = std::max(changed_.y + changed_.h, area.y + area.h);
    changed_ = {x0, y0, x1 - x0, y1 - y0};
}

IntRect Texture::TakeChangedArea() {
    IntRect out = changedAll_ ? IntRect{0, 0, width_, height_} : changed_;
    changedAll_ = false;
    changed_ = {};
    return out;
}

void Texture::SetGpuHandle(void* handle, std::function<void(void*)> release) {
    // The old handle is freed by its own release function before that is overwritten. Setting the
    // same handle again only swaps the function.
    if (releaseGpu_ && gpuHandle_ && gpuHandle_ != handle) releaseGpu_(gpuHandle_);
    gpuHandle_ = handle;
    releaseGpu_ = std::move(release);
}

void Texture::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (releaseGpu_ && gpuHandle_) releaseGpu_(gpuHandle_);
    // Clearing the handle keeps the destructor from releasing it a second time.
    gpuHandle_ = nullptr;
    releaseGpu_ = nullptr;
    pixels_.clear();
    // clear() alone keeps the capacity, so the memory would stay allocated.
    pixels_.shrink_to_fit();
    width_ = height_ = 0;
    // A new revision makes anything cached under the old one stale.
    ++revision_;
    Remember({});
}

}  // namespace eng
