#pragma once

#include "AnsiString.h"
#include "Component.h"
#include "Events.h"

#include <memory>
#include <optional>

// Rates termios has no speed for (14400, 56000, 128000, 256000) and brCustom
// are refused with EComPort when they are applied.
enum TBaudRate {
  brCustom,
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br256000
};

// The member of that exact name ("br9600"), if there is one.
std::optional<TBaudRate> BaudRateByName(const AnsiString &name);

enum TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
// Linux has no DTR/DSR flow control and no RTS toggling: dtrHandshake,
// rtsToggle and OutDSRFlow are refused with EComPort when applied.
enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum TParityBits { prNone, prOdd, prEven, prMark, prSpace };
// 1.5 stop bits exist only with five data bits.
enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TDataBits { dbFive, dbSix, dbSeven, dbEight };

// Bits of the set that OnError reports.
enum TComError : unsigned { ceFrame = 1, ceOverrun = 2, ceRxParity = 4, ceBreak = 8, ceRxOver = 16 };

struct TComFlowControl {
  bool OutCTSFlow = false;
  bool OutDSRFlow = false;
  TDTRFlowControl ControlDTR = dtrDisable;
  TRTSFlowControl ControlRTS = rtsDisable;
  bool XonXoffOut = false;
  bool XonXoffIn = false;

  // Sets RTS, CTS output flow and Xon/Xoff for a mode; DTR and DSR stay as
  // they are. fcCustom changes nothing.
  void SetFlowControl(TFlowControl mode);
  // The mode these settings match, else fcCustom.
  TFlowControl FlowControl() const;
};

struct TComParity {
  TParityBits Bits = prNone;
  bool Check = false;
};

struct TComSettings {
  TBaudRate baudRate = br9600;
  TDataBits dataBits = dbEight;
  TComParity parity;
  TStopBits stopBits = sbOneStopBit;
  TComFlowControl flow;
};

class TComSession;
struct TComEvent;

// A serial port over termios, opened for exclusive use. While it is open a
// thread of its own watches the line and hands each event to the GUI thread,
// waiting until its handler has run. Use it from the GUI thread only.
// Input that follows a report closely is gathered into the next one (see
// HandOverGatheredInput).
class TComPort : public TComponent {
public:
  explicit TComPort(TComponent *owner = nullptr);
  // Closes without running handlers: events still waiting are dropped.
  ~TComPort() override;

  // "COMn" in any letter case, or an absolute device path. Renaming an open
  // port reopens it under the new name.
  const AnsiString &Port() const { return port_; }
  void SetPort(const AnsiString &name);

  // Every setter below applies at once to an open port and raises EComPort
  // when the port refuses; the value is kept either way.
  TBaudRate BaudRate() const { return settings_.baudRate; }
  void SetBaudRate(TBaudRate rate);
  void SetDataBits(TDataBits bits);
  const TComParity &Parity() const { return settings_.parity; }
  void SetParityBits(TParityBits bits);
  void SetParityCheck(bool check);
  void SetStopBits(TStopBits bits);

  const TComFlowControl &FlowControl() const { return settings_.flow; }
  void SetFlowControl(TFlowControl mode);
  void SetFlowControl(const TComFlowControl &flow);
  void SetOutCTSFlow(bool on);
  void SetOutDSRFlow(bool on);
  void SetControlDTR(TDTRFlowControl control);
  void SetControlRTS(TRTSFlowControl control);
  void SetXonXoffOut(bool on);
  void SetXonXoffIn(bool on);

  // Does nothing when open. Raises EComPort when the port cannot be opened or
  // set up, and leaves it closed.
  void Open();
  // Does nothing when closed. Runs the handlers of the events still waiting,
  // closes, then fires OnAfterClose.
  void Close();
  bool Connected() const { return session_ != nullptr; }
  void SetConnected(bool connected);

  // Up to count bytes, at once; empty when none is waiting.
  AnsiString Read(int count);
  // Writes all the bytes and returns their count. The port has 1000 ms +
  // 100 ms per byte to take them while it goes on taking some, but never
  // more than 2.8 s with none taken; a write that ends with bytes not taken
  // raises EComPort, and so do the later ones that find the port still taking
  // nothing, at once. Raises EComPort too when the port is not open or refuses
  // the write. An empty string writes nothing and returns 0, open or not.
  int Write(const AnsiString &bytes);
  // Bytes received and not read yet.
  int InputCount() const;

  TCountEvent OnRxChar;
  TErrorsEvent OnError;
  TNotifyEvent OnRing;
  TNotifyEvent OnAfterClose;

private:
  friend void HandOverGatheredInput();
  void HandOverGathered();
  template <class Change> void ChangeSettings(Change change);
  void Deliver(const TComEvent &event);
  TComSession &OpenSession() const;

  AnsiString port_;
  TComSettings settings_;
  std::unique_ptr<TComSession> session_;
  bool closing_ = false;
};

// A line that never pauses costs a handler run per gathering, not per chunk
// the driver passes on. Before each timer tick every open port hands over at
// once what it is gathering, and its handlers run: a tick sees every byte
// that has come before it.
void HandOverGatheredInput();
