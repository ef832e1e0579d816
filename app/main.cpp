#include <cstdio>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
    eng::Application app;
    eng::Log::Info("sketchbloom: nothing to run yet");
    return 0;
}
