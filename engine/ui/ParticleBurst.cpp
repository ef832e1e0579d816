/*
 * Simulates a burst of pieces on the CPU. Play seeds the generator and fills the particle list,
 * then Update passes the frame time to Advance, which moves the pieces and removes expired ones.
 * An empty list means the burst is over.
 */
#include "engine/ui/ParticleBurst.h"

#include <cmath>

#include "engine/core/Application.h"

namespace eng {

namespace {
// xorshift32: small, fast, deterministic across platforms.
uint32_t Next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
float Uniform(uint32_t& s, float lo, float hi) {
    // Picks one of 100000 even steps starting at lo.
    return lo + (hi - lo) * static_cast<float>(Next(s) % 100000u) / 100000.0f;
}
}  // namespace

void ParticleBurst::Play() {
    // Each play of the same burst differs, but the sequence is fixed by the seed.
    rng_ = settings_.seed * 2654435761u + static_cast<uint32_t>(++plays_) * 40503u;
    // Xorshift never leaves a state of zero.
    if (rng_ == 0) rng_ = 1;
    MarkDirty();
    particles_.clear();
    particles_.reserve(static_cast<size_t>(settings_.count));
    for (int i = 0; i < settings_.count; ++i) {
        Particle p;
        float half = settings_.spreadDegrees / 2;
        // 90 degrees is straight up; a spread of 360 gives -90 to 270, the full circle.
        float angle = (90 + Uniform(rng_, -half, half)) * math::Pi / 180.0f;
        float speed = Uniform(rng_, settings_.minSpeed, settings_.maxSpeed);
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.rotation = Uniform(rng_, 0, 360);
        p.spin = Uniform(rng_, -540, 540);
        if (!settings_.colors.empty())
            p.color = settings_.colors[Next(rng_) % settings_.colors.size()];
        particles_.push_back(p);
    }
}

void ParticleBurst::Update() {
    auto* app = Application::Current();
    Advance(app ? app->time().deltaTime : 1.0f / 60.0f);
}

void ParticleBurst::Advance(float dt) {
    if (particles_.empty() || dt <= 0) return;
    MarkDirty();
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity.y -= settings_.gravity * dt;
        // The power makes drag independent of frame rate: one second keeps 35% of the speed,
        // whether taken in one step or many.
        p.velocity = p.velocity * std::pow(0.35f, dt);  // air drag
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
    }
    std::erase_if(particles_, [&](const Particle& p) { return p.age >= settings_.lifetime; });
}

}  // namespace eng
