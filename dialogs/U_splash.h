#pragma once

#include "ExtCtrls.h"
#include "Forms.h"

// The start-up splash: the emblem slides right, then the splash hides itself.
class TF_splash : public TForm {
public:
  TF_splash();

  TImage *img1;
  TShape *shp1;
  TTimer *M1;

  void M1Timer(TObject *sender);
  void FormShow(TObject *sender);
};

extern TF_splash *F_splash;
