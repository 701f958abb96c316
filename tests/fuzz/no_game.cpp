// The fuzz targets run parts of the engine without the game. The engine's start-up calls the
// game's hook, so it must exist to link; nothing here ever launches.
#include "engine/application.h"

extern "C" void stage_app_init(void*, void*) {}
