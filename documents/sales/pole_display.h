// The customer pole display and the cash drawer of a sales station. Both
// write to a device line (a serial port in the program, a recorder in
// tests); a device error never stops the sale: it is dropped here.
//
// Invariants:
//  - With VisorVentas 0 no display operation writes a byte.
//  - A display line goes in one write: line select, the text as single-byte
//    Windows-1252, CR; it is skipped when the free output buffer is smaller
//    than the text.
//  - The drawer opens only on the port its GavetaDinero names, by key only
//    with 10 or 11.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/money.h"

class TSerialPort;

// A device line: one write of all the bytes when at least `room` bytes of
// its output buffer are free. False (nothing written) when they are not;
// throws on a device error.
class TDeviceLine {
 public:
  virtual ~TDeviceLine() = default;
  virtual bool Write(std::string_view bytes, int room) = 0;
};

// A device line on a serial port with fixed line settings, applied before
// every write (the port opens on its first one).
class TSerialDeviceLine final : public TDeviceLine {
 public:
  TSerialDeviceLine(TSerialPort& port, int baud, int com_number) : port_(port), baud_(baud), com_(com_number) {}
  bool Write(std::string_view bytes, int room) override;

 private:
  TSerialPort& port_;
  int baud_;
  int com_;
};

class PoleDisplay {
 public:
  static constexpr int kBaud = 9600;

  // `visor`: 0 no display, else the display's port number.
  PoleDisplay(TDeviceLine& line, int visor) : line_(line), visor_(visor) {}

  void InitVisor();
  // Writes `text` (UTF-8) on line 1 or 2, unchanged: neither filled nor cut.
  void OutString(int line, std::string_view text);
  void ClearVisor();
  void CloseVisor();
  // The greeting, or an item: its description without accents on line 1,
  // quantity "x" price on line 2.
  void ActiveItemsVisor(bool greeting, std::string_view descripcion, Currency cantidad, Currency precio);

 private:
  void Send(std::string_view bytes, int room);

  TDeviceLine& line_;
  int visor_;
};

class CashDrawer {
 public:
  static constexpr int kBaud = 300;

  explicit CashDrawer(int gaveta) : gaveta_(gaveta) {}

  // The drawer's port number (1 or 2) for an opening by key or an automatic
  // one; 0 when the drawer does not open.
  int PortFor(bool by_key) const;
  // Kicks the drawer on the line `line_for` gives for its port; device
  // errors are dropped. True when the kick was written.
  bool OpenGaveta(bool by_key, const std::function<TDeviceLine&(int port)>& line_for) const;

 private:
  int gaveta_;
};
