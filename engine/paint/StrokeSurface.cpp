/*
 * Paints one stroke into a layer by recomputing pixels from a snapshot instead of blending onto
 * earlier results. Dab finds the tiles a circle can reach, Touch snapshots each one before its
 * first write, and StampInTile raises the stored coverage and rewrites the pixels where it rose.
 * EndAtomic drains the rectangles changed since the previous drain, while the snapshots and
 * coverage last until Finish, which compares them with the layer to build the deltas. Finish
 * therefore has to run before anything else alters the layer.
 */
#include "engine/paint/StrokeSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

// Exact round(x / 255) for 0 <= x <= 255 * 255 + 127.
inline uint32_t Div255(uint32_t x) {
    // Adding 128 rounds to nearest, and the shifted term corrects for dividing by 256 instead of
    // 255. For x = 65025: 65153 + 254 = 65407, and 65407 >> 8 = 255.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

}  // namespace

// An eraser ignores the colour's alpha and works at 255, so full coverage removes the paint
// completely.
Ink Ink::From(const Brush& brush) {
    const Color& c = brush.color;
    return {c.R8(), c.G8(), c.B8(), brush.IsEraser() ? uint8_t{255} : c.A8(), brush.mode};
}

// State the stroke keeps for one tile. The first two arrays are packed by the clipped tile width,
// not by the layer width, and live for the whole stroke; dirty is emptied at every EndAtomic.
struct StrokeSurface::Tile {
    IntRect rect;
    std::vector<uint32_t> before;   // packed rect.w * rect.h
    std::vector<uint8_t> coverage;  // highest coverage so far, 0..255
    IntRect dirty;                  // union of this atomic change's stamps, tile-clipped
};

StrokeSurface::StrokeSurface(PaintLayer& layer, const Ink& ink)
    : layer_(layer), ink_(ink), tiles_(static_cast<size_t>(layer.tileCount())) {}

StrokeSurface::~StrokeSurface() = default;

// Returns the tile's state, making it on first use. The snapshot must be taken before any dab
// writes to the tile, or both the recomputed colours and the history would start from painted
// pixels.
StrokeSurface::Tile& StrokeSurface::Touch(int index) {
    auto& slot = tiles_[static_cast<size_t>(index)];
    if (slot) return *slot;
    slot = std::make_unique<Tile>();
    Tile& t = *slot;
    t.rect = layer_.TileRect(index);
    const size_t n = static_cast<size_t>(t.rect.w) * t.rect.h;
    t.before.resize(n);
    t.coverage.assign(n, 0);
    const uint32_t* src = layer_.pixels().data();
    for (int row = 0; row < t.rect.h; ++row)
        std::memcpy(t.before.data() + static_cast<size_t>(row) * t.rect.w,
                    src + static_cast<size_t>(t.rect.y + row) * layer_.width() + t.rect.x,
                    sizeof(uint32_t) * t.rect.w);
    touched_.push_back(index);
    return t;
}

// Nothing to prepare: EndAtomic already leaves the dirty list and the tiles' dirty rectangles
// empty.
void StrokeSurface::BeginAtomic() {}

void StrokeSurface::Dab(Vector2 centre, float radius) {
    // Converting NaN or infinity to int below would be undefined behaviour.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius)) return;
    radius = std::max(radius, 0.5f);
    // Coverage is zero beyond radius + 0.5.
    const float reach = radius + 0.5f;
    // The bounds are half-open and clipped to the layer. A centre at x = 10 with radius 2 reaches
    // from 7.5 to 12.5, giving x0 = 7 and x1 = 13, so columns 7 to 12.
    const int x0 = std::max(0, static_cast<int>(std::floor(centre.x - reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - reach)));
    const int x1 = std::min(layer_.width(), static_cast<int>(std::ceil(centre.x + reach)));
    const int y1 = std::min(layer_.height(), static_cast<int>(std::ceil(centre.y + reach)));
    if (x0 >= x1 || y0 >= y1) return;
    // x1 and y1 are exclusive, hence the - 1: with x1 = 64 the last column is 63, which still
    // belongs to tile column 0.
    const int tx0 = x0 / kPaintTileSize, tx1 = (x1 - 1) / kPaintTileSize;
    const int ty0 = y0 / kPaintTileSize, ty1 = (y1 - 1) / kPaintTileSize;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            const int index = ty * layer_.tilesX() + tx;
            Tile& tile = Touch(index);
            const IntRect& r = tile.rect;
            IntRect area{std::max(x0, r.x), std::max(y0, r.y), 0, 0};
            area.w = std::min(x1, r.x + r.w) - area.x;
            area.h = std::min(y1, r.y + r.h) - area.y;
            if (area.Empty()) continue;
            StampInTile(index, tile, area, centre, radius);
        }
    }
}

void StrokeSurface::StampInTile(int index, Tile& tile, const IntRect& area, Vector2 centre,
                                float radius) {
    // Coverage falls linearly across one pixel centred on the radius: 1 inside radius - 0.5,
    // exactly one half on the radius, 0 beyond radius + 0.5.
    const float inner = radius - 0.5f;
    // With a radius of 0.5 there is no solid core; -1 makes the d2 <= inner2 test fail for every
    // pixel, so all go through the edge ramp.
    const float inner2 = inner > 0 ? inner * inner : -1.0f;
    const float outer2 = (radius + 0.5f) * (radius + 0.5f);
    const uint32_t inkA = ink_.a;
    const bool erase = ink_.mode == BrushMode::Erase;
    uint8_t* layerBytes = reinterpret_cast<uint8_t*>(layer_.mutablePixels());
    const IntRect& r = tile.rect;
    bool changed = false;

    for (int y = area.y; y < area.y + area.h; ++y) {
        // Distances are measured from pixel centres, which lie half a pixel past the integer
        // coordinate.
        const float dy = static_cast<float>(y) + 0.5f - centre.y;
        const float dy2 = dy * dy;
        if (dy2 >= outer2) continue;
        // cov and before are offset by r.x so that the layer column x indexes the tile's packed
        // rows directly.
        uint8_t* cov = tile.coverage.data() + static_cast<size_t>(y - r.y) * r.w - r.x;
        const uint8_t* before = reinterpret_cast<const uint8_t*>(
            tile.before.data() + static_cast<size_t>(y - r.y) * r.w - r.x);
        uint8_t* out = layerBytes + (static_cast<size_t>(y) * layer_.width()) * 4;
        for (int x = area.x; x < area.x + area.w; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre.x;
            const float d2 = dx * dx + dy2;
            if (d2 >= outer2) continue;
            uint32_t m;
            if (d2 <= inner2) {
                m = 255;
            } else {
                // The square root is needed only in the edge band. With radius 6, a distance of 6
                // gives c = 0.5 and m = 128, and a distance of 6.25 gives c = 0.25 and m = 64.
                const float c = radius + 0.5f - std::sqrt(d2);
                m = static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
            // Only a rise in coverage rewrites a pixel. Repeating a dab on the same spot thus
            // changes nothing and reports no rectangle.
            if (m <= cov[x]) continue;
            cov[x] = static_cast<uint8_t>(m);
            changed = true;
            // Coverage scales the ink's opacity: m = 128 with inkA = 128 gives alpha = 64 and keep
            // = 191.
            const uint32_t alpha = Div255(m * inkA);
            const uint8_t* b = before + static_cast<size_t>(x) * 4;
            uint8_t* o = out + static_cast<size_t>(x) * 4;
            const uint32_t keep = 255 - alpha;
            if (erase) {
                // The stored pixels are premultiplied, so erasing scales the colour bytes along
                // with alpha; scaling alpha alone would leave colour larger than alpha.
                o[0] = static_cast<uint8_t>(Div255(b[0] * keep));
                o[1] = static_cast<uint8_t>(Div255(b[1] * keep));
                o[2] = static_cast<uint8_t>(Div255(b[2] * keep));
                o[3] = static_cast<uint8_t>(Div255(b[3] * keep));
            } else {
                // Source-over on the snapshot. Multiplying the straight ink colour by alpha
                // premultiplies it, and since alpha + keep is 255 the sum stays within 255 * 255,
                // inside Div255's exact range.
                o[0] = static_cast<uint8_t>(Div255(ink_.r * alpha + b[0] * keep));
                o[1] = static_cast<uint8_t>(Div255(ink_.g * alpha + b[1] * keep));
                o[2] = static_cast<uint8_t>(Div255(ink_.b * alpha + b[2] * keep));
                o[3] = static_cast<uint8_t>(Div255(255 * alpha + b[3] * keep));
            }
        }
    }
    if (!changed) return;
    // An empty rectangle doubles as the mark that the tile is not yet in dirty_, which keeps each
    // index in the list once.
    if (tile.dirty.Empty()) {
        tile.dirty = area;
        dirty_.push_back(index);
    } else {
        // The far edges are taken before x and y move. Joining x = 10, w = 5 with x = 4, w = 3
        // gives a right edge of 15, then x = 4 and w = 11.
        int ax1 = std::max(tile.dirty.x + tile.dirty.w, area.x + area.w);
        int ay1 = std::max(tile.dirty.y + tile.dirty.h, area.y + area.h);
        tile.dirty.x = std::min(tile.dirty.x, area.x);
        tile.dirty.y = std::min(tile.dirty.y, area.y);
        tile.dirty.w = ax1 - tile.dirty.x;
        tile.dirty.h = ay1 - tile.dirty.y;
    }
}

std::vector<IntRect> StrokeSurface::EndAtomic() {
    std::vector<IntRect> out;
    out.reserve(dirty_.size());
    for (int index : dirty_) {
        Tile& t = *tiles_[static_cast<size_t>(index)];
        out.push_back(t.dirty);
        t.dirty = {};
    }
    dirty_.clear();
    return out;
}

std::vector<TileDelta> StrokeSurface::Finish() {
    std::vector<TileDelta> out;
    for (int index : touched_) {
        Tile& t = *tiles_[static_cast<size_t>(index)];
        TileDelta d;
        // A touched tile whose pixels ended up unchanged, such as one erased where it was already
        // clear, yields no delta.
        if (EncodeTileDelta(index, t.rect, t.before.data(), layer_.pixels().data(), layer_.width(),
                            d))
            out.push_back(std::move(d));
    }
    // Tile order replaces the order of first touch, so the record does not depend on the pointer's
    // route across tiles.
    std::sort(out.begin(), out.end(),
              [](const TileDelta& a, const TileDelta& b) { return a.tile < b.tile; });
    for (auto& t : tiles_) t.reset();
    touched_.clear();
    dirty_.clear();
    return out;
}

}  // namespace eng
