#pragma once
// Our own pictures, drawn with QPainter: the pointing hand shown over the web link
// (harrow.ico) and the program icon of the launcher and the desktop entry.

#include <QByteArray>
#include <QImage>
#include <QList>

namespace artwork {

// The link pointer: a white pointing hand with a black outline on a transparent 48 x 48
// image. The fingertip lies exactly on the centre pixel (24, 24), because a cursor made
// from a picture without a hotspot takes its hotspot at the centre.
QImage HandPointer();

// The program icon: a display unit with a language on its screen and a download arrow,
// size x size pixels, transparent around the unit.
QImage ProgramIcon(int size);

// The sizes of the Windows program icon: the small and large icons at 100 % and the sizes
// Explorer's views and the Start menu pick from.
inline constexpr int kWindowsIconSizes[] = {16, 32, 48, 256};

// A Windows .ico file holding the images in the order given. Each image must be square,
// 1 to 256 pixels. Images up to 64 pixels are stored as 32-bit bitmaps with their AND mask
// (every version of Windows reads those), larger ones as PNG. Empty when an image does not fit.
QByteArray WindowsIconFile(const QList<QImage>& images);

// The Windows program icon: ProgramIcon at every size of kWindowsIconSizes.
QByteArray WindowsProgramIcon();

}  // namespace artwork
