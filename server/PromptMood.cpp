/*
 * Turns a prompt and a seed into the colours and light of a picture. The prompt is cut into
 * lower-case words, which are looked up in two constant tables, one of scenes and one of colours.
 * Up to two scenes are kept and mixed, and the seed picks a scene when no word matches one. The
 * seed also turns the accent order and shifts the light source. Nothing is kept between calls, so
 * equal input gives an equal result, and editing a table row or a mixing constant changes the look
 * of existing prompts.
 */
#include "server/PromptMood.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace sbserver {

// The splitmix64 step. Each xor-shift and each odd multiplication can be undone, so two different
// inputs never share an output. Unsigned overflow wraps by definition and is relied on here.
uint64_t Mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Folds in one byte at a time, so letter order counts, and an empty text still gives a value that
// depends on the seed. Reading bytes as unsigned char keeps the result independent of whether char
// is signed.
uint64_t HashText(std::string_view text, uint64_t seed) {
    uint64_t h = 1469598103934665603ull ^ Mix64(seed);
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return Mix64(h);
}

namespace {

// Takes 0xRRGGBB: 0xff8a80 becomes 1.0, 138/255 = 0.54 and 128/255 = 0.50.
constexpr ColorF Hex(uint32_t v) {
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f};
}

// Rows of kScenes are filled by position, so the field order here has to match them. A groundLevel
// of 1.2 lies below the picture and leaves out the ground band.
struct Scene {
    const char* words[8];
    uint32_t skyTop, skyBottom, ground, light;
    uint32_t accents[4];
    float groundLevel, sunY, glow, warmth, saturation;
    bool stars;
};

// Scene presets. Index 0..kGenericScenes-1 are also the seed's choices for prompts without a
// scene word, so keep the friendly daylight ones first.
constexpr Scene kScenes[] = {
    {{"meadow", "field", "park", "spring", "grass", "picnic", "farm", "hill"},
     0x8fd3ff,
     0xe8f6ff,
     0x9ad26a,
     0xfff4d6,
     {0xff8a80, 0xffd54f, 0x81c784, 0x64b5f6},
     0.74f,
     0.2f,
     0.45f,
     0.15f,
     1.05f,
     false},
    {{"garden", "flower", "flowers", "bloom", "rose", "tulip", "blossom", "petal"},
     0xbfe6ff,
     0xfdf0f6,
     0x8bc86f,
     0xfff0e0,
     {0xf06292, 0xffb74d, 0xba68c8, 0xfff176},
     0.76f,
     0.2f,
     0.5f,
     0.2f,
     1.1f,
     false},
    {{"beach", "summer", "island", "tropical", "sand", "palm", "vacation", "surf"},
     0x6ec6ff,
     0xd9f4ff,
     0xf3d9a4,
     0xfff6e0,
     {0xffb300, 0x26c6da, 0xff7043, 0x66bb6a},
     0.8f,
     0.18f,
     0.6f,
     0.3f,
     1.1f,
     false},
    {{"cozy", "home", "house", "room", "kitchen", "cottage", "village", "town"},
     0xffe0b2,
     0xfff8ee,
     0xd7b48a,
     0xffe9c4,
     {0xe57373, 0x8d6e63, 0xffca28, 0x4db6ac},
     0.8f,
     0.25f,
     0.45f,
     0.45f,
     1.0f,
     false},
    {{"candy", "cake", "dessert", "sweet", "cupcake", "party", "birthday", "toy"},
     0xffd1ec,
     0xfff3fa,
     0xf8bbd0,
     0xfff0f8,
     {0xf48fb1, 0x80deea, 0xfff59d, 0xce93d8},
     0.82f,
     0.25f,
     0.5f,
     0.2f,
     1.05f,
     false},
    {{"sunset", "dusk", "evening", "sunrise", "dawn", "twilight", "autumn", "fall"},
     0xff8a65,
     0xffd9a0,
     0x8d6e63,
     0xffc27a,
     {0xff7043, 0xffb74d, 0xab47bc, 0xe53935},
     0.78f,
     0.62f,
     0.85f,
     0.75f,
     1.1f,
     false},
    {{"ocean", "sea", "underwater", "fish", "whale", "reef", "coral", "wave"},
     0x2a7fc9,
     0x7fd3f0,
     0x1f5f8b,
     0xd6f5ff,
     {0xff8a65, 0xffd54f, 0x4dd0e1, 0xf06292},
     1.2f,
     0.05f,
     0.55f,
     -0.5f,
     1.05f,
     false},
    {{"forest", "jungle", "woods", "tree", "trees", "leaf", "nature", "mushroom"},
     0xa5d6a7,
     0xe8f5e9,
     0x558b2f,
     0xf1ffd8,
     {0x66bb6a, 0x8d6e63, 0xffb74d, 0xaed581},
     0.74f,
     0.18f,
     0.45f,
     0.05f,
     1.05f,
     false},
    {{"night", "moon", "midnight", "dark", "dream", "sleep", "owl", "lantern"},
     0x141b4d,
     0x3d3f8f,
     0x232a52,
     0xc8d2ff,
     {0xffd54f, 0x7986cb, 0x4fc3f7, 0xf48fb1},
     0.82f,
     0.18f,
     0.6f,
     -0.4f,
     1.0f,
     true},
    {{"space", "galaxy", "planet", "rocket", "star", "stars", "astronaut", "cosmic"},
     0x0b0c2a,
     0x3a1c71,
     0x1c1040,
     0xe0d0ff,
     {0xff80ab, 0x80d8ff, 0xffe57f, 0xb388ff},
     1.2f,
     0.3f,
     0.7f,
     -0.2f,
     1.15f,
     true},
    {{"snow", "winter", "ice", "frozen", "christmas", "snowman", "penguin", "arctic"},
     0xb3dcff,
     0xf4fbff,
     0xf5f9ff,
     0xf0f8ff,
     {0xe53935, 0x4fc3f7, 0x81c784, 0xffd54f},
     0.76f,
     0.2f,
     0.4f,
     -0.6f,
     0.95f,
     false},
    {{"desert", "cactus", "canyon", "pyramid", "camel", "dune", "dry", "western"},
     0xffc46b,
     0xffe9c2,
     0xe0a96d,
     0xfff0cf,
     {0x66bb6a, 0xef6c00, 0xd84315, 0x8d6e63},
     0.75f,
     0.2f,
     0.7f,
     0.8f,
     1.05f,
     false},
    {{"fire", "volcano", "dragon", "lava", "flame", "hot", "magma", "phoenix"},
     0x5d1a1a,
     0xff7043,
     0x3e2723,
     0xffb74d,
     {0xff5722, 0xffc107, 0xd50000, 0xff9800},
     0.8f,
     0.6f,
     0.9f,
     0.9f,
     1.15f,
     false},
    {{"rain", "storm", "cloud", "cloudy", "city", "street", "robot", "castle"},
     0x90a4ae,
     0xe3e9ef,
     0x78909c,
     0xe8eef5,
     {0x5c6bc0, 0xffca28, 0x26a69a, 0xef5350},
     0.8f,
     0.2f,
     0.3f,
     -0.25f,
     0.9f,
     false},
    {{"fairy", "magic", "unicorn", "rainbow", "princess", "wizard", "fantasy", "pastel"},
     0xd1c4e9,
     0xfce4ec,
     0xb2dfdb,
     0xfff5ff,
     {0xf48fb1, 0x9575cd, 0x4dd0e1, 0xfff176},
     0.8f,
     0.22f,
     0.65f,
     0.1f,
     1.1f,
     false},
};
// Serves as a divisor, so it must stay above 0 and no larger than the table.
constexpr int kGenericScenes = 5;

struct ColorWord {
    const char* word;
    uint32_t color;
};

// Whole words are compared, hence separate rows for gold and golden. A word may also stand in
// kScenes: coral picks the ocean scene and adds its colour as an accent.
constexpr ColorWord kColorWords[] = {
    {"red", 0xe53935},      {"crimson", 0xc62828},   {"orange", 0xfb8c00}, {"yellow", 0xfdd835},
    {"gold", 0xffc107},     {"golden", 0xffc107},    {"green", 0x43a047},  {"lime", 0xc0ca33},
    {"teal", 0x00897b},     {"cyan", 0x00bcd4},      {"blue", 0x1e88e5},   {"navy", 0x283593},
    {"purple", 0x8e24aa},   {"violet", 0x7e57c2},    {"pink", 0xec407a},   {"magenta", 0xd81b60},
    {"brown", 0x795548},    {"white", 0xfafafa},     {"black", 0x37474f},  {"gray", 0x9e9e9e},
    {"grey", 0x9e9e9e},     {"silver", 0xcfd8dc},    {"mint", 0x80cbc4},   {"peach", 0xffab91},
    {"lavender", 0xb39ddb}, {"turquoise", 0x26c6da}, {"beige", 0xd7ccc8},  {"coral", 0xff7f50},
    {"cherry", 0xd81b60},
};

ColorF Lerp(ColorF a, ColorF b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

// The returned views point into storage, so the caller must keep it alive and unchanged while
// using them. Anything but a letter ends a word: "Red-Fox 2!" gives red and fox.
std::vector<std::string_view> PromptWords(std::string_view prompt, std::vector<char>& storage) {
    storage.assign(prompt.begin(), prompt.end());
    std::vector<std::string_view> words;
    size_t start = std::string_view::npos;
    // Runs one step past the end so that a word reaching the last character is still closed and
    // stored.
    for (size_t i = 0; i <= storage.size(); ++i) {
        // The cast is needed because isalpha is undefined for negative char values, which bytes of
        // non-ASCII text can be.
        bool letter = i < storage.size() && std::isalpha(static_cast<unsigned char>(storage[i]));
        if (letter) {
            storage[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(storage[i])));
            if (start == std::string_view::npos) start = i;
        } else if (start != std::string_view::npos) {
            words.emplace_back(storage.data() + start, i - start);
            start = std::string_view::npos;
        }
    }
    return words;
}

Mood MoodFromPrompt(std::string_view prompt, uint64_t seed) {
    std::vector<char> storage;
    auto words = PromptWords(prompt, storage);

    // The first scene word wins; a later one blends in a little so "snowy forest" still reads
    // as both.
    int first = -1, second = -1;
    std::vector<ColorF> named;
    for (auto w : words) {
        for (int s = 0; s < static_cast<int>(std::size(kScenes)); ++s) {
            for (const char* sw : kScenes[s].words) {
                // A row with fewer than eight words would end in nullptr, which must not reach the
                // comparison.
                if (sw && w == sw) {
                    // The two indices differ once both are set; a repeated scene changes nothing
                    // and a third is ignored. "forest night" gives 7 and 8, which the stars rule
                    // below swaps, so night supplies the sky.
                    if (first < 0)
                        first = s;
                    else if (second < 0 && s != first)
                        second = s;
                }
            }
        }
        for (const auto& cw : kColorWords) {
            if (w == cw.word) named.push_back(Hex(cw.color));
        }
    }
    // Night and space decide the light whatever else the prompt names.
    if (second >= 0 && kScenes[second].stars && !kScenes[first].stars) std::swap(first, second);
    // Hashes the prompt as typed, so case and punctuation count here, unlike in the word lookup.
    if (first < 0) first = static_cast<int>(HashText(prompt, seed) % kGenericScenes);

    const Scene& sc = kScenes[first];
    Mood m;
    m.skyTop = Hex(sc.skyTop);
    m.skyBottom = Hex(sc.skyBottom);
    m.ground = Hex(sc.ground);
    m.light = Hex(sc.light);
    m.groundLevel = sc.groundLevel;
    m.sunY = sc.sunY;
    m.glow = sc.glow;
    m.warmth = sc.warmth;
    m.saturation = sc.saturation;
    m.stars = sc.stars;
    if (second >= 0) {
        // The second scene colours the ground and the shapes, never the sky: the first word
        // decides whether it is day or night.
        const Scene& s2 = kScenes[second];
        m.ground = Lerp(m.ground, Hex(s2.ground), 0.35f);
        // Snow with forest gives -0.6 * 0.7 + 0.05 * 0.3 = -0.405, still a cool grade.
        m.warmth = m.warmth * 0.7f + s2.warmth * 0.3f;
    }
    // Named colours come first among the accents, then the scene's own, rotated by the seed.
    m.accents = named;
    // Depends on the seed alone, so different prompts with one seed share the same rotation and
    // light shift.
    uint64_t r = Mix64(seed ^ 0x5eedull);
    // With r % 4 == 2 the scene's accents follow in the order 2, 3, 0, 1. All four are added, so
    // the list is never empty.
    for (int i = 0; i < 4; ++i) m.accents.push_back(Hex(sc.accents[(i + r) % 4]));
    if (second >= 0) m.accents.push_back(Hex(kScenes[second].accents[r % 4]));
    // The seed moves the light a little so two seeds of one prompt differ visibly.
    m.sunX = 0.2f + static_cast<float>((r >> 8) % 1000) / 1000.0f * 0.6f;
    // Shifts the scene's height by -0.05 to just under +0.05: a remainder of 75 turns 0.2 into
    // 0.225.
    m.sunY = sc.sunY + (static_cast<float>((r >> 20) % 100) / 100.0f - 0.5f) * 0.1f;
    return m;
}

}  // namespace sbserver
