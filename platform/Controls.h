#pragma once

#include "Component.h"
#include "Events.h"
#include "Graphics.h"

#include <optional>

class QWidget;
class QObject;
class QEvent;

// A visible control. It keeps what the tool reads back (caption, hint, font)
// and forwards every change to its Qt widget.
class TControl : public TComponent {
public:
  TControl(TComponent *owner, QWidget *widget);
  ~TControl() override;

  QWidget *Widget() const { return widget_; }
  // The widget that holds child controls (a group box's own widget).
  virtual QWidget *ClientWidget() const { return widget_; }
  TControl *Parent() const { return parent_; }
  void SetParent(TControl *parent);

  const AnsiString &Caption() const { return caption_; }
  void SetCaption(const AnsiString &caption);
  const AnsiString &Hint() const { return hint_; }
  void SetHint(const AnsiString &hint);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetBounds(int left, int top, int width, int height);

  const TFont &Font() const;
  void SetFont(const TFont &font);
  void SetFontBold(bool bold);
  // The control's own background colour; none when it shows its style's.
  std::optional<TColor> Color() const { return color_; }
  void SetColor(TColor color);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnExit;

  // Runs OnClick through the dispatch point, whether enabled or not.
  virtual void Click();
  // A control that acts on Enter itself; the form's key preview leaves it the key.
  virtual bool TakesEnter() const { return false; }
  // The control that a widget belongs to, if any.
  static TControl *OfWidget(const QObject *widget);
  // Called once the layout has given the control all its settings.
  virtual void Loaded() {}

protected:
  virtual void ApplyCaption(const AnsiString &caption);
  // Controls that Qt gives no click signal report a click on mouse release.
  void SetClicksOnRelease(bool on) { clicksOnRelease_ = on; }
  // Qt's buttons take the press that makes a double-click as one more press
  // and would click again; such a control keeps that press from its widget.
  void SetKeepsDoubleClickPress(bool on) { keepsDoubleClickPress_ = on; }
  // Sends mouse and focus events of another widget (a list's viewport) here too.
  void WatchWidget(QObject *widget);
  void Fire(const TNotifyEvent &event);
  // Sees the widget's events before it does; true keeps an event from it.
  virtual bool FilterEvent(QEvent *event);

private:
  friend class TControlEventFilter;

  QWidget *widget_; // emptied when Qt deletes it with its parent
  TControl *parent_ = nullptr;
  AnsiString caption_;
  AnsiString hint_;
  bool visible_ = true;
  bool enabled_ = true;
  std::optional<TFont> font_;
  std::optional<TColor> color_;
  TCursor cursor_ = crDefault;
  int tabOrder_ = -1;
  bool clicksOnRelease_ = false;
  bool keepsDoubleClickPress_ = false;
  // Set by a double-click, cleared by the next press or release: the release
  // that ends a double-click is no click.
  bool releaseEndsDoubleClick_ = false;
  class TControlEventFilter *filter_;
};
