/*
 * Translates failures in two steps, from errno to native number and from native number to engine
 * code. ENOENT, for example, becomes 2 and then NUXTOR_OSENOENT. Both steps fold several inputs
 * into one result, so an engine code cannot be turned back into its errno.
 */
#include "engine/storage/os_error_map.h"

#include <cerrno>

#include "engine/storage/error_codes.h"

namespace nuxtor {

uint32_t NativeErrorForErrno(int error_number) {
  switch (error_number) {
    case ENOENT: return kNativeFileNotFound;
    case ENOTDIR: return kNativePathNotFound;
    case EMFILE:
    case ENFILE: return kNativeTooManyOpenFiles;
    // Opening a directory as a file or writing to a read-only mount is
    // refused as access denied, as users know it.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kNativeAccessDenied;
    case EBADF: return kNativeInvalidHandle;
    case ENOMEM: return kNativeNotEnoughMemory;
    case ENODEV:
    case ENXIO: return kNativeInvalidDrive;
    case EXDEV: return kNativeNotSameDevice;
#if EWOULDBLOCK != EAGAIN
    // Linux gives both names one value, and a duplicate case label would not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return kNativeSharingViolation;
    case EEXIST:
    case ENOTEMPTY: return kNativeAlreadyExists;
    default: return kNativeUnmapped;
  }
}

int32_t EngineErrorForNativeError(uint32_t native_error) {
  switch (native_error) {
    case kNativeFileNotFound:
    case kNativePathNotFound: return NUXTOR_OSENOENT;
    case kNativeTooManyOpenFiles: return NUXTOR_OSEMFILE;
    case kNativeAccessDenied:
    // A sharing violation and an existing file also end as NUXTOR_OSEACCES, so a caller that must
    // tell them from a refusal has to look at the native number or errno.
    case kNativeSharingViolation:
    case kNativeNetworkAccessDenied:
    case kNativeAlreadyExists: return NUXTOR_OSEACCES;
    case kNativeInvalidHandle: return NUXTOR_OSEBADF;
    case kNativeNotEnoughMemory:
    case kNativeOutOfMemory: return NUXTOR_OSENOMEM;
    case kNativeInvalidDrive: return NUXTOR_OSENODEV;
    case kNativeNotSameDevice: return NUXTOR_OSENOTSAM;
    default: return NUXTOR_OSUNKNOWN;
  }
}

int32_t EngineErrorForErrno(int error_number) {
  return EngineErrorForNativeError(NativeErrorForErrno(error_number));
}

}  // namespace nuxtor
