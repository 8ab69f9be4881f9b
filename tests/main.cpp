#include "Application.h"

#include <QApplication>
#include <gtest/gtest.h>

// One Qt application for the whole suite; form tests run offscreen.
int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  testing::InitGoogleTest(&argc, argv);
  QApplication qapp(argc, argv);
  return RUN_ALL_TESTS();
}
