// A serial port on POSIX termios with the few settings and operations the
// fiscal printer drivers need: line settings, an input buffer that is filled
// on demand, flushing, writing a byte string and reading single bytes.
//
// Invariants:
//  - The device is opened on first use (any operation that touches the line)
//    with the settings current at that moment; changing a setting of an open
//    port applies it to the line at once.
//  - The line is raw: no echo, no line editing, no flow control and no
//    translation, so every byte value passes unchanged in both directions.
//  - Reads never block: CharReady and InBuffUsed take what the line has
//    waiting into the input buffer, at most InSize bytes in it.
//  - BytesWritten counts every byte handed to the line; BytesReceived every
//    byte taken from it (also the ones a flush discards).
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised when the port cannot be opened, configured, read or written.
class ESerialPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TParity { pNone, pOdd, pEven };

// Maps a COM port number to a device path in the program settings
// (ComDevicePaths; an empty path brings back the default). ComDevicePath
// (core/settings.h) gives the path a port opens.
void SetComDevicePath(int com_number, const std::string& path);

class TSerialPort {
 public:
  TSerialPort() = default;
  ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  // Line settings.
  void SetBaud(int baud);
  void SetComNumber(int com_number);
  void SetDataBits(int bits);           // 5 to 8
  void SetStopBits(int bits);           // 1 or 2
  void SetParity(TParity parity);
  void SetInSize(int bytes);            // capacity of the input buffer
  void SetOutSize(int bytes);
  int Baud() const { return baud_; }
  int ComNumber() const { return com_number_; }
  int DataBits() const { return data_bits_; }
  int StopBits() const { return stop_bits_; }
  TParity Parity() const { return parity_; }
  int InSize() const { return in_size_; }
  int OutSize() const { return out_size_; }

  // Opens the device of ComNumber (if not open yet). Throws ESerialPortError.
  void Open();
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Discards the bytes waiting in the input buffer and on the line.
  void FlushInBuffer();
  // Discards output the line has not sent yet.
  void FlushOutBuffer();
  // Writes all the bytes; throws ESerialPortError when the line refuses them.
  void PutString(std::string_view bytes);
  // OutSize less the bytes the line still holds to send (never below 0).
  int OutBuffFree();
  // True when at least one byte is waiting.
  bool CharReady();
  // Takes the next waiting byte. REQUIRES: CharReady() returned true.
  char GetChar();
  // Number of bytes waiting.
  int InBuffUsed();
  // Blocks until a byte is waiting or `milliseconds` have passed; true when
  // a byte is waiting.
  bool WaitForInput(int milliseconds);

  std::uint64_t BytesWritten() const { return bytes_written_; }
  std::uint64_t BytesReceived() const { return bytes_received_; }
  // Path of the open device (empty when closed).
  const std::string& DevicePath() const { return device_path_; }

 private:
  void ApplySettings();
  void FillInput();

  int baud_ = 9600;
  int com_number_ = 1;
  int data_bits_ = 8;
  int stop_bits_ = 1;
  TParity parity_ = TParity::pNone;
  int in_size_ = 8192;
  int out_size_ = 8192;

  int fd_ = -1;                       // open device, -1 when closed
  std::string device_path_;           // path the device was opened from
  std::deque<char> input_;            // bytes taken from the line, not yet read
  std::uint64_t bytes_written_ = 0;
  std::uint64_t bytes_received_ = 0;
};
