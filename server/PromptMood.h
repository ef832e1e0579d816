#pragma once
// Reads a palette and a mood out of a prompt: a built-in table of scene words ("sunset", "ocean",
// "night", ...) and colour words ("red", "golden", ...); prompts that name no scene get one
// chosen by the seed, so every (prompt, seed) pair has a stable look.
#include <cstdint>
#include <string_view>
#include <vector>

#include "server/Image.h"

namespace sbserver {

struct ColorF {
    float r = 0, g = 0, b = 0;
};

struct Mood {
    ColorF skyTop;                // top of the backdrop
    ColorF skyBottom;             // horizon
    ColorF ground;                // bottom band
    ColorF light;                 // colour of the light falling on shapes
    std::vector<ColorF> accents;  // fills for regions drawn in a neutral pen colour
    float groundLevel = 0.78f;    // 0..1 from the top where the ground band starts; > 1 for none
    float sunX = 0.72f, sunY = 0.22f;  // light source position (0..1)
    float glow = 0.5f;                 // strength of the soft light around the source
    bool stars = false;                // night skies get a sprinkle of stars
    float warmth = 0.0f;               // -1 cool .. +1 warm colour grade
    float saturation = 1.0f;           // grade
};

// Lower-cased words of the prompt, ASCII letters only.
std::vector<std::string_view> PromptWords(std::string_view prompt, std::vector<char>& storage);

Mood MoodFromPrompt(std::string_view prompt, uint64_t seed);

// Stable 64-bit mixing used for every seeded choice of the generator.
uint64_t Mix64(uint64_t x);
uint64_t HashText(std::string_view text, uint64_t seed);

}  // namespace sbserver
