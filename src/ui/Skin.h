#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The colours and pictures of the owner-drawn controls. Pictures are SVG
// files of our own under ":/varrow/icons/", so they stay sharp at any scale.
namespace skin {
inline const QColor kVideoBackground{16, 22, 30};
inline const QColor kVideoFrame{58, 74, 92};
inline const QColor kSelectedFrame{242, 177, 52};
inline const QColor kListBackground{153, 179, 204};  // the recording list
inline const QColor kSpeedLabelBackground{217, 234, 244};
inline const QColor kWindowBackground{217, 234, 244};
inline const QColor kTitleText{31, 59, 87};

// The picture of a design picture number (132 play, 135 pause, 244 reverse,
// 189 sound, 190 muted, ...): its three states normal, hover and pressed
// share one image, drawn lighter on hover and darker when pressed.
QIcon Picture(int number);
// One of our pictures by file name ("stop", "snapshot", ...), or a resource path.
QIcon Icon(const QString& name);
inline constexpr int kIconSize = 24;  // logical pixels
// The file name of a picture number, "" when there is none.
QString PictureFile(int number);
}  // namespace skin
