/*
 * Both functions query uname afresh and return "unknown" when it fails, so callers get text
 * without handling an error.
 */
#include "app/services/Platform/AppFacts.h"

#include <sys/utsname.h>

namespace Qor::AppFacts {

std::string DeviceModel() {
    utsname u{};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
}

std::string OperatingSystem() {
    utsname u{};
    return ::uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : std::string("unknown");
}

}  // namespace Qor::AppFacts
