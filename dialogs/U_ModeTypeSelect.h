#pragma once

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

// Picks the module model with a click on its picture.
class TF_ModeTypeSelect : public TForm {
public:
  TF_ModeTypeSelect();

  TImage *img3;
  TShape *shp1;
  TLabel *SM_2;
  TLabel *SM_1;
  TImage *img2;
  TImage *img1;

  void FormShow(TObject *sender);
  void img2Click(TObject *sender);
  void img2DblClick(TObject *sender);
  void img1Click(TObject *sender);
};

extern TF_ModeTypeSelect *F_ModeTypeSelect;
