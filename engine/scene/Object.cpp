/*
 * Numbers objects from 1 with an atomic counter and creates their liveness tokens.
 */
#include "engine/scene/Object.h"

#include <atomic>

namespace eng {
namespace {
std::atomic<int> g_nextInstanceId{1};
}

Object::Object() : instanceId_(g_nextInstanceId++), alive_(std::make_shared<char>(1)) {}
Object::~Object() = default;

}  // namespace eng
