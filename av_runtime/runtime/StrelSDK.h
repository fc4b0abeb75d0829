#pragma once

// The engine adapter lives with its feature parts in adapter/.
#include "adapter/StrelSDK.h"
