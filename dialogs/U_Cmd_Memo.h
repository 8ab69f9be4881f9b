#pragma once

#include "Forms.h"
#include "StdCtrls.h"

#include <array>

// The frame explainer: one frame text laid out byte by byte.
class TF_CMD_Memo : public TForm {
public:
  TF_CMD_Memo();

  TLabel *SM_ModeType;
  TEdit *edt_CMD;
  std::array<TEdit *, 18> byteBoxes;     // eCmd_1 to eCmd_18
  std::array<TLabel *, 7> meaningLabels; // SM_0 to SM_6
  TLabel *SM_Row8;
  TLabel *SM_Row10;

  void FormShow(TObject *sender);
  void FormKeyPress(TObject *sender, char &key);
};

extern TF_CMD_Memo *F_CMD_Memo;
