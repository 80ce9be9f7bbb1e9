// Operating-system failures as engine error codes. Errors are described by
// the native error numbers the engine's codes were defined against (2 file
// not found, 5 access denied, 32 sharing violation, ...); a Linux errno is
// first mapped onto that native number, then onto the engine code.
#pragma once

#include <cstdint>

namespace nuxtor {

// Native error numbers used by the mapping.
inline constexpr uint32_t kNativeFileNotFound = 2;
inline constexpr uint32_t kNativePathNotFound = 3;
inline constexpr uint32_t kNativeTooManyOpenFiles = 4;
inline constexpr uint32_t kNativeAccessDenied = 5;
inline constexpr uint32_t kNativeInvalidHandle = 6;
inline constexpr uint32_t kNativeNotEnoughMemory = 8;
inline constexpr uint32_t kNativeOutOfMemory = 14;
inline constexpr uint32_t kNativeInvalidDrive = 15;
inline constexpr uint32_t kNativeNotSameDevice = 17;
inline constexpr uint32_t kNativeSharingViolation = 32;
inline constexpr uint32_t kNativeNetworkAccessDenied = 65;
inline constexpr uint32_t kNativeAlreadyExists = 183;
// Any errno without a counterpart above.
inline constexpr uint32_t kNativeUnmapped = 0xFFFFFFFF;

// The native error number that a Linux errno stands for; kNativeUnmapped
// when it has none. EAGAIN/EWOULDBLOCK (a refused non-blocking lock on the
// share byte) is the sharing violation.
uint32_t NativeErrorForErrno(int error_number);

// Engine code of a native error: 11010, 11012, 11013, 11014, 11016, 11023,
// 11025, or 11047 for any other.
int32_t EngineErrorForNativeError(uint32_t native_error);

// Engine code of a Linux errno (the two steps above).
int32_t EngineErrorForErrno(int error_number);

}  // namespace nuxtor
