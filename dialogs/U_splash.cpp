/*
 * Each tick moves the emblem right by 10; once past 800, the timer stops before the form hides.
 */
#include "U_splash.h"

TF_splash *F_splash = nullptr;

TF_splash::TF_splash() {
  Handler("M1Timer", &TF_splash::M1Timer);
  Handler("FormShow", &TF_splash::FormShow);
  LoadLayout("U_splash.layout");
  Bind(img1, "img1");
  Bind(shp1, "shp1");
  Bind(M1, "M1");
}

void TF_splash::M1Timer(TObject *) {
  img1->SetLeft(img1->Left() + 10);
  if (img1->Left() > 800) {
    M1->SetEnabled(false);
    Hide();
  }
}

void TF_splash::FormShow(TObject *) {}
