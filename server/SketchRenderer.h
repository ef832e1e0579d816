#pragma once
// The built-in generator: turns a sketch into a finished-looking picture without any model.
// It finds the sketch's background and strokes, fills the regions that strokes enclose with the
// strokes' colours (or the prompt's palette for neutral pens), gives every shape a soft volume
// lit from the scene's light, inks the strokes, sets it all on a backdrop chosen from the
// prompt's words, and grains it like paper. Deterministic in (sketch, prompt, seed); no state,
// so one instance serves every worker.
#include "server/Generator.h"

namespace sbserver {

class SketchRenderer final : public Generator {
public:
    explicit SketchRenderer(int outputSize = 512) : size_(outputSize) {}
    std::string_view Name() const override { return "builtin"; }
    Generated Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) override;

    // The same, straight to pixels.
    Image Render(const Image& sketch, std::string_view prompt, int64_t seed) const;

private:
    int size_;
};

}  // namespace sbserver
