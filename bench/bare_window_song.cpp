// The floor measured like for like with the tool's main window: a Qt window
// of its client size with 50 push buttons whose captions are the main
// window's Chinese texts, drawn in the Song font the tool substitutes for
// "宋体" at 16 px, in the tool's style, and nothing behind them.

#include "Fonts.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  SubstituteWindowsFonts();
  QApplication::setStyle("Fusion");

  const QStringList captions =
      QString::fromUtf8("端口操作 打开端口 波特率选择 USB模式 模块数据读取 查询设置 版本读取 模块ID: "
                        "组网ID: 波特率: RF信道: 模块版本号： 恢复出厂设置 模块参数设置 "
                        "断电后保存 (16进制双字节) (16进制单字节0~80) 自定义数据: 校验码生成 "
                        "生成命令字 数据列表 发出命令: 返回消息: 自动 发送 保存")
          .split(' ');
  QWidget window;
  window.setWindowTitle(QString::fromUtf8("Zorvic无线"));
  window.setFixedSize(882, 651);
  QFont font(QString::fromUtf8("宋体"));
  font.setPixelSize(16);
  window.setFont(font);
  auto *grid = new QGridLayout(&window);
  for (int i = 0; i < 50; ++i)
    grid->addWidget(new QPushButton(captions[i % captions.size()]), i / 5, i % 5);
  window.show();
  return app.exec();
}
