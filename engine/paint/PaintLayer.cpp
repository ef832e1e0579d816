/*
 * Stores a layer's pixels and moves them in and out of tile deltas. TakeAndClear turns the whole
 * layer into deltas against zero pixels, and ApplyDeltas XORs such deltas back in, so applying a
 * set twice restores the starting state. Both rely on TileRect to map a tile index to its pixels,
 * clipped at the right and bottom edges.
 */
#include "engine/paint/PaintLayer.h"

#include <algorithm>

#include "engine/paint/PaintCanvas.h"

namespace eng {

// The tile counts round up so a partial last tile is covered: a width of 130 gives (130 + 63) / 64
// = 3 tiles, the last 2 pixels wide.
PaintLayer::PaintLayer(int width, int height, LayerSettings settings)
    : width_(width),
      height_(height),
      tilesX_((width + kPaintTileSize - 1) / kPaintTileSize),
      tilesY_((height + kPaintTileSize - 1) / kPaintTileSize),
      settings_(std::move(settings)),
      pixels_(static_cast<size_t>(width) * height, 0) {}

Color PaintLayer::GetPaint(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
    const uint8_t* p = bytes() + (static_cast<size_t>(y) * width_ + x) * 4;
    // Alpha zero must leave here, because the next lines divide by it.
    if (p[3] == 0) return Color::Clear();
    float a = p[3] / 255.0f;
    return {p[0] / 255.0f / a, p[1] / 255.0f / a, p[2] / 255.0f / a, a};
}

bool PaintLayer::IsClear() const {
    return std::all_of(pixels_.begin(), pixels_.end(), [](uint32_t p) { return p == 0; });
}

IntRect PaintLayer::TileRect(int tile) const {
    int tx = tile % tilesX_, ty = tile / tilesX_;
    int x = tx * kPaintTileSize, y = ty * kPaintTileSize;
    return {x, y, std::min(kPaintTileSize, width_ - x), std::min(kPaintTileSize, height_ - y)};
}

void PaintLayer::ApplyDeltas(const std::vector<TileDelta>& deltas) {
    std::vector<IntRect> changed;
    changed.reserve(deltas.size());
    for (const TileDelta& d : deltas) {
        // An index outside the grid is skipped, so TileRect never yields a rectangle outside the
        // pixels.
        if (d.tile < 0 || d.tile >= tileCount()) continue;
        IntRect r = ApplyTileDelta(d, TileRect(d.tile), pixels_.data(), width_);
        if (!r.Empty()) changed.push_back(r);
    }
    if (owner_) owner_->LayerPixelsChanged(changed);
}

std::vector<TileDelta> PaintLayer::TakeAndClear() {
    std::vector<TileDelta> out;
    std::vector<uint32_t> clear(static_cast<size_t>(kPaintTileSize) * kPaintTileSize, 0);
    for (int t = 0; t < tileCount(); ++t) {
        TileDelta d;
        if (EncodeTileDelta(t, TileRect(t), clear.data(), pixels_.data(), width_, d))
            out.push_back(std::move(d));
    }
    // Clearing comes after encoding, since the encoder reads the live pixels.
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    return out;
}

}  // namespace eng
