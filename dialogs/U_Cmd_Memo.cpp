/*
 * Shows one frame text split into byte boxes with their meanings. The text must be in edt_CMD
 * before the form is shown, because FormShow reads it once and fills everything from ExplainFrame.
 * Later edits don't refresh the boxes until the next show.
 */
#include "U_Cmd_Memo.h"

#include "FrameExplanation.h"
#include "SysUtils.h"
#include "Unit1.h"

TF_CMD_Memo *F_CMD_Memo = nullptr;

TF_CMD_Memo::TF_CMD_Memo() {
  Handler("FormShow", &TF_CMD_Memo::FormShow);
  Handler("FormKeyPress", &TF_CMD_Memo::FormKeyPress);
  LoadLayout("U_Cmd_Memo.layout");
  Bind(SM_ModeType, "SM_ModeType");
  Bind(edt_CMD, "edt_CMD");
  // Control names count from 1 but the array from 0, so eCmd_8 is byteBoxes[7].
  for (int i = 0; i < 18; ++i)
    Bind(byteBoxes[static_cast<size_t>(i)], "eCmd_" + IntToStr(i + 1));
  for (int i = 0; i < 7; ++i)
    Bind(meaningLabels[static_cast<size_t>(i)], "SM_" + IntToStr(i));
  Bind(SM_Row8, "SM_Row8");
  Bind(SM_Row10, "SM_Row10");
}

void TF_CMD_Memo::FormShow(TObject *) {
  TFrameExplanation e = ExplainFrame(edt_CMD->Text(), pub_ModeType, pub_PowerNames15, pub_PowerNames5, pub_BaudNames);
  SetCaption(e.windowCaption);
  SM_ModeType->SetCaption(pub_ModeType);
  SM_Row8->SetCaption(e.powerCaption);
  SM_Row10->SetCaption(e.baudCaption);
  for (size_t i = 0; i < e.bytes.size(); ++i)
    byteBoxes[i]->SetText(e.bytes[i]);
  for (size_t i = 0; i < e.meanings.size(); ++i)
    meaningLabels[i]->SetCaption(e.meanings[i]);
}

void TF_CMD_Memo::FormKeyPress(TObject *, char &key) {
  // 13 is the Enter key, which moves the focus on.
  if (key == 13)
    SelectNextControl();
}
