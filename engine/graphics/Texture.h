#pragma once
// Pixels in CPU memory, RGBA8 or RGB24, rows top to bottom, tightly packed. Shared by whoever
// shows it (std::shared_ptr). The renderer uploads lazily: MarkChanged() after writing pixels
// (or a rectangle of them) and the next draw re-uploads. Destroy() frees the pixels and the GPU
// copy at once and leaves the object marked destroyed (width/height 0), as code that replaces a
// picture expects; drawing a destroyed texture draws nothing.
//
//   auto tex = eng::Texture::Create(512, 512, eng::PixelFormat::RGBA8);
//   tex->SetPixel(3, 4, eng::Color::Black()); tex->MarkChanged();
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/graphics/Color.h"

namespace eng {

enum class PixelFormat { RGBA8, RGB24 };

inline int BytesPerPixel(PixelFormat f) {
    return f == PixelFormat::RGBA8 ? 4 : 3;
}

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool operator==(const IntRect&) const = default;
};

class Texture {
public:
    static std::shared_ptr<Texture> Create(int width, int height,
                                           PixelFormat format = PixelFormat::RGBA8);
    // Takes ownership of the bytes; their size must be width * height * bytes per pixel.
    static std::shared_ptr<Texture> FromPixels(int width, int height, PixelFormat format,
                                               std::vector<uint8_t> pixels);

    // A copy of the pixels in `format`: alpha dropped, or made opaque.
    std::shared_ptr<Texture> CopyAs(PixelFormat format) const;

    Texture(int width, int height, PixelFormat format);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    bool IsDestroyed() const { return destroyed_; }

    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    size_t stride() const { return static_cast<size_t>(width_) * BytesPerPixel(format_); }

    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);
    void Fill(const Color& c);

    // The renderer's upload bookkeeping.
    void MarkChanged() {
        changedAll_ = true;
        ++revision_;
        Remember({0, 0, width_, height_});
    }
    void MarkChanged(const IntRect& area);
    uint64_t revision() const { return revision_; }
    // Never shared by two textures of one run, unlike the address, which a new texture soon
    // takes over from a freed one: what is cached per picture is keyed on (id, revision).
    uint64_t id() const { return id_; }
    // The area changed after `revision` (the whole picture when that is too long ago); the
    // renderer redraws only what a changed picture covers with it.
    IntRect ChangedSince(uint64_t revision) const;
    // What changed since the last upload; an empty rectangle means nothing.
    IntRect TakeChangedArea();

    // The renderer keeps its copy here; the release function frees it.
    void SetGpuHandle(void* handle, std::function<void(void*)> release);
    void* gpuHandle() const { return gpuHandle_; }

    void Destroy();

private:
    int width_, height_;
    PixelFormat format_;
    std::vector<uint8_t> pixels_;
    bool destroyed_ = false;
    bool changedAll_ = true;
    IntRect changed_;
    uint64_t revision_ = 1;
    uint64_t id_;
    // The last few changes, for ChangedSince.
    struct Change {
        uint64_t revision = 0;
        IntRect area;
    };
    static constexpr int kHistory = 8;
    Change history_[kHistory];
    void Remember(const IntRect& area) { history_[revision_ % kHistory] = {revision_, area}; }
    void* gpuHandle_ = nullptr;
    std::function<void(void*)> releaseGpu_;
};

}  // namespace eng
