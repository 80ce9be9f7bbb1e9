// Synchronisation, text, names, clocks, identifiers and errors of the OS
// layer. The file and lock functions are in os_layer_files.cpp.
#include "engine/storage/os_layer.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "engine/storage/ansi_codec.h"
#include "engine/storage/os_error_map.h"

namespace nuxtor {

namespace {

// Holds an errno value for each thread, so a failure on one thread does not overwrite another's.
// The functions below set it on failure and do not clear it on success.
thread_local int32_t last_error = 0;

constexpr size_t kMaxDirectoryName = 260;

// Only the pointer is kept, so an installed table must outlive its use. Each function loads it
// once and tests that one copy, which keeps the null check and the call on the same table during a
// swap.
std::atomic<const TOSLocaleServices*> locale_services{nullptr};

// Windows-1252 letters: ASCII, the Latin-1 block (except the multiplication
// and division signs) and the four letters at 0x8A-0x9F.
unsigned char UpperChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // Capitals sit 32 below their small letters here: 0xE9 becomes 0xC9. The sharp s at 0xDF lies
  // outside the range and stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    // Subtracting 32 would give 0xDF, the sharp s, so this letter needs its own case.
    case 0xFF: return 0x9F;
    default: return c;
  }
}

// Exact inverse of UpperChar for each letter pair; a change to one table needs the same change in
// the other.
unsigned char LowerChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

int32_t Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The engine's spelling of a directory the system names: false, with the
// last error set, when the code page cannot spell it (ENOENT) or it is
// longer than the engine's 260 characters (ENAMETOOLONG). A cut path would
// name another directory.
bool EngineDirectoryName(std::string_view native, std::string& directory) {
  if (!Utf8ToAnsiExact(native, directory)) {
    OSSetLastError(ENOENT);
    return false;
  }
  // The limit applies to the converted text, where an accented letter takes one byte instead of
  // the two or more of UTF-8.
  if (directory.size() > kMaxDirectoryName) {
    OSSetLastError(ENAMETOOLONG);
    return false;
  }
  return true;
}

// The text up to its first NUL, as a zero-terminated string would be.
std::string_view UpToTerminator(std::string_view text) {
  const size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// Reads exactly `size` bytes from the system's random source; false when it
// fails (no getrandom under a sandbox, say). Interruptions are retried, any
// other failure a few times only.
bool SystemRandom(uint8_t* bytes, size_t size) {
  // An injected fault makes this source report failure, which sends FillRandom on to the device.
  if (OSTakeFault(TOSFault::Random) != 0) return false;
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked, so the loop continues behind what has arrived.
  // The fourth failure other than EINTR ends it.
  for (int failures = 0; filled < size && failures < 4;) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      ++failures;
    }
  }
  return filled == size;
}

bool DeviceRandom(uint8_t* bytes, size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = read(fd, bytes + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    // End of file or a real error leaves the block short, which the size comparison after the loop
    // reports as false.
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  close(fd);
  return filled == size;
}

// Random bytes that never fail to come: the system source, the device, or
// a generator whose seed differs between processes and between calls.
void FillRandom(uint8_t* bytes, size_t size) {
  // Each source starts again at the first byte, so what a failed one left behind is overwritten.
  if (SystemRandom(bytes, size) || DeviceRandom(bytes, size)) return;
  static std::atomic<uint64_t> counter{0};
  const uint64_t time = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const uint64_t ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The counter separates two calls that see the same clock values, and the process ID separates
  // processes started at the same moment.
  std::seed_seq seed{static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32), static_cast<uint32_t>(ticks),
                     static_cast<uint32_t>(getpid()), static_cast<uint32_t>(gettid()),
                     static_cast<uint32_t>(counter.fetch_add(1))};
  std::mt19937_64 generator(seed);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(generator() >> 24);
}

}  // namespace

// ---------------------------------------------------------------------------
// Synchronisation

void OSEnterCriticalSection(TCriticalSection& section) { section.lock(); }
void OSLeaveCriticalSection(TCriticalSection& section) { section.unlock(); }

void TEvent::Set() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = true;
  }
  // Notifying after the lock is released lets the woken thread take the mutex at once. The event
  // must stay alive until this call returns.
  signal_.notify_one();
}

bool TEvent::Wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> guard(mutex_);
  if (timeout_ms == OSInfinite) {
    // The predicate covers a Set that came before the wait as well as spurious wake-ups.
    signal_.wait(guard, [this] { return signalled_; });
  } else if (!signal_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return signalled_; })) {
    return false;
  }
  // Clearing the flag under the lock makes one Set release one waiter. Several Sets before a Wait
  // count as one.
  signalled_ = false;
  return true;
}

std::unique_ptr<TEvent> OSAllocEvent() { return std::make_unique<TEvent>(); }

bool OSSetEvent(TEvent* event) {
  if (event == nullptr) return false;
  event->Set();
  return true;
}

int32_t OSWaitForEvent(TEvent* event, uint32_t timeout_ms) {
  if (event == nullptr) return OSWaitFailed;
  return event->Wait(timeout_ms) ? OSWaitSignalled : OSWaitTimedOut;
}

// No thread may still be inside Set or Wait on the event, as its mutex and condition variable are
// destroyed here.
void OSDeAllocEvent(std::unique_ptr<TEvent>& event) { event.reset(); }

// ---------------------------------------------------------------------------
// Locales and text

void OSSetLocaleServices(const TOSLocaleServices* services) { locale_services.store(services); }

// Locale 0 is the built-in order and needs no services. Any other locale is invalid until services
// that accept it are installed, yet the text functions below do not check this and fall back to
// the built-in rules.
bool OSValidLocale(uint32_t locale) {
  if (locale == 0) return true;
  const TOSLocaleServices* services = locale_services.load();
  return services != nullptr && services->ValidLocale != nullptr && services->ValidLocale(locale);
}

// Ignores the installed locale services, so the result for two names does not change with them.
// "a.dat" equals "A.DAT", and "ab" sorts before "abc".
int32_t OSCompareFileNames(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char ca = UpperChar(static_cast<unsigned char>(a[i]));
    const unsigned char cb = UpperChar(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int32_t OSCompareCharNoAccent(uint32_t locale, char c1, char c2) {
  const TOSLocaleServices* services = locale_services.load();
  if (locale != 0 && services != nullptr && services->CompareCharNoAccent != nullptr) {
    return Sign(services->CompareCharNoAccent(locale, c1, c2));
  }
  // Without services this compares plain byte values, so case and accents still count. The
  // unsigned casts place bytes from 0x80 up after ASCII.
  return Sign(static_cast<int>(static_cast<unsigned char>(c1)) - static_cast<unsigned char>(c2));
}

int32_t OSCompareStrings(uint32_t locale, std::string_view s1, std::string_view s2, int32_t length,
                         bool case_insensitive) {
  std::string_view a = UpToTerminator(s1);
  std::string_view b = UpToTerminator(s2);
  const TOSLocaleServices* services = locale_services.load();
  if (locale != 0 && services != nullptr && services->CompareStrings != nullptr) {
    return Sign(services->CompareStrings(locale, a, b, length, case_insensitive));
  }
  std::string upper_a, upper_b;
  if (case_insensitive) {
    upper_a.assign(a);
    upper_b.assign(b);
    // Locale 0 keeps the folding on the built-in table even if the services supply an UpperString.
    OSUpperString(0, upper_a);
    OSUpperString(0, upper_b);
    a = upper_a;
    b = upper_b;
  }
  // The terminator takes part, so a proper prefix sorts first.
  const size_t count = length > 0 ? static_cast<size_t>(length) : std::max(a.size(), b.size()) + 1;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both texts ended together, so a length far beyond them costs no further steps.
    if (ca == 0) break;
  }
  return 0;
}

void OSUpperString(uint32_t locale, std::string& text) {
  const TOSLocaleServices* services = locale_services.load();
  if (locale != 0 && services != nullptr && services->UpperString != nullptr) {
    services->UpperString(locale, text);
    return;
  }
  for (char& c : text) c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
}

void OSLowerString(uint32_t locale, std::string& text) {
  const TOSLocaleServices* services = locale_services.load();
  if (locale != 0 && services != nullptr && services->LowerString != nullptr) {
    services->LowerString(locale, text);
    return;
  }
  for (char& c : text) c = static_cast<char>(LowerChar(static_cast<unsigned char>(c)));
}

// ---------------------------------------------------------------------------
// Names and process

std::string OSGetCurrentDirectory() {
  // With a null buffer getcwd allocates one of the needed size by malloc, hence the std::free
  // deleter, which covers each return path.
  std::unique_ptr<char, decltype(&std::free)> native(getcwd(nullptr, 0), &std::free);
  if (native == nullptr) {
    OSSetLastError(errno);
    return "";
  }
  std::string directory;
  if (!EngineDirectoryName(native.get(), directory)) return "";
  return directory;
}

std::string OSGetTempDirectory() {
  const char* from_environment = std::getenv("TMPDIR");
  std::string directory;
  if (from_environment != nullptr && *from_environment != '\0') {
    std::string native(from_environment);
    // The slash is added before the check, so it counts towards the 260 characters. A rejected
    // TMPDIR leaves the last error set although the fallback path is returned.
    if (native.back() != '/') native += '/';
    if (EngineDirectoryName(native, directory)) return directory;
  }
  // A temporary directory the engine cannot name is passed over, as the
  // system passes over an unusable setting for the next one.
  return "/tmp/";
}

std::string OSGetComputerName() {
  char buffer[256] = {};
  // gethostname need not terminate a name it cuts; the spare zeroed byte does so.
  if (gethostname(buffer, sizeof buffer - 1) != 0) {
    OSSetLastError(errno);
    return "";
  }
  // Only shown and stored as the holder of a lock: an unknown character
  // may become '?'.
  std::string name = Utf8ToAnsi(buffer);
  // Cutting after the conversion cannot split a UTF-8 sequence.
  if (name.size() > 15) name.resize(15);
  return name;
}

std::string OSGetUserName() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // A user without an entry gives 0 with a null result, so both are tested. The name points into
  // the local buffer and is converted before that goes out of scope.
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return Utf8ToAnsi(found->pw_name);
  }
  const char* from_environment = std::getenv("USER");
  return from_environment != nullptr ? Utf8ToAnsi(from_environment) : "";
}

uint32_t OSGetProcessID() { return static_cast<uint32_t>(getpid()); }
uint32_t OSGetThreadID() { return static_cast<uint32_t>(gettid()); }

// ---------------------------------------------------------------------------
// Errors

int32_t OSLastError() { return last_error; }
void OSSetLastError(int32_t error_number) { last_error = error_number; }
// The engine codes, 11010 to 11047, fit in 16 bits. An errno of 0 also maps to NUXTOR_OSUNKNOWN,
// so this value alone does not show that something failed.
uint16_t OSLastNativeError() { return static_cast<uint16_t>(EngineErrorForErrno(last_error)); }

// ---------------------------------------------------------------------------
// Version and time

double OSGetVersion() {
  struct utsname names {};
  if (uname(&names) != 0) return 0.0;
  // "6.1.0-13-amd64": the major and minor numbers, read without the C
  // library's locale-dependent decimal point.
  const char* p = names.release;
  long major = 0;
  while (*p >= '0' && *p <= '9') major = major * 10 + (*p++ - '0');
  double minor = 0.0;
  if (*p == '.') {
    ++p;
    double scale = 0.1;
    while (*p >= '0' && *p <= '9') {
      minor += (*p++ - '0') * scale;
      scale /= 10;
    }
  }
  return static_cast<double>(major) + minor;
}

int32_t OSGetPlatform() { return 2; }

uint32_t OSGetTickCount() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  // The cut to 32 bits wraps after about 49.7 days; unsigned subtraction of two readings still
  // gives the right interval across one wrap.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

double OSUTCDateTime() {
  constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 in days since 1899-12-30
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // The fraction is the time of day: noon on 1970-01-02 gives 25570.5.
  return kUnixEpochDays + static_cast<double>(ms) / 86400000.0;
}

std::string OSCreateGUIDString() {
  uint8_t bytes[16];
  FillRandom(bytes, sizeof bytes);
  // The masks keep the other bits random: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 digits, four hyphens, two braces and the terminator.
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// ---------------------------------------------------------------------------
// Memory

void ResizeBuffer(int64_t new_size, std::vector<uint8_t>& buffer, bool shrink) {
  if (new_size <= 0) {
    // Swapping with an empty vector frees the storage, which clear() would keep. This happens even
    // when shrink is false.
    std::vector<uint8_t>().swap(buffer);
    return;
  }
  const auto size = static_cast<size_t>(new_size);
  if (size > buffer.size()) {
    // Old contents stay and new bytes are zero, but the data may move, so pointers into the buffer
    // must be fetched again.
    buffer.resize(size, 0);
  } else if (size < buffer.size() && shrink) {
    // Without shrink a smaller request changes nothing, so the buffer's size may exceed new_size
    // and callers must keep their own length.
    buffer.resize(size);
    buffer.shrink_to_fit();
  }
}

}  // namespace nuxtor
