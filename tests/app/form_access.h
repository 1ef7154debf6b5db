// Form9::TestAccess: tests and benchmarks reach the window's private controls, state and routines
// by the names the window gives them. Every member here is a reference to the window's own, so
// `parts.Text1->SetText("120")` acts on the real control and `parts.dblBins` reads the real state.
#pragma once

#include "app/main_window.h"

namespace quorvel {

struct Form9::TestAccess {
  explicit TestAccess(Form9& form) : form(form) {}

  Form9& form;

#define QUORVEL_FORM_PART(name) decltype(Form9::name)& name = form.name
  QUORVEL_FORM_PART(Label11);
  QUORVEL_FORM_PART(Command1);
  QUORVEL_FORM_PART(Command2);
  QUORVEL_FORM_PART(Image2);
  QUORVEL_FORM_PART(CmdSwitch);
  QUORVEL_FORM_PART(Timer1);
  QUORVEL_FORM_PART(frmSample);
  QUORVEL_FORM_PART(cboSRate);
  QUORVEL_FORM_PART(cboBins);
  QUORVEL_FORM_PART(Label4);
  QUORVEL_FORM_PART(Label1);
  QUORVEL_FORM_PART(lblReflvl);
  QUORVEL_FORM_PART(lbldBdiv);
  QUORVEL_FORM_PART(scrReflvl);
  QUORVEL_FORM_PART(scrdBdiv);
  QUORVEL_FORM_PART(Picture1);
  QUORVEL_FORM_PART(Label6);
  QUORVEL_FORM_PART(Label12);
  QUORVEL_FORM_PART(Label10);
  QUORVEL_FORM_PART(Combo1);
  QUORVEL_FORM_PART(Frame2);
  QUORVEL_FORM_PART(Option4);
  QUORVEL_FORM_PART(Option3);
  QUORVEL_FORM_PART(Label9);
  QUORVEL_FORM_PART(Text1);
  QUORVEL_FORM_PART(Frame1);
  QUORVEL_FORM_PART(Option2);
  QUORVEL_FORM_PART(Option1);
  QUORVEL_FORM_PART(scrUpdateTime);
  QUORVEL_FORM_PART(lblTime);
  QUORVEL_FORM_PART(scrT2Offset);
  QUORVEL_FORM_PART(Label5);
  QUORVEL_FORM_PART(lblT2Offset);
  QUORVEL_FORM_PART(frmSpecialScreens);
  QUORVEL_FORM_PART(chkBW);
  QUORVEL_FORM_PART(chkSmall);
  QUORVEL_FORM_PART(frmBrightness);
  QUORVEL_FORM_PART(scrBckBrightness);
  QUORVEL_FORM_PART(scrGridBrightness);
  QUORVEL_FORM_PART(Label8);
  QUORVEL_FORM_PART(Label7);
  QUORVEL_FORM_PART(frmMemory);
  QUORVEL_FORM_PART(cmdTracemath);
  QUORVEL_FORM_PART(cmdDisplaytrace);
  QUORVEL_FORM_PART(cmdStore);
  QUORVEL_FORM_PART(frmTrace);
  QUORVEL_FORM_PART(chkOverWrite);
  QUORVEL_FORM_PART(scrAVG);
  QUORVEL_FORM_PART(optNormal);
  QUORVEL_FORM_PART(optAverage);
  QUORVEL_FORM_PART(optMaxhold);
  QUORVEL_FORM_PART(lblAV);
  QUORVEL_FORM_PART(lngSampleRate);
  QUORVEL_FORM_PART(dblBins);
  QUORVEL_FORM_PART(dblRe);
  QUORVEL_FORM_PART(dblIm);
  QUORVEL_FORM_PART(dblTrace1);
  QUORVEL_FORM_PART(dblTrace2);
  QUORVEL_FORM_PART(dblX1);
  QUORVEL_FORM_PART(dblY1);
  QUORVEL_FORM_PART(dblX2);
  QUORVEL_FORM_PART(dblY2);
  QUORVEL_FORM_PART(blnShowTrace2);
  QUORVEL_FORM_PART(blnTraceMath);
  QUORVEL_FORM_PART(blnRunning);
  QUORVEL_FORM_PART(dblSample);
  QUORVEL_FORM_PART(lngTraceColor);
  QUORVEL_FORM_PART(lngGridColor);
  QUORVEL_FORM_PART(lngBackColor);
  QUORVEL_FORM_PART(sngRefLevel);
  QUORVEL_FORM_PART(sngT2Offset);
  QUORVEL_FORM_PART(sngDbPerDiv);
  QUORVEL_FORM_PART(intPosH);
  QUORVEL_FORM_PART(strSetupCommands);
  QUORVEL_FORM_PART(strDonateAddress);
#undef QUORVEL_FORM_PART

  // The start-up sequence, for a window that is never shown or activated.
  void FormActivate() { form.FormActivate(); }
  // One timer tick, run at the test's pace instead of the timer's.
  void Timer1_Timer() { form.Timer1_Timer(); }
  void GetAudio() { form.GetAudio(); }
  void DrawSpectrum() { form.DrawSpectrum(); }
};

}  // namespace quorvel
