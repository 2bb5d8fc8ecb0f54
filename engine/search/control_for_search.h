// The parts of the engine control that the search reads and calls: clock, state,
// settings, the command poll, the game globals.
#pragma once

#include <cstdint>

#include "engine/board/qgen.h"
#include "engine/control/clock.h"
#include "engine/control/command.h"
#include "engine/control/game.h"
#include "engine/control/settings.h"
#include "engine/control/state.h"
