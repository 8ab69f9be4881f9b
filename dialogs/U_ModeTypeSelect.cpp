/*
 * Lets the user choose the module model, which is stored in the global pub_ModeType before the
 * form closes. Closing it without a click on img1 or img2 leaves the earlier value.
 */
#include "U_ModeTypeSelect.h"

#include "Unit1.h"

TF_ModeTypeSelect *F_ModeTypeSelect = nullptr;

TF_ModeTypeSelect::TF_ModeTypeSelect() {
  Handler("FormShow", &TF_ModeTypeSelect::FormShow);
  Handler("img2Click", &TF_ModeTypeSelect::img2Click);
  Handler("img2DblClick", &TF_ModeTypeSelect::img2DblClick);
  Handler("img1Click", &TF_ModeTypeSelect::img1Click);
  LoadLayout("U_ModeTypeSelect.layout");
  Bind(img3, "img3");
  Bind(shp1, "shp1");
  Bind(SM_2, "SM_2");
  Bind(SM_1, "SM_1");
  Bind(img2, "img2");
  Bind(img1, "img1");
}

void TF_ModeTypeSelect::FormShow(TObject *) {
  shp1->SetLeft(0);
  shp1->SetTop(0);
  SetOuterSize(shp1->Width(), shp1->Height());
}

void TF_ModeTypeSelect::img2Click(TObject *) {
  // ExplainFrame compares with this exact spelling; any other value gets the second model's
  // tables.
  pub_ModeType = "ZQ_16R";
  Close();
}

void TF_ModeTypeSelect::img2DblClick(TObject *sender) {
  img2Click(sender);
}

void TF_ModeTypeSelect::img1Click(TObject *) {
  pub_ModeType = "Velkan";
  Close();
}
