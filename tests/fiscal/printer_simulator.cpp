/*
 * Plays the printer's end of a pseudo-terminal, so the driver uses a real serial device while time
 * is simulated. The clock calls Pump when the driver waits or pauses; Pump drains the driver's
 * bytes into Receive, which collects a frame and hands it to Answer. Answer records the frame,
 * takes one script entry and schedules the reply for a tick, and a Pump at or after that tick
 * writes it. Both frame formats keep the last executed request with its reply, so an immediate
 * repeat is answered without running the command again.
 */
#include "tests/fiscal/printer_simulator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace fiscal_test {

namespace {

using sim_bytes::STX;
using sim_bytes::ETX;
using sim_bytes::ACK;
using sim_bytes::DC2;
using sim_bytes::NAK;
using sim_bytes::ESC;
using sim_bytes::FS;
// Real milliseconds, not simulated ticks: a limit that turns a stuck pseudo-terminal into an
// exception.
constexpr int kLineTimeoutMs = 5000;

// A leading separator opens the first field instead of ending an empty one. An empty payload gives
// no fields, while a lone separator gives one empty field.
std::vector<std::string> SplitFields(const std::string& payload) {
  std::vector<std::string> fields;
  if (payload.empty()) return fields;
  std::size_t start = payload[0] == FS ? 1 : 0;
  for (;;) {
    std::size_t end = payload.find(FS, start);
    fields.push_back(payload.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

std::string Hex(unsigned long value, int min_digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lX", min_digits, value);
  return text;
}

unsigned long ByteSum(const std::string& bytes) {
  unsigned long sum = 0;
  // Unsigned, because a signed char would subtract for bytes above 0x7F.
  for (unsigned char c : bytes) sum += c;
  return sum;
}

TScript NextScript(std::deque<TScript>& script) {
  if (script.empty()) return TScript{};
  TScript next = script.front();
  script.pop_front();
  return next;
}

}  // namespace

// ---- Line ----------------------------------------------------------------

TSimulatedPrinter::TSimulatedPrinter() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  // The other end cannot be opened until it has been granted and unlocked.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(errno));
  char name[256];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname_r failed");
  slave_path_ = name;
}

TSimulatedPrinter::~TSimulatedPrinter() {
  if (master_ >= 0) ::close(master_);
}

void TSimulatedPrinter::Schedule(std::int64_t at, const std::string& bytes) {
  if (!bytes.empty()) pending_.emplace(at, bytes);
}

void TSimulatedPrinter::Attach() {
  // Both counters are compared with the port's own totals, so they start over with a new port, and
  // replies still pending for the previous one are dropped.
  read_ = 0;
  sent_ = 0;
  pending_.clear();
}

bool TSimulatedPrinter::Pump(const TSerialPort& port, std::int64_t now) {
  bool moved = false;
  // The port knows how many bytes the driver wrote, so reading goes on until that total and no
  // request is left half way in the pseudo-terminal.
  while (read_ < port.BytesWritten()) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, kLineTimeoutMs) <= 0) throw std::runtime_error("the driver's bytes never reached the printer");
    char buffer[4096];
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) throw std::runtime_error("reading the printer side failed");
    read_ += static_cast<std::uint64_t>(got);
    for (ssize_t i = 0; i < got; ++i) Receive(buffer[i], now);
    moved = true;
  }
  // Runs after the reading, so a reply scheduled for the current tick leaves in this same call.
  while (!pending_.empty() && pending_.begin()->first <= now) {
    const std::string& bytes = pending_.begin()->second;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw std::runtime_error("writing the printer side failed");
      done += static_cast<std::size_t>(put);
    }
    sent_ += bytes.size();
    pending_.erase(pending_.begin());
    moved = true;
  }
  return moved;
}

void TSimulatedClock::WaitForInput(TSerialPort& port) {
  bool moved = printer_.Pump(port, ticks_);
  if (printer_.BytesSent() > port.BytesReceived()) {
    // The printer has answered; its bytes are on their way through the
    // pseudo-terminal. Wait for them instead of letting time pass.
    if (!port.WaitForInput(kLineTimeoutMs)) throw std::runtime_error("the printer's bytes never reached the driver");
    return;
  }
  // A tick passes only when nothing moved, so real transfer time does not count against the
  // driver's limits.
  if (!moved) ++ticks_;
}

void TSimulatedClock::Pause() {
  printer_.Pump(port_, ticks_);
  // Unlike in WaitForInput, the tick passes even when bytes moved.
  ++ticks_;
}

// ---- Classic printer ------------------------------------------------------

std::string TClassicPrinterSimulator::Checksum(const std::string& bytes) {
  // Padded to four digits, then cut to the first four: a sum of 0x12345 gives "1234".
  std::string hex = Hex(ByteSum(bytes), 2);
  while (hex.size() < 4) hex = "0" + hex;
  return hex.substr(0, 4);
}

void TClassicPrinterSimulator::Receive(char byte, std::int64_t now) {
  if (!in_frame_) {
    if (byte == STX) {
      in_frame_ = true;
      buffer_.assign(1, byte);
      // -1 means the body is still coming; from the ETX on, this counts the four checksum
      // characters down.
      checksum_left_ = -1;
    } else {
      Loose(byte);
    }
    return;
  }
  buffer_ += byte;
  if (checksum_left_ < 0) {
    if (byte == ETX) checksum_left_ = 4;
    return;
  }
  if (--checksum_left_ > 0) return;
  in_frame_ = false;

  // Four checksum characters follow the ETX, so it sits five from the end. STX, sequence and
  // command are at 0, 1 and 2, and the fields start at 3.
  std::size_t etx = buffer_.size() - 5;
  TFrame frame;
  frame.Sequence = static_cast<unsigned char>(buffer_[1]);
  frame.Command = buffer_.substr(2, 1);
  frame.Fields = SplitFields(buffer_.substr(3, etx - 3));
  frame.ChecksumOk = Checksum(buffer_.substr(0, etx + 1)) == buffer_.substr(etx + 1);
  frame.Retransmission = buffer_ == previous_raw_;
  previous_raw_ = buffer_;
  Answer(frame, buffer_, now);
}

void TClassicPrinterSimulator::Answer(TFrame& frame, const std::string& raw, std::int64_t now) {
  TScript script = NextScript(Script);
  Frames.push_back(frame);
  // No reply and no change of state. The frame is not remembered as answered either, so a repeat
  // of it can still be executed.
  if (!frame.ChecksumOk || !script.Execute) return;

  std::string reply;
  // A repeated frame gets the stored reply; executing a final 0x45 twice would advance the receipt
  // number twice.
  if (raw == last_raw_) {
    reply = last_reply_;
  } else {
    int command = static_cast<unsigned char>(frame.Command[0]);
    bool refused = false;
    std::vector<std::string> fields;
    auto Field = [&](std::size_t i) { return i < frame.Fields.size() ? frame.Fields[i] : std::string(); };
    switch (command) {
      case 0x40:
        refused = ReceiptOpen;
        ReceiptOpen = true;
        break;
      case 0x42:
        // Assigns and tests at once: without an open receipt the item is refused and not stored.
        if (!(refused = !ReceiptOpen)) Items.push_back(Field(0));
        break;
      case 0x44:
        if (!(refused = !ReceiptOpen) && Field(2) == "C") {
          ReceiptOpen = false;
          ++Cancellations;
        }
        break;
      case 0x45:
        if (!(refused = !ReceiptOpen)) {
          // "A" starts the closing (payment and foot lines follow); the
          // close with an empty field ends the receipt.
          bool closing = Field(0) == "A";
          if (!closing) ReceiptOpen = false;
          char number[16];
          // The start of the closing reports the current number, and the final close raises it
          // first, so 1234 becomes 00001235.
          std::snprintf(number, sizeof number, "%08d", closing ? ReceiptNumber : ++ReceiptNumber);
          fields.push_back(number);
        }
        break;
      case 0x38:
        if (Field(0) == "N") {
          // The last receipt number at characters 48 to 55 of the reply.
          char number[16];
          std::snprintf(number, sizeof number, "%08d", ReceiptNumber);
          // The 13 header characters plus 34 for the separators and the first four fields put the
          // number at 48; a filler of another length would move it.
          fields = {"00000000", "00000000", "00000000", "00000", number, "0000000000000"};
        }
        break;
      case 0x58:  // set the clock: date YYMMDD, time HHMMSS
        DateField = Field(0);
        TimeField = Field(1);
        break;
      case 0x59:
        fields = {DateField, TimeField};
        break;
      case 0x80:
        fields = {Serial};
        break;
      default:
        break;
    }
    // Replaces the fields even when the scripted list is empty. ExtraFields come after them, and
    // the error text goes last.
    if (script.OwnFields) fields = script.Fields;
    std::string printer_status = script.PrinterStatus.empty() ? "0000" : script.PrinterStatus;
    std::string fiscal_status = script.FiscalStatus.empty() ? (refused ? "0620" : "0600") : script.FiscalStatus;
    reply += STX;
    reply += static_cast<char>(frame.Sequence);
    reply += frame.Command;
    reply += FS + printer_status + FS + fiscal_status;
    for (const std::string& f : fields) reply += FS + f;
    for (const std::string& f : script.ExtraFields) reply += FS + f;
    if (refused || script.ErrorField) reply += FS + std::string("ERROR");
    reply += ETX;
    reply += Checksum(reply);
    last_reply_ = reply;
  }
  // Stored before the silent exit, so a printer that executed but kept quiet answers the repeat
  // with the reply it held back.
  last_raw_ = raw;
  if (script.Silent) return;

  std::int64_t at = now;
  // With two keep-alives every 10 ticks and a delay of 5, a frame at tick 100 gets DC2 at 110 and
  // 120 and its reply at 125.
  for (int i = 0; i < script.KeepAlives; ++i) {
    at += script.KeepAliveEvery;
    Schedule(at, std::string(1, DC2));
  }
  at += script.DelayTicks;
  Schedule(at, script.Garbage + reply);
}

// ---- New Epson printer ----------------------------------------------------

std::string TEpsonPrinterSimulator::Checksum(const std::string& bytes) { return Hex(ByteSum(bytes), 4); }

std::string TEpsonPrinterSimulator::Frame(int sequence, bool receipt_open, const std::vector<std::string>& fields) {
  auto Escape = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      // The ESC marks a data byte that would otherwise read as a frame mark; Receive applies the
      // same rule in reverse.
      if (c == STX || c == ETX || c == ESC) out += ESC;
      out += c;
    }
    return out;
  };
  std::string frame;
  frame += STX;
  frame += static_cast<char>(sequence);
  frame += "\x40\x40";                                      // printer status
  frame += FS;
  frame += static_cast<char>(0xC0);                         // fiscal mode, fiscal memory in order
  frame += static_cast<char>(receipt_open ? 0x81 : 0x80);   // sales period open, document in progress
  frame += FS;
  frame += std::string(2, '\0');                            // return code
  for (const std::string& f : fields) frame += FS + Escape(f);
  frame += ETX;
  return frame + Checksum(frame);
}

void TEpsonPrinterSimulator::Receive(char byte, std::int64_t now) {
  if (!in_frame_) {
    if (byte == STX) {
      in_frame_ = true;
      raw_.assign(1, byte);
      escaped_ = false;
      checksum_left_ = -1;
    } else {
      Loose(byte);
    }
    return;
  }
  raw_ += byte;
  if (checksum_left_ < 0) {
    // A byte after ESC is data, so an escaped ETX does not end the frame.
    if (escaped_)
      escaped_ = false;
    else if (byte == ESC)
      escaped_ = true;
    else if (byte == ETX)
      checksum_left_ = 4;
    return;
  }
  if (--checksum_left_ > 0) return;
  in_frame_ = false;

  std::size_t etx = raw_.size() - 5;
  std::string plain;
  // Starts behind the STX and drops each ESC, keeping the byte it protects. The checksum is taken
  // over the raw bytes, escapes included.
  for (std::size_t i = 1; i < etx; ++i) {
    if (raw_[i] == ESC) ++i;
    plain += raw_[i];
  }
  TFrame frame;
  frame.Sequence = static_cast<unsigned char>(plain[0]);
  std::vector<std::string> parts = SplitFields(plain.substr(1));
  frame.Command = parts.empty() ? "" : parts[0];
  frame.Extension = parts.size() > 1 ? parts[1] : "";
  if (parts.size() > 2) frame.Fields.assign(parts.begin() + 2, parts.end());
  frame.ChecksumOk = Checksum(raw_.substr(0, etx + 1)) == raw_.substr(etx + 1);
  frame.Retransmission = raw_ == previous_raw_;
  previous_raw_ = raw_;
  Answer(frame, raw_, now);
}

void TEpsonPrinterSimulator::Answer(TFrame& frame, const std::string& raw, std::int64_t now) {
  TScript script = NextScript(Script);
  Frames.push_back(frame);
  // A bad frame gets a NAK at once, where the classic printer stays silent.
  if (!frame.ChecksumOk || script.Nak) {
    Schedule(now, std::string(1, NAK));
    return;
  }
  if (!script.Execute) return;

  std::string reply;
  if (raw == last_raw_) {
    reply = last_reply_;
  } else {
    std::vector<std::string> fields;
    std::string command = frame.Command;
    if (command == "\x0A\x01") ReceiptOpen = true;
    if (command == "\x0A\x02" && ReceiptOpen) ++Items;
    if (command == "\x0A\x06") {
      ReceiptOpen = false;
      fields = {"00000124", "1", "2", "3"};
    }
    if (command == "\x05\x02") fields = ReplyFields;
    if (command == "\x09\x70") {
      fields = {ReportParts > 0 ? "S" : "N"};
      if (ReportParts > 0) --ReportParts;
    }
    fields.insert(fields.end(), script.ExtraFields.begin(), script.ExtraFields.end());
    reply = Frame(frame.Sequence, ReceiptOpen, fields);
    last_reply_ = reply;
  }
  last_raw_ = raw;
  if (script.Silent) return;

  std::int64_t at = now;
  // The ACK is due at the current tick, ahead of any delay set for the reply; scripted garbage
  // takes its place.
  Schedule(at, script.Garbage.empty() ? std::string(1, ACK) : script.Garbage);
  for (int i = 0; i < script.Intermediate; ++i) {
    at += script.KeepAliveEvery;
    std::string busy = {STX, static_cast<char>(0x80), ETX};
    Schedule(at, busy + Checksum(busy));
  }
  at += script.DelayTicks;
  // Cuts the scheduled copy alone: last_reply_ keeps the whole reply for a repeat of the frame.
  // With 0 the text is empty and no reply is scheduled.
  if (script.StallAfter >= 0) reply = reply.substr(0, static_cast<std::size_t>(script.StallAfter));
  Schedule(at, reply);
}

}  // namespace fiscal_test
