#pragma once
// The faces the workstation's windows and documents are drawn with: Tahoma and MS Sans Serif
// from the given folders where the system lacks them, Liberation Serif for a missing
// "Times New Roman". Call once, after the application object exists.
#include <QStringList>

namespace arm::diploma {

void provideFonts(const QStringList& folders);

}  // namespace arm::diploma
