// Cost of adding a line to the traffic list once it is long, in instructions
// counted by callgrind, which repeat from run to run where CPU time does not:
//
//   valgrind --tool=callgrind --toggle-collect='*AddMeasuredLines*'
//            bench_traffic_list LINES_BEFORE LINES_MEASURED
//
// The list is a memo as the main window's, on screen, and each line is one
// a module that never pauses leaves: 256 bytes as hex text behind its time.
// bench/compare.sh --callgrind runs it after a short and after a long list.

#include "Application.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kReplyBytes = 256;

AnsiString FloodLine() {
  AnsiString line = "12:00:00█Rec:";
  for (int i = 0; i < kReplyBytes; ++i)
    line += "A5 ";
  return line;
}

void AddLines(TMemo &memo, int count) {
  const AnsiString line = FloodLine();
  for (int i = 0; i < count; ++i) {
    memo.Lines()->Add(line);
    QApplication::processEvents(); // its repaint, as between two receive events
  }
}

// Named so that callgrind counts only this.
[[gnu::noinline]] void AddMeasuredLines(TMemo &memo, int count) {
  AddLines(memo, count);
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LINES_BEFORE LINES_MEASURED\n", argv[0]);
    return 2;
  }
  TApplication application;
  application.Initialize();
  TForm form;
  form.SetClientSize(705, 240);
  TMemo memo(&form);
  memo.SetParent(&form);
  memo.SetBounds(8, 8, 689, 225);
  memo.SetWordWrap(true);
  memo.SetScrollBars(false);
  memo.SetFont({"宋体", 14});
  form.Show();
  AddLines(memo, std::atoi(argv[1]));
  AddMeasuredLines(memo, std::atoi(argv[2]));
  std::printf("%d lines\n", memo.Lines()->Count());
  return 0;
}
