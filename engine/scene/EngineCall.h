#pragma once
// Runs one engine call on a behaviour; an exception is logged with where it came from and goes
// no further, so one failing behaviour cannot stop the frame for the others.
#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace eng {

template <class F>
void EngineCall(const char* what, const std::string& objectName, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string("exception in ") + what + " of '" + objectName + "': " + e.what());
    } catch (...) {
        Log::Error(std::string("unknown exception in ") + what + " of '" + objectName + "'");
    }
}

}  // namespace eng
