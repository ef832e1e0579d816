/*
 * Forwards each picture request to the NetworkGroup that Pool finds at that moment, so no pointer
 * is kept between calls and a scene without a group yields a rejected promise that callers handle
 * like a failed request.
 */
#include "app/play/RenderSource.h"

#include "app/backend/NetworkGroup.h"
#include "app/core/Pool.h"

namespace Qor {

eng::Promise<std::optional<GenImageResponse>> NetworkRenderSource::GenerateImage(
    bool isNeedLoading, bool isCompleteImage) {
    if (auto* network = Pool::Find<NetworkGroup>())
        return network->GenerateImage(isNeedLoading, isCompleteImage);
    return eng::Promise<std::optional<GenImageResponse>>::Rejected(
        eng::Rejection::Because("no NetworkGroup in the scene"));
}

eng::Promise<std::optional<GetImagePreviewResponse>> NetworkRenderSource::GetImagePreview(
    int level) {
    if (auto* network = Pool::Find<NetworkGroup>()) return network->GetImagePreview(level);
    return eng::Promise<std::optional<GetImagePreviewResponse>>::Rejected(
        eng::Rejection::Because("no NetworkGroup in the scene"));
}

bool NetworkRenderSource::IsOffline() const {
    auto* network = Pool::Find<NetworkGroup>();
    // False when there is no group: only a NetworkGroup can report offline.
    return network && network->IsBackendUnreachable();
}

}  // namespace Qor
