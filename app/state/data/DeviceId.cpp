/*
 * Builds the device identifier on first request and keeps it for the process: a digest of a fixed
 * prefix plus the machine id, or plus four random numbers when no id file serves.
 */
#include "app/state/data/DeviceId.h"

#include <fstream>
#include <random>

#include "engine/platform/prefs/Crypto.h"

namespace Qor {
namespace {

std::string ReadMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        // An id under 16 characters counts as missing, so the next path is tried.
        if (in >> id && id.size() >= 16) return id;
    }
    return {};
}

std::string Make() {
    std::string machine = ReadMachineId();
    if (machine.empty()) {
        std::random_device rd;
        for (int i = 0; i < 4; ++i) machine += std::to_string(rd());
    }
    return eng::crypto::Md5Hex(eng::crypto::AsBytes("sketchbloom-device:" + machine));
}

}  // namespace

std::string DeviceUniqueIdentifier() {
    static const std::string id = Make();
    return id;
}

}  // namespace Qor
