/*
 * Adds rotateVector scaled by the frame time to the local angles, so the turn rate holds at any
 * frame rate: -90 over 0.02 seconds is -1.8 degrees.
 */
#include "app/ui/AutoRotate.h"

#include "engine/core/Application.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

void AutoRotate::Update() {
    auto* rt = eng::GetRect(gameObject());
    auto* app = eng::Application::Current();
    if (!rt || !app) return;
    const float dt = app->time().deltaTime;
    auto angles = rt->localEulerAngles();
    angles.x += rotateVector.x * dt;
    angles.y += rotateVector.y * dt;
    angles.z += rotateVector.z * dt;
    rt->SetLocalEulerAngles(angles);
}

}  // namespace Qor
