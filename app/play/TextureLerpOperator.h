#pragma once
// Cross-fades between two encoded pictures (PNG or JPEG), one blend step per frame, for the
// recap of the result screen. One instance in the scene (Instance, set when it starts). Main
// thread; the per-pixel blend runs on the job pool and is waited for within the frame, so no
// texture or array is touched by two threads at once.
//
//   auto* lerp = Qor::TextureLerpOperator::Instance;
//   lerp->StartLerp(frameA, frameB, 1.0f,          // hosted by the operator; the caller goes on
//                   [this](const auto& tex) { RenderTimeLineCallBack(tex); });
//
// Every step goes to the sink given with the fade (the result screen passes its
// RenderTimeLineCallBack), or else to the operator's default sink.
// The three textures are the operator's: the decoded pair is replaced per fade, the result
// texture is made once (again only when the pictures change size, see ScheduleLerpJob).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/_BaseBehaviour.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/async/Task.h"
#include "engine/graphics/Texture.h"

namespace eng {
class JobPool;
}

namespace Qor {

class TextureLerpOperator : public _BaseBehaviour {
public:
    using TextureRef = std::shared_ptr<eng::Texture>;
    using StepSink = std::function<void(const TextureRef& resultTexture)>;

    static TextureLerpOperator* Instance;

    // The fade routine; run it on the frame loop hosted by this operator (StartLerp does).
    // Each step: t = clamp(elapsed / duration), blend on the pool in batches of 64, wait for the
    // end of the frame, upload into the result texture and hand it to the sink. The last step has
    // t = 1, so a fade ends showing exactly the second picture. duration <= 0 shows nothing.
    // A picture that does not decode ends the fade at once (logged). Pictures of another size
    // than the result texture remake it at the new size; a second picture of another size than
    // the first is resampled to the first's size.
    eng::Task<void> ScheduleLerpJob(std::vector<uint8_t> byteFrom, std::vector<uint8_t> byteTo,
                                    float duration, StepSink onStep = {});
    eng::RoutineHandle StartLerp(std::vector<uint8_t> byteFrom, std::vector<uint8_t> byteTo,
                                 float duration, StepSink onStep = {});

    // Nearest-neighbour copy of `src` at width x height, RGBA8: a second picture of another size
    // is brought to the first's. Any thread.
    static TextureRef Resample(const eng::Texture& src, int width, int height);

    void SetStepSink(StepSink sink) { stepSink_ = std::move(sink); }
    // Tests and benchmarks run the blend on a pool of their own; null: the shared pool.
    void SetJobPool(eng::JobPool* pool) { pool_ = pool; }

    const TextureRef& resultTexture() const { return _resultTexture; }
    int fadesRunning() const { return fadesRunning_; }

    void Start() override;
    void OnDestroy() override;

private:
    static TextureRef Decode(const std::vector<uint8_t>& bytes, const char* which);

    TextureRef _fromTexture;
    TextureRef _toTexture;
    TextureRef _resultTexture;
    StepSink stepSink_;
    eng::JobPool* pool_ = nullptr;
    int fadesRunning_ = 0;
};

}  // namespace Qor
