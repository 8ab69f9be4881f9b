#pragma once

#include "Controls.h"

#include <vector>

class QLabel;
class QTimer;
class StatusPanelLabel;

// A picture from the embedded resources, stretched to its box or sizing the
// box to itself. JPEG pictures are decoded by libjpeg.
class TImage : public TControl {
public:
  explicit TImage(TComponent *owner);
  // Loads a picture by its resource name; raises when it is missing or bad.
  void LoadPicture(const AnsiString &resourceName);
  int PictureWidth() const { return pictureWidth_; }
  int PictureHeight() const { return pictureHeight_; }
  void SetStretch(bool on);
  void SetAutoSize(bool on);

private:
  void Apply();

  QLabel *label_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  bool stretch_ = false;
  bool autoSize_ = false;
};

class TShape : public TControl {
public:
  explicit TShape(TComponent *owner);
  void SetPenColor(TColor color);
  void SetBrushColor(TColor color);

private:
  void Apply();
  TColor pen_ = clBlack;
  TColor brush_ = clWhite;
};

// The text reads back at once; the panel shows it within a frame, so a flood
// of changes repaints it at the screen's pace.
class TStatusPanel {
public:
  explicit TStatusPanel(StatusPanelLabel *label) : label_(label) {}
  const AnsiString &Text() const { return text_; }
  void SetText(const AnsiString &text);

private:
  StatusPanelLabel *label_;
  AnsiString text_;
};

// Panels of fixed widths; the last one reaches to the bar's right end.
class TStatusBar : public TControl {
public:
  explicit TStatusBar(TComponent *owner);
  ~TStatusBar() override;
  void SetPanelWidths(const std::vector<int> &widths);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  TStatusPanel *Panel(int index) const;
  // Left edge and width of a panel as laid out.
  int PanelLeft(int index) const;
  int PanelWidth(int index) const;
  void Loaded() override { Arrange(); }

private:
  void Arrange();
  std::vector<TStatusPanel *> panels_;
  std::vector<StatusPanelLabel *> labels_;
  std::vector<int> widths_;
};

// A timer that goes on firing while its own handler runs a modal loop: the
// handler may be entered again from within it.
class TTimer : public TComponent {
public:
  explicit TTimer(TComponent *owner);
  ~TTimer() override;
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // One tick, as the timer fires it: OnTimer through the dispatch point.
  void Tick();

  TNotifyEvent OnTimer;

private:
  void Apply();
  QTimer *timer_;
  int interval_ = 1000;
  bool enabled_ = true;
};
