#pragma once

#include "AnsiString.h"

#include <memory>
#include <vector>

class TObject {
public:
  virtual ~TObject() = default;
};

// A named part of a form. The owner destroys what it owns, last created first.
class TComponent : public TObject {
public:
  explicit TComponent(TComponent *owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent &) = delete;
  TComponent &operator=(const TComponent &) = delete;

  const AnsiString &Name() const { return name_; }
  void SetName(const AnsiString &name) { name_ = name; }
  TComponent *Owner() const { return owner_; }

  // The owned component of that name, or nullptr.
  TComponent *FindComponent(const AnsiString &name) const;
  const std::vector<TComponent *> &Components() const { return components_; }

protected:
  // Deletes owned components now, last created first (a form does this
  // before its widget goes).
  void DestroyComponents();

private:
  AnsiString name_;
  TComponent *owner_;
  std::vector<TComponent *> components_;
};
