/*
 * Defines the two warehouse codes shared by the document windows.
 */
#include "documents/framework/transaccion_data.h"

int32_t DepSource = 0;
int32_t DepTarget = 0;
