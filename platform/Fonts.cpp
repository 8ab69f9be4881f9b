/*
 * Registers with Qt the families it tries, in list order, when either Windows font is missing.
 */
#include "Fonts.h"

#include <QFont>
#include <QStringList>

void SubstituteWindowsFonts() {
  const QStringList song = {"AR PL UMing CN", "AR PL UMing TW", "AR PL SungtiL GB", "Noto Serif CJK SC"};
  QFont::insertSubstitutions(QString::fromUtf8("宋体"), song);
  QFont::insertSubstitutions(QString::fromUtf8("新宋体"), song);
}
