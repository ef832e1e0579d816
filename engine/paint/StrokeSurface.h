#pragma once
// The paint surface of one stroke on one layer. Made when the stroke begins, finished when it
// ends; owned by whoever runs the stroke. Main thread only.
//
// Overlapping dabs of one stroke do not pile up: each pixel keeps the highest coverage any dab
// of the stroke gave it and is recomputed from its colour before the stroke. So a stroke has one
// even opacity and its anti-aliased edge stays soft wherever dabs overlap. The pre-stroke copy
// of every touched tile is also what the history step is made from.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/paint/Brush.h"
#include "engine/paint/PaintLayer.h"
#include "engine/paint/PaintSurface.h"

namespace eng {

// A stroke's colour as the surface applies it: straight bytes, alpha = opacity.
struct Ink {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    BrushMode mode = BrushMode::Paint;
    static Ink From(const Brush& brush);
};

class StrokeSurface final : public PaintSurface {
public:
    StrokeSurface(PaintLayer& layer, const Ink& ink);
    ~StrokeSurface() override;

    void BeginAtomic() override;
    void Dab(Vector2 centre, float radius) override;
    std::vector<IntRect> EndAtomic() override;

    // The stroke's record for the history: the changed tiles. The surface is spent afterwards.
    std::vector<TileDelta> Finish();
    size_t touchedTileCount() const { return touched_.size(); }

private:
    struct Tile;
    Tile& Touch(int tileIndex);
    void StampInTile(int index, Tile& tile, const IntRect& area, Vector2 centre, float radius);

    PaintLayer& layer_;
    Ink ink_;
    std::vector<std::unique_ptr<Tile>> tiles_;  // by tile index; null until touched
    std::vector<int> touched_;                  // tile indices in order of first touch
    std::vector<int> dirty_;                    // tiles changed in the open atomic change
};

}  // namespace eng
