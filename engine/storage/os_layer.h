// The engine's one door to the operating system: files, byte-range locks,
// events, critical sections, clocks, names and identifiers.
//
// Contracts kept by every function here:
//  - Nothing raises. Failure is a sentinel (negative handle, -1 count,
//    false) and the failing errno is kept as this thread's last error, read
//    back with OSLastError / OSLastNativeError before the next OS call.
//  - Names are Windows-1252 text, converted to and from the file system's
//    UTF-8 at this door. A name on disk that the code page cannot spell is
//    not listed or matched; a name with a NUL is refused (ENOENT).
//  - File names may use '\' as separator; it is read as '/'. A name that
//    does not exist as spelled is looked up case-insensitively in its
//    directory, so names written on a case-blind system keep working.
//  - Positions and lengths are 64-bit; transfers are positional
//    (pread/pwrite), so handles carry no shared file pointer.
//  - Byte-range locks are exclusive, never block, and belong to the open
//    handle: a region that overlaps one already locked through any handle,
//    the same handle included, in this process or another, is refused.
//  - Sharing: every open holds a lock on the share byte (OSShareLockByte),
//    shared for a normal open, exclusive for an exclusive open or a create.
//    A conflict is a share violation (last error EACCES -> 11013). A create
//    truncates only after its exclusive share lock is held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nuxtor {

// ---------------------------------------------------------------------------
// Synchronisation

// A critical section: re-entrant for the owning thread. Usable with
// std::lock_guard / std::unique_lock.
class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

void OSEnterCriticalSection(TCriticalSection& section);
void OSLeaveCriticalSection(TCriticalSection& section);

// An auto-reset event: Set wakes one waiter (or the next one to wait) and
// the event falls back to not signalled.
class TEvent {
 public:
  TEvent() = default;
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void Set();
  // Waits up to timeout_ms (OSInfinite = forever). True when signalled.
  bool Wait(uint32_t timeout_ms);

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool signalled_ = false;  // set by Set, consumed by the waiter it wakes
};

inline constexpr uint32_t OSInfinite = 0xFFFFFFFF;

// Results of OSWaitForEvent.
inline constexpr int32_t OSWaitSignalled = 1;
inline constexpr int32_t OSWaitAbandoned = 0;
inline constexpr int32_t OSWaitTimedOut = 2;
inline constexpr int32_t OSWaitFailed = 3;

// A new auto-reset event, not signalled.
std::unique_ptr<TEvent> OSAllocEvent();
// Signals the event; false for no event.
bool OSSetEvent(TEvent* event);
// Waits up to timeout_ms: OSWaitSignalled, OSWaitTimedOut, or OSWaitFailed
// for no event.
int32_t OSWaitForEvent(TEvent* event, uint32_t timeout_ms);
// Frees the event and clears the reference.
void OSDeAllocEvent(std::unique_ptr<TEvent>& event);

// ---------------------------------------------------------------------------
// Locale and language identifiers

constexpr uint32_t OSLocaleID(uint16_t language_id, uint16_t sort_id) {
  return (static_cast<uint32_t>(sort_id) << 16) | language_id;
}
constexpr uint16_t OSLanguageID(uint16_t primary, uint16_t sub) {
  return static_cast<uint16_t>((sub << 10) | primary);
}
constexpr uint16_t OSPrimaryLanguageID(uint16_t language_id) { return language_id & 0x3FF; }
constexpr uint16_t OSSubLanguageID(uint16_t language_id) { return (language_id >> 10) & 0x3F; }

// Locale-aware text services. The engine's locale tables fill this in;
// until they do, only locale 0 (byte order) exists and every other locale
// is compared as locale 0.
struct TOSLocaleServices {
  bool (*ValidLocale)(uint32_t locale) = nullptr;
  // Whole texts when length is 0, else at most `length` bytes of each.
  int32_t (*CompareStrings)(uint32_t locale, std::string_view s1, std::string_view s2, int32_t length,
                            bool case_insensitive) = nullptr;
  int32_t (*CompareCharNoAccent)(uint32_t locale, char c1, char c2) = nullptr;
  void (*UpperString)(uint32_t locale, std::string& text) = nullptr;
  void (*LowerString)(uint32_t locale, std::string& text) = nullptr;
};

// Installs the locale services (nullptr removes them). Call while the
// engine is inactive.
void OSSetLocaleServices(const TOSLocaleServices* services);

// True for locale 0 and for every locale the installed services accept.
bool OSValidLocale(uint32_t locale);

// ---------------------------------------------------------------------------
// Text comparison and case (engine text is Windows-1252)

// Compares two file names ignoring case: -1, 0, 1.
int32_t OSCompareFileNames(std::string_view a, std::string_view b);
// Compares two characters; locale 0 compares the bytes. -1, 0, 1.
int32_t OSCompareCharNoAccent(uint32_t locale, char c1, char c2);
// Compares texts as zero-terminated strings (bytes after a NUL do not
// count): whole texts when length is 0 (a proper prefix sorts first), else
// at most `length` bytes of each. Locale 0 uses byte order, upper-cased
// first when case_insensitive. -1, 0, 1.
int32_t OSCompareStrings(uint32_t locale, std::string_view s1, std::string_view s2, int32_t length,
                         bool case_insensitive);
// Case mapping in place; locale 0 maps the Windows-1252 letters.
void OSUpperString(uint32_t locale, std::string& text);
void OSLowerString(uint32_t locale, std::string& text);

// ---------------------------------------------------------------------------
// Names, separators, process

inline constexpr char OSBackSlash = '\\';
inline constexpr char OSForwardSlash = '/';
inline constexpr char OSColon = ':';
inline constexpr char OSExtSeparator = '.';

// The current directory: at most 260 characters, like the names the engine
// stores. Empty, with the last error set, when the directory is longer
// (ENAMETOOLONG) or Windows-1252 cannot spell it (ENOENT); never cut.
std::string OSGetCurrentDirectory();
// The temporary directory with a trailing '/': $TMPDIR when it is set and
// the engine can name it (as above), else /tmp/.
std::string OSGetTempDirectory();
// The host name, at most 15 characters.
std::string OSGetComputerName();
// The name of the user running the process.
std::string OSGetUserName();
uint32_t OSGetProcessID();
uint32_t OSGetThreadID();

// ---------------------------------------------------------------------------
// Files

// The byte above every engine lock region (the largest lock space ends one
// byte below it) that carries the share lock of every open.
inline constexpr int64_t OSShareLockByte = INT64_MAX;

// `name` with '\' turned into '/' and, when no file of that exact name
// exists, the spelling of a case-insensitive match in its directory (the
// first in byte order when several match). Unchanged apart from the
// separators when nothing matches.
std::string OSResolveFileName(std::string_view name);

// `path` with links, "." and ".." resolved as far as it exists (the rest
// normalised as written), without a trailing '/'; unchanged apart from the
// separators when it cannot be resolved or the result cannot be spelled.
// Two spellings of one directory give the same text.
std::string OSCanonicalPath(std::string_view path);

// 1 when the file (or directory) is read-only for everyone, else 0; -1 with
// last error ENOENT when it does not exist.
int32_t OSFileAttr(std::string_view file_name);
// Last-write time of a file in local time as a DOS date-time (date in the
// high 16 bits); -1 for a directory or a missing file.
int32_t OSFileAge(std::string_view file_name);
// True for an existing file that is not a directory (hidden ones count).
bool OSFileExists(std::string_view file_name);

// Opens an existing file, read-only or read-write, exclusive or shared (see
// the sharing contract above). `temporary` and `hidden` are accepted for
// the callers' sake and have no effect here. Returns a handle >= 0 or -1.
// A read-only handle refuses writes (EBADF) but locks as a writing one
// does; only on a file that nobody may write are its byte-range locks
// shared between processes.
int32_t OSFileOpen(std::string_view file_name, bool read_only, bool exclusive, bool temporary, bool hidden);
// Creates or truncates a file for exclusive read-write use. Handle or -1.
int32_t OSFileCreate(std::string_view file_name, bool temporary, bool hidden);
// Closes the handle, releasing its byte-range and share locks.
bool OSFileClose(int32_t handle);
// Deletes a file. Refused (EACCES) for a file with the read-only attribute
// or one that is open anywhere.
bool OSFileDelete(std::string_view file_name);
// Moves or renames a file; never replaces an existing target (EEXIST).
// Across file systems: copy, flush, move into place, unlink the source.
// Refused (EACCES) while the file is open anywhere.
bool OSFileRename(std::string_view old_name, std::string_view new_name);

// Exclusive, non-blocking lock of [offset, offset + length). REQUIRES
// length > 0 and offset >= 0 (else false, EINVAL).
bool OSFileLock(int32_t handle, int64_t offset, int64_t length);
// Releases a region locked through this handle with exactly this offset
// and length; false (EINVAL) when there is none.
bool OSFileUnlock(int32_t handle, int64_t offset, int64_t length);
// Releases the `count` one-byte regions offset, offset + 1, ... locked
// through this handle, with one call of the system; false (EINVAL, none
// released) unless each is held as such.
bool OSFileUnlockBytes(int32_t handle, int64_t offset, int64_t count);

// Reads up to `count` bytes at `position`; fewer only at the end of file.
// Returns the count, -1 on failure.
int64_t OSFileReadAt(int32_t handle, int64_t position, void* buffer, int64_t count);
// Writes `count` bytes at `position`. Returns `count`, -1 on failure.
int64_t OSFileWriteAt(int32_t handle, int64_t position, const void* buffer, int64_t count);
// Size of the open file, -1 on failure.
int64_t OSFileSize(int32_t handle);
// The file ends at `size` (truncated or extended with zeros).
bool OSSetFileSize(int32_t handle, int64_t size);
// Writes the operating system's buffers of the file to disk.
bool OSFileFlush(int32_t handle);
// Writes the directory's entries to disk, so that files created, renamed
// or deleted in it stay so after a crash.
bool OSFlushDirectory(std::string_view directory);

// Replaces `list` with the names (no path) of the regular, non-hidden files
// matching the wildcard mask ("dir/*.dat"; '*' and '?' ignore case), sorted
// ignoring case; without include_extension each name loses its extension.
void OSListFiles(std::vector<std::string>& list, std::string_view mask, bool include_extension);

// ---------------------------------------------------------------------------
// Errors

// The errno of this thread's last failed OS call.
int32_t OSLastError();
// Sets this thread's last error (an errno).
void OSSetLastError(int32_t error_number);
// OSLastError as an engine error code (11010 .. 11047).
uint16_t OSLastNativeError();

// Test hook: the next call of the given kind, on any thread, fails with
// `error_number` (0 = the kind's usual errno: EIO for reads, writes and
// renames, EAGAIN for locks, ENOSYS for the random source) without touching
// the file. A Random fault makes the next GUID's system random source fail
// every time it is asked.
enum class TOSFault { Read, Write, Lock, Rename, Random };
void OSFailNext(TOSFault fault, int32_t error_number = 0);
// Disarms every pending fault.
void OSClearFaults();
// The errno of the armed fault of this kind, disarming it; 0 when none.
int32_t OSTakeFault(TOSFault fault);

// ---------------------------------------------------------------------------
// Version and time

// Kernel major.minor as one value (6.1 for 6.1.x).
double OSGetVersion();
// 2: the family whose case mapping works in place.
int32_t OSGetPlatform();
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t OSGetTickCount();
// stop - start in unsigned 32-bit arithmetic (right across one wrap).
constexpr uint32_t OSCalcElapsedTime(uint32_t start, uint32_t stop) { return stop - start; }
// Current UTC time as days since 1899-12-30 with the time as fraction.
double OSUTCDateTime();
// A new random GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
// Always returns: when the system's random source fails, /dev/urandom and
// then a generator seeded from the clock, process and a counter take over.
std::string OSCreateGUIDString();

// ---------------------------------------------------------------------------
// Memory

// new_size > 0: grows the buffer to new_size (new bytes zero), shrinks it
// only when `shrink`; new_size <= 0: frees it.
void ResizeBuffer(int64_t new_size, std::vector<uint8_t>& buffer, bool shrink);
// `value` rounded up to a multiple of block_size. REQUIRES block_size > 0.
constexpr int32_t BlockOffset(int32_t value, int32_t block_size) {
  return value % block_size == 0 ? value : (value / block_size + 1) * block_size;
}

}  // namespace nuxtor
