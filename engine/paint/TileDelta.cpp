/*
 * Encodes the difference between two states of a tile as runs and literals, and XORs such a record
 * back into a layer. The encoder builds the full XOR of the tile first, then scans it once,
 * feeding Coder. The decoder walks the words with one cursor for the input and one for the pixel
 * position, and tracks the rows it alters. Both sides must use the same tile rectangle, because
 * the words hold no dimensions.
 */
#include "engine/paint/TileDelta.h"

#include <algorithm>
#include <cassert>

namespace eng {

namespace {

// Shorter equal stretches cost less as literals than as a header plus value.
constexpr int kMinRun = 3;

// Appends coded stretches to the caller's vector, which must outlive it.
class Coder {
public:
    explicit Coder(std::vector<uint32_t>& out) : out_(out) {}
    void Literal(const uint32_t* values, int count) {
        // Two neighbouring runs, or a run at the very start or end, leave an empty literal between
        // them; no header is written for it.
        if (count <= 0) return;
        out_.push_back(static_cast<uint32_t>(count) << 1);
        out_.insert(out_.end(), values, values + count);
    }
    void Run(uint32_t value, int count) {
        out_.push_back(static_cast<uint32_t>(count) << 1 | 1u);
        out_.push_back(value);
    }

private:
    std::vector<uint32_t>& out_;
};

}  // namespace

bool EncodeTileDelta(int tile, const IntRect& rect, const uint32_t* before, const uint32_t* layer,
                     int layerWidth, TileDelta& out) {
    out.tile = tile;
    out.words.clear();
    const int n = rect.w * rect.h;
    std::vector<uint32_t> x(static_cast<size_t>(n));
    bool any = false;
    for (int row = 0; row < rect.h; ++row) {
        const uint32_t* src = layer + static_cast<size_t>(rect.y + row) * layerWidth + rect.x;
        const uint32_t* old = before + static_cast<size_t>(row) * rect.w;
        uint32_t* dst = x.data() + static_cast<size_t>(row) * rect.w;
        for (int i = 0; i < rect.w; ++i) {
            dst[i] = src[i] ^ old[i];
            any |= dst[i] != 0;
        }
    }
    if (!any) return false;

    Coder coder(out.words);
    int literalStart = 0;
    int i = 0;
    // Stretches shorter than kMinRun leave literalStart alone and so merge into the pending
    // literal. XOR values 0 0 0 0 5 7 0 0 0 become the words 9 0, 4 5 7, 7 0: a run of four, a
    // literal of two, a run of three.
    while (i < n) {
        int j = i + 1;
        while (j < n && x[j] == x[i]) ++j;
        if (j - i >= kMinRun) {
            coder.Literal(x.data() + literalStart, i - literalStart);
            coder.Run(x[i], j - i);
            literalStart = j;
        }
        i = j;
    }
    coder.Literal(x.data() + literalStart, n - literalStart);
    // TileDelta::bytes() counts capacity, so spare room would inflate the reported size.
    out.words.shrink_to_fit();
    return true;
}

IntRect ApplyTileDelta(const TileDelta& delta, const IntRect& rect, uint32_t* layer,
                       int layerWidth) {
    const int n = rect.w * rect.h;
    int pos = 0;
    int firstRow = rect.h, lastRow = -1;
    // Only rows are tracked. In a 64-wide tile, 10 pixels from position 60 mark rows 0 and 1.
    auto touch = [&](int from, int count) {
        firstRow = std::min(firstRow, from / rect.w);
        lastRow = std::max(lastRow, (from + count - 1) / rect.w);
    };
    auto at = [&](int p) -> uint32_t& {
        return layer[static_cast<size_t>(rect.y + p / rect.w) * layerWidth + rect.x + p % rect.w];
    };
    const std::vector<uint32_t>& w = delta.words;
    size_t k = 0;
    while (k < w.size() && pos < n) {
        const uint32_t header = w[k++];
        // Clamping to the pixels left keeps writes inside the tile.
        const int count = std::min(static_cast<int>(header >> 1), n - pos);
        if (header & 1u) {
            if (k >= w.size()) break;
            const uint32_t value = w[k++];
            // A run of zeros alters nothing, so it only moves the position and leaves its rows
            // unreported.
            if (value != 0 && count > 0) {
                touch(pos, count);
                // Row by row so the inner loop is a plain contiguous XOR.
                int p = pos, left = count;
                while (left > 0) {
                    // A run may cross row ends, where the layer's memory is not contiguous with
                    // the tile: 10 pixels from position 60 are split into spans of 4 and 6.
                    int span = std::min(left, rect.w - p % rect.w);
                    uint32_t* row = &at(p);
                    for (int s = 0; s < span; ++s) row[s] ^= value;
                    p += span;
                    left -= span;
                }
            }
        } else {
            const int avail = static_cast<int>(std::min<size_t>(count, w.size() - k));
            for (int s = 0; s < avail; ++s) {
                if (w[k + s] != 0) {
                    touch(pos + s, 1);
                    at(pos + s) ^= w[k + s];
                }
            }
            k += static_cast<size_t>(header >> 1);
        }
        pos += count;
    }
    assert(pos == n && "a tile delta must cover its whole tile");
    // lastRow still at -1 means that no non-zero value was met.
    if (lastRow < 0) return {};
    return {rect.x, rect.y + firstRow, rect.w, lastRow - firstRow + 1};
}

}  // namespace eng
