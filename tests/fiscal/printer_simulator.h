// Simulated fiscal printers for the driver tests. Each owns the master side
// of a pseudo-terminal; the driver opens the slave side through its real
// termios port. The simulator parses every frame, checks its checksum with
// its own arithmetic, keeps a small fiscal state (receipt open or not) and
// answers from a script that can lose replies, stay silent, refuse, stall,
// send keep-alives, error replies or garbage.
//
// Time: TSimulatedClock moves the driver's tick count only when nothing is
// in flight in either direction, so a silent printer costs no real time and
// a reply is never missed because the machine was slow.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "fiscal/serial_port.h"
#include "fiscal/tick_clock.h"

namespace fiscal_test {

// The protocols' control bytes, for the simulators' own framing.
namespace sim_bytes {
inline constexpr char STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, BEL = 0x07, DC2 = 0x12, NAK = 0x15, ESC = 0x1B,
                      FS = 0x1C;
}  // namespace sim_bytes

class TSimulatedPrinter {
 public:
  TSimulatedPrinter();
  virtual ~TSimulatedPrinter();
  TSimulatedPrinter(const TSimulatedPrinter&) = delete;
  TSimulatedPrinter& operator=(const TSimulatedPrinter&) = delete;

  // Path of the slave side, for the driver's port.
  const std::string& SlavePath() const { return slave_path_; }
  // Reads every byte the port has written so far, lets the printer react,
  // and writes the output due at tick `now`. True when anything moved.
  bool Pump(const TSerialPort& port, std::int64_t now);
  // Bytes written to the line so far.
  std::uint64_t BytesSent() const { return sent_; }
  // A new port on the line (the program made its facade again): the byte
  // counts start over with it.
  void Attach();
  // Bytes received that were not part of any frame (the driver's ACKs).
  const std::string& LooseBytes() const { return loose_; }

 protected:
  // One byte from the driver, at tick `now`.
  virtual void Receive(char byte, std::int64_t now) = 0;
  // Queues bytes to be written once the tick count reaches `at`.
  void Schedule(std::int64_t at, const std::string& bytes);
  void Loose(char byte) { loose_ += byte; }

 private:
  int master_ = -1;
  std::string slave_path_;
  std::uint64_t read_ = 0;
  std::uint64_t sent_ = 0;
  std::multimap<std::int64_t, std::string> pending_;  // output by due tick, in order
  std::string loose_;
};

// The driver's time base in tests, driven by one simulated printer.
class TSimulatedClock : public TTickClock {
 public:
  TSimulatedClock(TSimulatedPrinter& printer, TSerialPort& port) : printer_(printer), port_(port) { printer_.Attach(); }
  std::int64_t Ticks() override { return ticks_; }
  void WaitForInput(TSerialPort& port) override;
  void Pause() override;

 private:
  TSimulatedPrinter& printer_;
  TSerialPort& port_;
  std::int64_t ticks_ = 1000;
};

// What the printer does with one received frame.
struct TScript {
  bool Execute = true;        // carry the command out
  bool Silent = false;        // send nothing back
  int KeepAlives = 0;         // busy signals (DC2 for classic) before the reply
  int KeepAliveEvery = 100;   // ticks between them
  int DelayTicks = 0;         // ticks before the reply (after the busy signals)
  std::string Garbage;        // bytes sent before the reply
  std::string FiscalStatus;   // classic: overrides the fiscal status word
  std::string PrinterStatus;  // classic: overrides the printer status word
  bool ErrorField = false;    // classic: adds the field "ERROR"
  bool Nak = false;           // new Epson: refuse the frame
  int Intermediate = 0;       // new Epson: intermediate replies before the reply
  int StallAfter = -1;        // new Epson: send only this many reply bytes, then stop
  std::vector<std::string> ExtraFields;  // fields added at the end of the reply
  bool OwnFields = false;     // classic: reply with Fields instead of the command's own
  std::vector<std::string> Fields;
};

// A received frame.
struct TFrame {
  int Sequence = 0;
  std::string Command;                 // classic: one byte; new Epson: two bytes
  std::string Extension;               // new Epson: two bytes
  std::vector<std::string> Fields;     // without their FS, unescaped
  bool ChecksumOk = false;
  bool Retransmission = false;         // same sequence and bytes as the previous frame
};

// Printer of the classic protocol (STX, sequence 0x20..0x7F, command, FS
// fields, ETX, four hexadecimal digits).
class TClassicPrinterSimulator : public TSimulatedPrinter {
 public:
  std::deque<TScript> Script;          // one entry per received frame; empty: answer normally
  std::vector<TFrame> Frames;
  bool ReceiptOpen = false;
  std::vector<std::string> Items;      // descriptions of the items executed
  int Cancellations = 0;
  int ReceiptNumber = 120;
  std::string DateField = "250314";
  std::string TimeField = "101530";
  std::string Serial = "  ZPA1234567  ";

  // Its own checksum: byte sum written in at least two hexadecimal digits,
  // padded to four, the first four when longer.
  static std::string Checksum(const std::string& bytes);

 protected:
  void Receive(char byte, std::int64_t now) override;

 private:
  void Answer(TFrame& frame, const std::string& raw, std::int64_t now);
  std::string buffer_;
  bool in_frame_ = false;
  int checksum_left_ = -1;
  std::string previous_raw_;  // the frame received before
  std::string last_raw_;      // the last frame executed, and its reply
  std::string last_reply_;
};

// Printer of the new Epson protocol (ACK, intermediate replies, escaped
// frames with sequence 0x81..0xFF).
class TEpsonPrinterSimulator : public TSimulatedPrinter {
 public:
  std::deque<TScript> Script;
  std::vector<TFrame> Frames;
  bool ReceiptOpen = false;
  int Items = 0;
  int ReportParts = 0;                 // report parts still to print ('S' replies)
  std::vector<std::string> ReplyFields = {"14032025", "101530"};  // fields of 0x05 0x02

  static std::string Checksum(const std::string& bytes);  // four or more hex digits
  // The reply frame: STX, sequence, status bytes, FS-led fields, ETX, checksum.
  static std::string Frame(int sequence, bool receipt_open, const std::vector<std::string>& fields);

 protected:
  void Receive(char byte, std::int64_t now) override;

 private:
  void Answer(TFrame& frame, const std::string& raw, std::int64_t now);
  std::string raw_;
  bool in_frame_ = false;
  bool escaped_ = false;
  int checksum_left_ = -1;
  std::string previous_raw_;  // the frame received before
  std::string last_raw_;      // the last frame executed, and its reply
  std::string last_reply_;
};

}  // namespace fiscal_test
