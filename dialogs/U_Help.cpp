/*
 * Swaps two pictures by toggling their visibility, so one click handler undoes the other.
 * FormCreate sets the starting state with img1 shown.
 */
#include "U_Help.h"

TF_Help *F_Help = nullptr;

TF_Help::TF_Help() {
  Handler("FormCreate", &TF_Help::FormCreate);
  Handler("img1Click", &TF_Help::img1Click);
  Handler("img2Click", &TF_Help::img2Click);
  LoadLayout("U_Help.layout");
  Bind(img1, "img1");
  Bind(img2, "img2");
}

void TF_Help::FormCreate(TObject *) {
  img1->SetLeft(0);
  img1->SetTop(0);
  // The form is sized from img1 alone, with a margin for the frame.
  SetOuterSize(img1->Width() + 10, img1->Height() + 25);
  img2->SetLeft(0);
  img1->SetVisible(true);
  img2->SetVisible(false);
}

void TF_Help::img1Click(TObject *) {
  img2->SetVisible(true);
  img1->SetVisible(false);
}

void TF_Help::img2Click(TObject *) {
  img1->SetVisible(true);
  img2->SetVisible(false);
}
