#pragma once
// The device's unique identifier: stable for this machine, and not the machine id itself (it is
// hashed with an application-specific prefix, so other programs' identifiers cannot be
// correlated with ours). When the machine has no id, a random one is made once per process;
// the player record keeps whatever it was given.
#include <string>

namespace Qor {

std::string DeviceUniqueIdentifier();

}  // namespace Qor
