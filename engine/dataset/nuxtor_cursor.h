// The engine cursor as the dataset layer includes it. The cursor declares
// its own copy of TFieldCharCase, which the dataset layer declares as well
// (field_type.h); the cursor's copy, used by none of its operations, is
// kept out of the way here. Dataset units include the cursor only through
// this header.
#pragma once

#define TFieldCharCase TDataCursorFieldCharCase
#define fcNoChange kDataCursorNoChange
#define fcLowerCase kDataCursorLowerCase
#define fcUpperCase kDataCursorUpperCase
#include "engine/cursor/data_cursor.h"
#undef TFieldCharCase
#undef fcNoChange
#undef fcLowerCase
#undef fcUpperCase
