#pragma once
// Where the in-game screen gets its pictures: the backend's generation and level-preview calls.
// The screen talks to this seam; the application's implementation is the NetworkGroup in the
// scene, and a test may put a scripted source in its place to decide when answers arrive.
// Main thread.
#include <memory>
#include <optional>

#include "app/records/GenImageResponse.h"
#include "app/records/GetImagePreviewResponse.h"
#include "engine/async/Promise.h"

namespace Qor {

class IRenderSource {
public:
    virtual ~IRenderSource() = default;
    // The generation body is built from the session at the moment of the call.
    virtual eng::Promise<std::optional<GenImageResponse>> GenerateImage(bool isNeedLoading,
                                                                        bool isCompleteImage) = 0;
    virtual eng::Promise<std::optional<GetImagePreviewResponse>> GetImagePreview(int level) = 0;
    // The backend could not be reached by the latest exchange (the live card says so).
    virtual bool IsOffline() const { return false; }
};

// Network()->GenerateImage / GetImagePreview, looked up at each call; rejected while there is
// no NetworkGroup in the scene.
class NetworkRenderSource final : public IRenderSource {
public:
    eng::Promise<std::optional<GenImageResponse>> GenerateImage(bool isNeedLoading,
                                                                bool isCompleteImage) override;
    eng::Promise<std::optional<GetImagePreviewResponse>> GetImagePreview(int level) override;
    bool IsOffline() const override;
};

}  // namespace Qor
