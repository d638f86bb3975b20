// The Linux window's font, chosen from the fonts Qt finds installed.
#pragma once

#include <QFont>
#include <QStringList>

// The first installed of the preferred CJK faces (the desktop's font when none is), at the
// design's 12 px, condensed where needed so that every text of the table fits.
QFont WindowFont(const QStringList& installedFamilies);
