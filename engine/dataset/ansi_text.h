// The dataset components' view of the Windows-1252 codec. The codec itself
// lives in the storage layer, which converts file names with it too.
#pragma once

#include "engine/storage/ansi_codec.h"
