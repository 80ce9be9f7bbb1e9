// The engine instance's routines on the engine's trigger and write-error
// hooks: they present the engine's session, directory and cursor as the
// session and database components and a TNUXTORRecord kept with the cursor,
// and call the instance's events.
#pragma once

#include <cstdint>
#include <exception>

#include "engine/storage/engine_hooks.h"

namespace nuxtor::engine_events {

// `client` is the TNUXTOREngineInstance. Nothing happens without one of the
// six trigger events.
void TriggerRoutine(void* client, uint8_t trigger_type, TEngineCallbackSession* session, TDataDirectory* database,
                    TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer,
                    const uint8_t* previous_record_buffer);
// Hands the matching error event the record and takes its action as the
// engine's answer; without one the answer stays (raise).
void ErrorRoutine(void* client, uint8_t error_type, TEngineCallbackSession* session, TDataDirectory* database,
                  TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer, const std::exception& error,
                  uint8_t& answer);

}  // namespace nuxtor::engine_events
