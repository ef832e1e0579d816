/*
 * Builds the backend's scene object and its failure panel under separate parents, then stores the
 * panel's address in the group that is returned.
 */
#include "app/backend/NetworkObjects.h"

#include "app/backend/NetworkGroup.h"
#include "app/backend/StartupFailurePanel.h"
#include "engine/scene/GameObject.h"

namespace Qor {

NetworkGroup& BuildNetworkObjects(eng::GameObject& parent, eng::GameObject& uiParent) {
    auto& network = parent.AddChild("NetworkGroup").AddComponent<NetworkGroup>();
    network.startupFailurePanel = &BuildStartupFailurePanel(uiParent);
    return network;
}

}  // namespace Qor
