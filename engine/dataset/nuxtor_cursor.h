// The engine cursor as the dataset layer includes it.
#pragma once

#include "engine/cursor/data_cursor.h"
