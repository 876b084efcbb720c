// The fifteen 16 by 16 pictures the tree and the list share, painted by code
// (index = picture): networks, folders, computers whose screen colour tells
// the state (three dots while a check runs), maintenance and hold.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace wdl::console {

inline constexpr int kPictureCount = 15;

QPixmap PicturePixmap(int index);
QIcon Picture(int index);
// The screen colour of a computer picture (tests look for it on screen).
QColor ScreenColour(int index);

} // namespace wdl::console
