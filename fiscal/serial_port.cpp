/*
 * Drives a serial device through a non-blocking descriptor in raw mode. Operations that reach the
 * line call Open first, which opens the device of the current COM number and applies the stored
 * settings. Input passes from the descriptor through FillInput into a queue, from which the
 * reading methods serve their callers, while output goes straight to the descriptor. Errors the
 * code does not tolerate become ESerialPortError, with the device path and the system's reason in
 * the text.
 */
#include "fiscal/serial_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "core/settings.h"

namespace {

// Reads errno, so it must run before another system call can change it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw ESerialPortError(what + " " + path + ": " + std::strerror(errno));
}

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 300: return B300;  // cash drawers
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: throw ESerialPortError("Velocidad no soportada: " + std::to_string(baud));
  }
}

tcflag_t DataBitsFlag(int bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // Any value outside 5 to 7 gives eight bits instead of an error.
    default: return CS8;
  }
}

// How long a write may wait for the line to take more bytes.
constexpr int kWriteTimeoutMs = 5000;

}  // namespace

// The path is looked up only when a port opens, so a port already open keeps its device until it
// is closed.
void SetComDevicePath(int com_number, const std::string& path) {
  std::map<int, std::string>& paths = Settings().ComDevicePaths;
  if (path.empty())
    paths.erase(com_number);
  else
    paths[com_number] = path;
}

TSerialPort::~TSerialPort() { Close(); }

// The value is stored first: a closed port picks it up in Open, an open one is reconfigured at
// once.
void TSerialPort::SetBaud(int baud) { baud_ = baud; if (IsOpen()) ApplySettings(); }
void TSerialPort::SetComNumber(int com_number) {
  // Returning early for the same number keeps the device open and its unread input in place.
  if (com_number == com_number_) return;
  com_number_ = com_number;
  // Another port number is another device: the next use opens it.
  Close();
}
void TSerialPort::SetDataBits(int bits) { data_bits_ = bits; if (IsOpen()) ApplySettings(); }
void TSerialPort::SetStopBits(int bits) { stop_bits_ = bits; if (IsOpen()) ApplySettings(); }
void TSerialPort::SetParity(TParity parity) { parity_ = parity; if (IsOpen()) ApplySettings(); }
// At least 1, because FillInput reads nothing when the capacity is zero.
void TSerialPort::SetInSize(int bytes) { in_size_ = bytes > 0 ? bytes : 1; }
void TSerialPort::SetOutSize(int bytes) { out_size_ = bytes > 0 ? bytes : 1; }

void TSerialPort::Open() {
  if (IsOpen()) return;
  std::string path = ComDevicePath(com_number_);
  // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps open, read
  // and write from waiting on the line, and O_CLOEXEC keeps child programs from inheriting the
  // descriptor.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail("No se pudo abrir el puerto", path);
  // Set before ApplySettings, which works on fd_ and names device_path_ in its errors. If that
  // throws, the port is closed again, so it never stays open half configured.
  fd_ = fd;
  device_path_ = path;
  try {
    ApplySettings();
  } catch (...) {
    Close();
    throw;
  }
}

// Unread input is dropped with the device, but the byte counters go on across reopenings.
void TSerialPort::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  device_path_.clear();
  input_.clear();
}

void TSerialPort::ApplySettings() {
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) Fail("No se pudo leer la configuración del puerto", device_path_);
  ::cfmakeraw(&tio);
  // cfmakeraw does not cover all of these flags, so flow control and parity checking are switched
  // off explicitly.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  // CLOCAL ignores the modem control lines and CREAD enables the receiver.
  tio.c_cflag |= DataBitsFlag(data_bits_) | CLOCAL | CREAD;
  if (stop_bits_ == 2) tio.c_cflag |= CSTOPB;
  if (parity_ == TParity::pEven) tio.c_cflag |= PARENB;
  if (parity_ == TParity::pOdd) tio.c_cflag |= PARENB | PARODD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  // An unsupported speed throws here, before tcsetattr, so the line keeps its previous settings.
  speed_t speed = SpeedOf(baud_);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) Fail("No se pudo configurar el puerto", device_path_);
}

void TSerialPort::FillInput() {
  Open();
  char chunk[512];
  // Stops at the capacity and leaves the rest with the system: with 8000 of 8192 bytes held, the
  // next read asks for at most 192.
  while (static_cast<int>(input_.size()) < in_size_) {
    std::size_t room = static_cast<std::size_t>(in_size_) - input_.size();
    ssize_t got = ::read(fd_, chunk, room < sizeof chunk ? room : sizeof chunk);
    if (got > 0) {
      input_.insert(input_.end(), chunk, chunk + got);
      bytes_received_ += static_cast<std::uint64_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EIO is treated like an empty line, so it ends the read without an error.
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EIO)
      Fail("No se pudo leer del puerto", device_path_);
    break;
  }
}

void TSerialPort::FlushInBuffer() {
  // Read out what the line holds instead of a kernel flush, so that every
  // byte that arrived is accounted for in BytesReceived.
  FillInput();
  // One fill takes at most InSize bytes, so clearing and filling repeat until the line has nothing
  // more to give.
  while (!input_.empty()) {
    input_.clear();
    FillInput();
  }
}

void TSerialPort::FlushOutBuffer() {
  Open();
  ::tcflush(fd_, TCOFLUSH);
}

void TSerialPort::PutString(std::string_view bytes) {
  Open();
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes; the next pass goes on from there.
    ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      bytes_written_ += static_cast<std::uint64_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The line is full, so wait until it takes more. The limit applies to each stall, not to the
      // whole string, and an interrupted poll simply leads to another write.
      pollfd p{fd_, POLLOUT, 0};
      int ready = ::poll(&p, 1, kWriteTimeoutMs);
      if (ready == 0) throw ESerialPortError("El puerto no acepta más datos: " + device_path_);
      continue;
    }
    Fail("No se pudo escribir en el puerto", device_path_);
  }
}

int TSerialPort::OutBuffFree() {
  Open();
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) Fail("No se pudo leer el estado del puerto", device_path_);
  // OutSize is only the figure the queue is measured against: 8192 with 200 bytes still queued
  // gives 7992.
  return queued >= out_size_ ? 0 : out_size_ - queued;
}

bool TSerialPort::CharReady() {
  if (input_.empty()) FillInput();
  return !input_.empty();
}

char TSerialPort::GetChar() {
  if (input_.empty()) FillInput();
  // This zero cannot be told from a zero byte that really arrived, which is why callers check
  // CharReady first.
  if (input_.empty()) return '\0';
  char c = input_.front();
  input_.pop_front();
  return c;
}

int TSerialPort::InBuffUsed() {
  FillInput();
  return static_cast<int>(input_.size());
}

bool TSerialPort::WaitForInput(int milliseconds) {
  if (CharReady()) return true;
  // The descriptor is open here, because CharReady found the queue empty and went through
  // FillInput.
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, milliseconds);
  if (ready < 0 && errno != EINTR) Fail("No se pudo esperar datos del puerto", device_path_);
  // The answer comes from reading again rather than from poll, so a wake-up without data returns
  // false.
  return CharReady();
}
