#pragma once

#include "ExtCtrls.h"
#include "Forms.h"

// Two wiring pictures in one place; a click on the visible one shows the other.
class TF_Help : public TForm {
public:
  TF_Help();

  TImage *img1;
  TImage *img2;

  void FormCreate(TObject *sender);
  void img1Click(TObject *sender);
  void img2Click(TObject *sender);
};

extern TF_Help *F_Help;
