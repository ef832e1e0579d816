#include "server/SketchRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "server/PromptMood.h"

namespace sbserver {

namespace {

// Scratch buffers per worker thread, so a render allocates nothing after the first one.
struct Scratch {
    std::vector<float> ink;      // 0..1 stroke coverage
    std::vector<uint8_t> solid;  // stroke core
    std::vector<uint8_t> wall;   // strokes widened to close small gaps
    std::vector<int32_t> label;  // -1 outside, -2 stroke, >= 0 enclosed region
    std::vector<int32_t> queue;
    std::vector<uint16_t> dist;    // chamfer distances (3 = one pixel)
    std::vector<int32_t> nearest;  // index of the nearest stroke pixel
    std::vector<uint8_t> depth;    // how deep inside a stroke (0..2); second half is scratch
    std::vector<float> height;
    std::vector<float> tmp;
    std::vector<float> shadow;

    void Resize(size_t n) {
        ink.resize(n);
        solid.resize(n);
        wall.resize(n);
        label.resize(n);
        queue.resize(n);
        dist.resize(n);
        nearest.resize(n);
        depth.resize(2 * n);
        height.resize(n);
        tmp.resize(n);
        shadow.resize(n);
    }
};

constexpr uint16_t kFar = 60000;

// Two-pass 3-4 chamfer distance from every pixel with seed != 0; optionally carries the index of
// the nearest seed along, which is how pixels learn the colour of the stroke closest to them.
void Chamfer(const uint8_t* seed, int s, uint16_t* d, int32_t* nearest) {
    const int n = s * s;
    for (int i = 0; i < n; ++i) {
        d[i] = seed[i] ? 0 : kFar;
        if (nearest) nearest[i] = seed[i] ? i : -1;
    }
    auto relax = [&](int i, int j, uint16_t w) {
        uint32_t c = static_cast<uint32_t>(d[j]) + w;
        if (c < d[i]) {
            d[i] = static_cast<uint16_t>(c);
            if (nearest) nearest[i] = nearest[j];
        }
    };
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            int i = y * s + x;
            if (d[i] == 0) continue;
            if (x > 0) relax(i, i - 1, 3);
            if (y > 0) {
                relax(i, i - s, 3);
                if (x > 0) relax(i, i - s - 1, 4);
                if (x < s - 1) relax(i, i - s + 1, 4);
            }
        }
    }
    for (int y = s - 1; y >= 0; --y) {
        for (int x = s - 1; x >= 0; --x) {
            int i = y * s + x;
            if (d[i] == 0) continue;
            if (x < s - 1) relax(i, i + 1, 3);
            if (y < s - 1) {
                relax(i, i + s, 3);
                if (x < s - 1) relax(i, i + s + 1, 4);
                if (x > 0) relax(i, i + s - 1, 4);
            }
        }
    }
}

// Separable box blur of radius r with running sums, in place (tmp is scratch). Both passes walk
// rows, so the vertical one keeps one running sum per column.
void BoxBlur(float* v, float* tmp, int s, int r) {
    const float inv = 1.0f / (2 * r + 1);
    for (int y = 0; y < s; ++y) {
        const float* row = v + y * s;
        float* out = tmp + y * s;
        float acc = row[0] * (r + 1);
        for (int k = 1; k <= r; ++k) acc += row[std::min(k, s - 1)];
        for (int x = 0; x < s; ++x) {
            out[x] = acc * inv;
            acc += row[std::min(x + r + 1, s - 1)] - row[std::max(x - r, 0)];
        }
    }
    thread_local std::vector<float> acc;
    acc.assign(s, 0.0f);
    for (int x = 0; x < s; ++x) acc[x] = tmp[x] * (r + 1);
    for (int k = 1; k <= r; ++k) {
        const float* row = tmp + std::min(k, s - 1) * s;
        for (int x = 0; x < s; ++x) acc[x] += row[x];
    }
    for (int y = 0; y < s; ++y) {
        float* out = v + y * s;
        const float* add = tmp + std::min(y + r + 1, s - 1) * s;
        const float* sub = tmp + std::max(y - r, 0) * s;
        for (int x = 0; x < s; ++x) {
            out[x] = acc[x] * inv;
            acc[x] += add[x] - sub[x];
        }
    }
}

// Square dilation (max) or erosion (min) of a 0/1 mask with radius r, separable; tmp is scratch.
enum class Morph { Dilate, Erode };
void MorphMask(const uint8_t* __restrict in, uint8_t* __restrict out, uint8_t* __restrict tmp,
               int s, int r, Morph op) {
    const bool dilate = op == Morph::Dilate;
    for (int y = 0; y < s; ++y) {
        const uint8_t* __restrict row = in + y * s;
        uint8_t* __restrict t = tmp + y * s;
        for (int x = 0; x < s; ++x) t[x] = row[x];
        for (int d = 1; d <= r; ++d) {
            if (dilate) {
                for (int x = d; x < s; ++x) t[x] |= row[x - d];
                for (int x = 0; x + d < s; ++x) t[x] |= row[x + d];
            } else {
                for (int x = d; x < s; ++x) t[x] &= row[x - d];
                for (int x = 0; x + d < s; ++x) t[x] &= row[x + d];
            }
        }
    }
    for (int y = 0; y < s; ++y) {
        uint8_t* __restrict o = out + y * s;
        std::memcpy(o, tmp + y * s, s);
        for (int k = std::max(0, y - r); k <= std::min(s - 1, y + r); ++k) {
            const uint8_t* __restrict row = tmp + k * s;
            if (dilate) {
                for (int x = 0; x < s; ++x) o[x] |= row[x];
            } else {
                for (int x = 0; x < s; ++x) o[x] &= row[x];
            }
        }
    }
}

Rgb EstimateBackground(const Image& img) {
    // Mode of a coarse colour histogram over a sparse sample, then the mean of that bin.
    std::vector<uint32_t> hist(4096, 0);
    const int n = img.width * img.height;
    for (int i = 0; i < n; i += 7) {
        const uint8_t* p = img.rgb.data() + i * 3;
        ++hist[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)];
    }
    int best = static_cast<int>(std::max_element(hist.begin(), hist.end()) - hist.begin());
    uint64_t sr = 0, sg = 0, sb = 0, cnt = 0;
    for (int i = 0; i < n; i += 7) {
        const uint8_t* p = img.rgb.data() + i * 3;
        if (((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)) == best) {
            sr += p[0];
            sg += p[1];
            sb += p[2];
            ++cnt;
        }
    }
    if (cnt == 0) return {255, 255, 255};
    return {static_cast<uint8_t>(sr / cnt), static_cast<uint8_t>(sg / cnt),
            static_cast<uint8_t>(sb / cnt)};
}

ColorF ToF(Rgb c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}
ColorF ToF(const uint8_t* p) {
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}
ColorF Lerp(ColorF a, ColorF b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
ColorF Scale(ColorF a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
float Luma(ColorF c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}
float Chroma(ColorF c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
ColorF Saturate(ColorF c, float k) {
    float l = Luma(c);
    return {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
}

struct Region {
    int first = 0;  // its first pixel in scan order: stays put while the sketch grows elsewhere
    double r = 0, g = 0, b = 0;
    int area = 0;
    ColorF fill;
};

constexpr int32_t kUnseen = -3, kOutside = -1, kStroke = -2;

// One render: its inputs and what each step hands to the next.
struct Pass {
    int s = 0, n = 0;
    uint64_t useed = 0;
    Image src;
    Scratch& sc;
    Mood mood;
    Rgb bg;
    int32_t* label = nullptr;
    uint8_t* morphTmp = nullptr;
    std::vector<Region> regions;

    Pass(Scratch& scratch) : sc(scratch) {}
};

// 1. Strokes: whatever differs clearly from the paper colour.
void FindStrokes(Pass& p) {
    const Rgb bg = p.bg;
    for (int i = 0; i < p.n; ++i) {
        const uint8_t* px = p.src.rgb.data() + i * 3;
        int d = std::max({std::abs(px[0] - bg.r), std::abs(px[1] - bg.g), std::abs(px[2] - bg.b)});
        float v = std::clamp((d - 18) / 60.0f, 0.0f, 1.0f);
        p.sc.ink[i] = v;
        p.sc.solid[i] = v > 0.5f;
    }
}

// 2. Widen strokes by two pixels so a hand-drawn shape with a small gap still encloses.
void WidenStrokes(Pass& p) {
    MorphMask(p.sc.solid.data(), p.sc.wall.data(), p.morphTmp, p.s, 2, Morph::Dilate);
}

// 3. Flood the outside from the border; what the flood cannot reach is enclosed.
void FloodOutside(Pass& p) {
    const int s = p.s;
    int32_t* label = p.label;
    int32_t* q = p.sc.queue.data();
    const uint8_t* wall = p.sc.wall.data();
    for (int i = 0; i < p.n; ++i) label[i] = p.sc.solid[i] ? kStroke : kUnseen;
    int head = 0, tail = 0;
    // Queue entries pack (y, x) so no division is needed to step to the neighbours.
    auto push = [&](int x, int y) {
        int i = y * s + x;
        if (label[i] == kUnseen && !wall[i]) {
            label[i] = kOutside;
            q[tail++] = y << 16 | x;
        }
    };
    for (int x = 0; x < s; ++x) {
        push(x, 0);
        push(x, s - 1);
    }
    for (int y = 0; y < s; ++y) {
        push(0, y);
        push(s - 1, y);
    }
    while (head < tail) {
        int x = q[head] & 0xffff, y = q[head] >> 16;
        ++head;
        if (x > 0) push(x - 1, y);
        if (x < s - 1) push(x + 1, y);
        if (y > 0) push(x, y - 1);
        if (y < s - 1) push(x, y + 1);
    }
}

// 4. Label enclosed regions (the widened ring is left for step 5).
void LabelRegions(Pass& p) {
    const int s = p.s;
    int32_t* label = p.label;
    int32_t* q = p.sc.queue.data();
    const uint8_t* wall = p.sc.wall.data();
    for (int start = 0; start < p.n; ++start) {
        if (label[start] != kUnseen || wall[start]) continue;
        int id = static_cast<int>(p.regions.size());
        p.regions.emplace_back().first = start;
        int head = 0, tail = 0;
        label[start] = id;
        q[tail++] = (start / s) << 16 | (start % s);
        while (head < tail) {
            int x = q[head] & 0xffff, y = q[head] >> 16;
            ++head;
            auto visit = [&](int vx, int vy) {
                int j = vy * s + vx;
                if (label[j] == kUnseen && !wall[j]) {
                    label[j] = id;
                    q[tail++] = vy << 16 | vx;
                }
            };
            if (x > 0) visit(x - 1, y);
            if (x < s - 1) visit(x + 1, y);
            if (y > 0) visit(x, y - 1);
            if (y < s - 1) visit(x, y + 1);
        }
    }
}

// 5. The ring the widening added around strokes goes to whichever side is nearest: one
// breadth-first pass from every labelled pixel at once. Ring pixels out of reach of both
// (tiny loops closed by the widening) become part of the stroke's body.
void SplitRing(Pass& p) {
    const int s = p.s;
    int32_t* label = p.label;
    int32_t* q = p.sc.queue.data();
    int head = 0, tail = 0;
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            int i = y * s + x;
            if (label[i] != kOutside && label[i] < 0) continue;
            // Only the frontier: labelled pixels that touch the ring.
            bool touches =
                (x > 0 && label[i - 1] == kUnseen) || (x < s - 1 && label[i + 1] == kUnseen) ||
                (y > 0 && label[i - s] == kUnseen) || (y < s - 1 && label[i + s] == kUnseen);
            if (touches) q[tail++] = y << 16 | x;
        }
    }
    while (head < tail) {
        int x = q[head] & 0xffff, y = q[head] >> 16;
        ++head;
        const int from = label[y * s + x];
        auto visit = [&](int vx, int vy) {
            int j = vy * s + vx;
            if (label[j] == kUnseen) {
                label[j] = from;
                q[tail++] = vy << 16 | vx;
            }
        };
        if (x > 0) visit(x - 1, y);
        if (x < s - 1) visit(x + 1, y);
        if (y > 0) visit(x, y - 1);
        if (y < s - 1) visit(x, y + 1);
    }
    for (int i = 0; i < p.n; ++i)
        if (label[i] == kUnseen) label[i] = kStroke;
}

// 6. Every pixel learns the colour of its nearest stroke; regions take their strokes' colour.
// Colours come from the strokes' cores: anti-aliased edges are mixed with the paper.
void ColourRegions(Pass& p) {
    const int s = p.s, n = p.n;
    Scratch& sc = p.sc;
    {
        uint8_t* core = sc.wall.data();  // the widened strokes are no longer needed
        bool any = false;
        for (int i = 0; i < n; ++i) {
            core[i] = sc.ink[i] >= 0.9f;
            any = any || core[i];
        }
        Chamfer(any ? core : sc.solid.data(), s, sc.dist.data(), sc.nearest.data());
    }
    for (int i = 0; i < n; ++i) {
        if (p.label[i] < 0) continue;
        Region& r = p.regions[p.label[i]];
        int j = sc.nearest[i];
        if (j >= 0) {
            const uint8_t* px = p.src.rgb.data() + j * 3;
            r.r += px[0];
            r.g += px[1];
            r.b += px[2];
        }
        ++r.area;
    }
    for (auto& r : p.regions) {
        if (r.area == 0) continue;
        ColorF c{static_cast<float>(r.r / r.area / 255.0), static_cast<float>(r.g / r.area / 255.0),
                 static_cast<float>(r.b / r.area / 255.0)};
        if (Chroma(c) < 0.16f) {
            // A neutral pen: the prompt's palette colours it. Keyed on where the region sits, so
            // regions keep their colour while the sketch grows around them.
            uint64_t cell = static_cast<uint64_t>(r.first % s / 64) * 131 +
                            static_cast<uint64_t>(r.first / s / 64);
            c = p.mood.accents[Mix64(cell ^ p.useed) % p.mood.accents.size()];
            c = Lerp(c, {1, 1, 1}, 0.12f);
        } else {
            c = Saturate(Lerp(c, {1, 1, 1}, 0.22f), 1.2f);
        }
        r.fill = c;
    }
}

// 7. Thickness of strokes, so big painted blobs read as bodies rather than as ink; then a
// soft volume for every shape: height grows with the distance to the outside.
// Depth 0: within 3 px of the stroke's edge; 1: within 6 px; 2: deeper.
void ShapeVolumes(Pass& p) {
    const int s = p.s, n = p.n;
    Scratch& sc = p.sc;
    {
        uint8_t* e3 = sc.wall.data();  // the widened strokes are no longer needed
        uint8_t* e6 = sc.depth.data() + n;
        MorphMask(sc.solid.data(), e3, p.morphTmp, s, 3, Morph::Erode);
        MorphMask(e3, e6, p.morphTmp, s, 3, Morph::Erode);
        for (int i = 0; i < n; ++i) sc.depth[i] = static_cast<uint8_t>(e3[i] + e6[i]);
    }
    uint8_t* seedMask = sc.wall.data();
    for (int i = 0; i < n; ++i) seedMask[i] = p.label[i] == kOutside;
    Chamfer(seedMask, s, sc.dist.data(), nullptr);
    const float bevel = 26.0f;
    for (int i = 0; i < n; ++i) {
        float d = sc.dist[i] / 3.0f;
        float t = std::min(d / bevel, 1.0f);
        sc.height[i] = bevel * std::sqrt(std::max(0.0f, 1.0f - (1.0f - t) * (1.0f - t)));
        sc.shadow[i] = p.label[i] == kOutside ? 0.0f : 1.0f;
    }
    BoxBlur(sc.height.data(), sc.tmp.data(), s, 3);
    BoxBlur(sc.shadow.data(), sc.tmp.data(), s, 7);
}

// The light of the scene: its direction (from the light source, falling from the viewer's
// side), the half vector for highlights, and where shapes cast their shadow.
struct Light {
    float Lx, Ly, Lz, hx, hy, hz;
    int shX, shY;
};

Light LightOf(const Mood& mood) {
    float lx = mood.sunX - 0.5f, ly = mood.sunY - 0.5f;
    float ll = std::sqrt(lx * lx + ly * ly + 0.8f);
    Light l;
    l.Lx = lx / ll, l.Ly = ly / ll, l.Lz = std::sqrt(0.8f) / ll;
    float hx = l.Lx, hy = l.Ly, hz = l.Lz + 1.0f;
    float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    l.hx = hx / hl, l.hy = hy / hl, l.hz = hz / hl;
    l.shX = static_cast<int>(-l.Lx * 10), l.shY = static_cast<int>(-l.Ly * 10) + 6;
    return l;
}

constexpr int kFibreCell = 20;

// Everything of the backdrop that is separable in x and y, tabled once per render.
struct Backdrop {
    float sunPx, sunPy, sigma2;
    std::vector<float> groundAt, glowX, vigX, fibreWx;
    std::vector<int> fibreCx;
    int lattice;
    std::vector<float> fibre;
    float rimTable[256];
};

void TableBackdrop(const Pass& p, Backdrop& b) {
    const int s = p.s;
    const Mood& mood = p.mood;
    b.sunPx = mood.sunX * s, b.sunPy = mood.sunY * s;
    b.sigma2 = (0.22f * s) * (0.22f * s);
    const float phase = static_cast<float>(Mix64(p.useed ^ 77) % 628) / 100.0f;
    b.groundAt.resize(s), b.glowX.resize(s), b.vigX.resize(s), b.fibreWx.resize(s);
    b.fibreCx.resize(s);
    for (int x = 0; x < s; ++x) {
        float fx = static_cast<float>(x) / s;
        b.groundAt[x] = mood.groundLevel + 0.02f * std::sin(phase + fx * 6.0f) +
                        0.01f * std::sin(phase * 2.0f + fx * 15.0f);
        float dx = x - b.sunPx;
        b.glowX[x] = std::exp(-dx * dx / b.sigma2);
        b.vigX[x] = (fx - 0.5f) * (fx - 0.5f);
        b.fibreCx[x] = x / kFibreCell;
        float t = static_cast<float>(x % kFibreCell) / kFibreCell;
        b.fibreWx[x] = t * t * (3 - 2 * t);
    }
    b.lattice = s / kFibreCell + 2;
    b.fibre.resize(static_cast<size_t>(b.lattice) * b.lattice);
    for (size_t k = 0; k < b.fibre.size(); ++k)
        b.fibre[k] =
            static_cast<float>(Mix64(p.useed ^ 0xF1B3 ^ (k * 0x9E3779B1ull)) & 0xffff) / 32767.5f -
            1.0f;
    for (int k = 0; k < 256; ++k) b.rimTable[k] = 1.0f - 0.16f * std::exp(-(k / 3.0f) * 0.35f);
}

// What the picture has at a pixel before any shape: sky gradient, a gently rolling ground, the
// glow of the light source, tinted paper, stars.
inline ColorF BackdropAt(const Pass& p, const Backdrop& b, int x, int y, float fy, float glowY,
                         bool tintedPaper, ColorF bgTint) {
    const Mood& mood = p.mood;
    const int s = p.s;
    ColorF c;
    const float gl = b.groundAt[x];
    if (fy < gl) {
        c = Lerp(mood.skyTop, mood.skyBottom, fy / std::max(gl, 0.01f));
    } else {
        float t = std::min((fy - gl) / std::max(1.0f - gl, 0.01f), 1.0f);
        c = Lerp(mood.ground, Scale(mood.ground, 0.78f), t);
        float edge = std::min((fy - gl) * s * 0.5f, 1.0f);
        if (edge < 1.0f) c = Lerp(mood.skyBottom, c, edge);
    }
    if (tintedPaper) c = Lerp(c, bgTint, 0.35f);
    c = Lerp(c, mood.light, std::min(b.glowX[x] * glowY, 1.0f) * 0.7f);
    if (mood.stars && fy < gl) {
        int cx = x >> 4, cy = y >> 4;
        uint64_t h = Mix64(p.useed ^ (static_cast<uint64_t>(cx) << 20) ^ cy);
        if (h % 7 == 0) {
            float px = (cx << 4) + static_cast<float>((h >> 8) & 15);
            float py = (cy << 4) + static_cast<float>((h >> 12) & 15);
            float d2 = (x - px) * (x - px) + (y - py) * (y - py);
            if (d2 < 9.0f) {
                float bright =
                    std::exp(-d2 * 0.9f) * (0.5f + static_cast<float>((h >> 16) & 255) / 510.0f);
                c = Lerp(c, {1, 1, 0.92f}, bright);
            }
        }
    }
    return c;
}

// A shape's pixel lit from the smoothed height field, with a watercolour rim, laid over the
// backdrop `c` darkened by the shadow `sh`.
inline ColorF ShapeAt(const Pass& p, const Backdrop& b, const Light& l, int x, int y, int lab,
                      ColorF c, float sh) {
    const int s = p.s;
    const int i = y * s + x;
    const Scratch& sc = p.sc;
    const Mood& mood = p.mood;
    ColorF base;
    if (lab >= 0) {
        base = p.regions[lab].fill;
    } else {
        int j = sc.nearest[i];
        base = Saturate(Lerp(ToF(p.src.rgb.data() + (j >= 0 ? j : i) * 3), {1, 1, 1}, 0.1f), 1.1f);
    }
    int xm = std::max(x - 1, 0), xp = std::min(x + 1, s - 1);
    int ym = std::max(y - 1, 0), yp = std::min(y + 1, s - 1);
    float gx = (sc.height[y * s + xp] - sc.height[y * s + xm]) * 0.5f;
    float gy = (sc.height[yp * s + x] - sc.height[ym * s + x]) * 0.5f;
    float inl = 1.0f / std::sqrt(gx * gx + gy * gy + 1.0f);
    float nx = -gx * inl, ny = -gy * inl, nz = inl;
    float diff = std::max(0.0f, nx * l.Lx + ny * l.Ly + nz * l.Lz);
    float spec = std::max(0.0f, nx * l.hx + ny * l.hy + nz * l.hz);
    spec = spec * spec;
    spec = spec * spec;
    spec = spec * spec;
    spec = spec * spec;  // ^16
    ColorF lit = {base.r * (0.55f + 0.55f * diff * mood.light.r),
                  base.g * (0.55f + 0.55f * diff * mood.light.g),
                  base.b * (0.55f + 0.55f * diff * mood.light.b)};
    // A watercolour rim: pigment gathers at the edge of a wash.
    const uint16_t dq = sc.dist[i];
    lit = Scale(lit, b.rimTable[std::min<int>(dq, 255)]);
    lit = Lerp(lit, mood.light, spec * 0.45f);
    // Soft edge towards the backdrop.
    float a = std::min(1.0f, 0.35f + dq * (0.5f / 3.0f));
    return Lerp(Scale(c, 1.0f - 0.3f * sh), lit, a);
}

// Ink: thin strokes are drawn dark in their own colour; thick painted areas keep their body and
// only get a darker edge.
inline ColorF InkAt(const Pass& p, int i, ColorF c) {
    const Scratch& sc = p.sc;
    const float inkA = sc.ink[i];
    if (inkA > 0) {
        const float thin = sc.depth[i] == 0 ? 1.0f : sc.depth[i] == 1 ? 0.5f : 0.0f;
        if (thin > 0) {
            int j = sc.nearest[i];
            ColorF sk = ToF(p.src.rgb.data() + (j >= 0 ? j : i) * 3);
            ColorF inkC = Chroma(sk) < 0.16f ? Scale(sk, 0.55f) : Saturate(Scale(sk, 0.62f), 1.2f);
            inkC = Lerp(inkC, {0.1f, 0.08f, 0.12f}, 0.25f);
            c = Lerp(c, inkC, inkA * thin * 0.92f);
        }
    }
    return c;
}

// The picture from the steps' results: backdrop, cast shadow, lit shapes, ink, then paper
// (fine grain plus slow fibres) and the grade (warmth, saturation, vignette).
Image Compose(const Pass& p) {
    const int s = p.s;
    const Mood& mood = p.mood;
    const Scratch& sc = p.sc;
    const Light l = LightOf(mood);
    Backdrop b;
    TableBackdrop(p, b);
    const ColorF bgTint = ToF(p.bg);
    const bool tintedPaper = Luma(bgTint) < 0.93f || Chroma(bgTint) > 0.08f;

    Image out(s, s);
    for (int y = 0; y < s; ++y) {
        const float fy = static_cast<float>(y) / s;
        const float dyS = y - b.sunPy;
        const float glowY = mood.glow * std::exp(-dyS * dyS / b.sigma2);
        const float vigY = (fy - 0.5f) * (fy - 0.5f);
        const int fcy = y / kFibreCell;
        float wy = static_cast<float>(y % kFibreCell) / kFibreCell;
        wy = wy * wy * (3 - 2 * wy);
        const float* f0 = b.fibre.data() + fcy * b.lattice;
        const float* f1 = f0 + b.lattice;
        const int sy = std::clamp(y - l.shY, 0, s - 1);
        uint8_t* o = out.Row(y);
        for (int x = 0; x < s; ++x) {
            const int i = y * s + x;
            ColorF c = BackdropAt(p, b, x, y, fy, glowY, tintedPaper, bgTint);
            const float sh = sc.shadow[sy * s + std::clamp(x - l.shX, 0, s - 1)];
            const int lab = p.label[i];
            if (lab != kOutside)
                c = ShapeAt(p, b, l, x, y, lab, c, sh);
            else
                c = Scale(c, 1.0f - 0.3f * sh);
            c = InkAt(p, i, c);
            float grain =
                static_cast<float>(Mix64(static_cast<uint64_t>(i) ^ p.useed) & 255) / 255.0f - 0.5f;
            const int cx = b.fibreCx[x];
            const float wx = b.fibreWx[x];
            float top = f0[cx] + (f0[cx + 1] - f0[cx]) * wx;
            float bot = f1[cx] + (f1[cx + 1] - f1[cx]) * wx;
            float paper = 1.0f + 0.035f * grain + 0.02f * (top + (bot - top) * wy);
            c = Scale(c, paper * (1.0f - 0.35f * (b.vigX[x] + vigY)));
            c.r *= 1.0f + 0.06f * mood.warmth;
            c.b *= 1.0f - 0.06f * mood.warmth;
            if (mood.saturation != 1.0f) c = Saturate(c, mood.saturation);
            o[x * 3 + 0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            o[x * 3 + 1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            o[x * 3 + 2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    return out;
}

}  // namespace

Generated SketchRenderer::Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) {
    Generated g;
    if (sketch.pixels.Empty()) {
        g.error = "the sketch has no pixels";
        return g;
    }
    g.image = Render(sketch.pixels, prompt, seed);
    return g;
}

Image SketchRenderer::Render(const Image& input, std::string_view prompt, int64_t seed) const {
    thread_local Scratch sc;
    Pass p(sc);
    p.s = size_;
    p.n = size_ * size_;
    p.useed = static_cast<uint64_t>(seed);
    p.src = Resample(input, p.s, p.s);
    sc.Resize(static_cast<size_t>(p.n));
    p.mood = MoodFromPrompt(prompt, p.useed);
    p.bg = EstimateBackground(p.src);
    p.label = sc.label.data();
    p.morphTmp = reinterpret_cast<uint8_t*>(sc.tmp.data());

    FindStrokes(p);
    WidenStrokes(p);
    FloodOutside(p);
    LabelRegions(p);
    SplitRing(p);
    ColourRegions(p);
    ShapeVolumes(p);
    return Compose(p);
}

}  // namespace sbserver
