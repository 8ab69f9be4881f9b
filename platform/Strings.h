#pragma once

#include "AnsiString.h"

#include <vector>

// An ordered list of texts; the memo's lines, a list box's and a combo box's
// items and the plain in-memory list all offer it.
class TStrings {
public:
  virtual ~TStrings() = default;
  virtual int Count() const = 0;
  virtual AnsiString Get(int index) const = 0; // EStringListError outside 0..Count-1
  virtual void Add(const AnsiString &text) = 0;
  virtual void Clear() = 0;

  // Every line followed by CR LF.
  AnsiString Text() const;
  // Writes Text() through WriteFileBytes; EInOutError on failure.
  void SaveToFile(const AnsiString &path) const;

protected:
  void CheckIndex(int index) const;
};

class TStringList : public TStrings {
public:
  int Count() const override { return static_cast<int>(items_.size()); }
  AnsiString Get(int index) const override;
  void Add(const AnsiString &text) override { items_.push_back(text); }
  void Clear() override { items_.clear(); }

private:
  std::vector<AnsiString> items_;
};
