#pragma once
// A one-shot burst of confetti pieces from the element's centre: each piece flies out with a
// random direction and speed, falls under gravity, spins, and fades out at the end of its life.
// Drawn by the renderer as small tinted rectangles. Uses scaled frame time; deterministic for a
// given seed.
//
//   auto& confetti = rt.gameObject().AddComponent<eng::ParticleBurst>();
//   confetti.Play();
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/graphics/Color.h"
#include "engine/ui/Graphic.h"

namespace eng {

struct ParticleSettings {
    int count = 80;
    float minSpeed = 600, maxSpeed = 1500;  // canvas units per second
    float spreadDegrees = 360;              // around straight up
    float gravity = 1800;                   // units per second squared, downwards
    float lifetime = 1.6f;                  // seconds
    Vector2 pieceSize{26, 14};
    std::vector<Color> colors{{1.0f, 0.42f, 0.42f},
                              {1.0f, 0.8f, 0.3f},
                              {0.36f, 0.8f, 0.6f},
                              {0.36f, 0.6f, 1.0f},
                              {0.7f, 0.5f, 1.0f}};
    uint32_t seed = 1;
};

struct Particle {
    Vector2 position;  // local, from the element's pivot
    Vector2 velocity;
    float rotation = 0, spin = 0;  // degrees, degrees per second
    float age = 0;
    Color color;
};

class ParticleBurst : public Graphic {
public:
    ParticleBurst() { SetRaycastTarget(false); }

    // Changing the settings redraws the burst.
    ParticleSettings& settings() {
        MarkDirty();
        return settings_;
    }
    void Play();
    void Stop() {
        if (particles_.empty()) return;
        particles_.clear();
        MarkDirty();
    }
    bool isPlaying() const { return !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }
    float lifetime() const { return settings_.lifetime; }

    void Update() override;
    // Moves every piece by dt seconds (Update passes the frame's delta).
    void Advance(float dt);

    void Draw(DrawContext& ctx) const override;

private:
    ParticleSettings settings_;
    std::vector<Particle> particles_;
    uint32_t rng_ = 1;
    int plays_ = 0;
};

}  // namespace eng
