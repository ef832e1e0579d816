#pragma once
// Facts about the application and the machine it runs on, as reports and the support mail
// name them.
#include <string>

namespace Qor::AppFacts {

inline constexpr const char* PRODUCT_NAME = "Sketchbloom";
inline constexpr const char* IDENTIFIER = "com.sketchbloom.app";
// The machine ("x86_64") and the operating system ("Linux 6.1.0"), from uname.
std::string DeviceModel();
std::string OperatingSystem();

}  // namespace Qor::AppFacts
