#pragma once
// One layer of paint over a canvas: premultiplied RGBA8 pixels, rows top to bottom, transparent
// where nothing is painted. Owned by its PaintCanvas (std::shared_ptr; the history holds weak
// handles, so steps of a dropped layer quietly expire). Main thread only.
//
// The pixels are split into a grid of kPaintTileSize squares (the last row and column may be
// smaller); history steps record changes tile by tile.
#include <cstdint>
#include <vector>

#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"
#include "engine/paint/LayerSettings.h"
#include "engine/paint/TileDelta.h"

namespace eng {

class PaintCanvas;

inline constexpr int kPaintTileSize = 64;

// A premultiplied RGBA8 pixel packed the way the bytes lie in memory (R first).
constexpr uint32_t PackPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

class PaintLayer {
public:
    PaintLayer(int width, int height, LayerSettings settings);
    PaintLayer(const PaintLayer&) = delete;
    PaintLayer& operator=(const PaintLayer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const LayerSettings& settings() const { return settings_; }

    const std::vector<uint32_t>& pixels() const { return pixels_; }
    // Premultiplied bytes R, G, B, A per pixel.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
    // Straight-alpha colour of the paint at a pixel; clear outside the layer.
    Color GetPaint(int x, int y) const;
    bool IsClear() const;

    int tilesX() const { return tilesX_; }
    int tilesY() const { return tilesY_; }
    int tileCount() const { return tilesX_ * tilesY_; }
    IntRect TileRect(int tile) const;

private:
    friend class PaintCanvas;
    friend class PaintHistory;
    friend class StrokeSurface;

    uint32_t* mutablePixels() { return pixels_.data(); }
    // XORs a step's tiles in (undo or redo) and has the owning canvas recomposite them.
    void ApplyDeltas(const std::vector<TileDelta>& deltas);
    // Records the paint as a step's tiles (against a clear layer), then clears it.
    std::vector<TileDelta> TakeAndClear();

    int width_, height_;
    int tilesX_, tilesY_;
    LayerSettings settings_;
    std::vector<uint32_t> pixels_;
    PaintCanvas* owner_ = nullptr;
};

}  // namespace eng
