/*
 * Draws SVG icons into pixmaps at two pixel densities, tinted for each button state. A picture
 * number becomes a resource path in PictureFile, and Icon renders that path into one QIcon.
 */
#include "ui/Skin.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace skin {

namespace {

struct PictureName {
    int first;  // the normal picture; the two after it are hover and pressed
    int states;
    const char* file;
};

constexpr PictureName kPictures[] = {
    {132, 3, "play"}, {135, 3, "pause"}, {244, 3, "reverse"}, {189, 1, "sound"}, {190, 1, "muted"},
};

// The picture drawn at `size`, tinted for the button state.
QPixmap Render(const QString& file, int size, double device_ratio, QColor tint) {
    QSvgRenderer renderer(file);
    // With size 24 and ratio 2 this is 48 x 48 pixels; the ratio set at the end makes it count as
    // 24 logical pixels again.
    QPixmap pixmap(int(size * device_ratio), int(size * device_ratio));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    if (tint.alpha() > 0) {
        // SourceAtop colours the pixels already drawn and leaves the transparent surroundings
        // clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(pixmap.rect(), tint);
    }
    painter.end();
    pixmap.setDevicePixelRatio(device_ratio);
    return pixmap;
}

}  // namespace

// 134 lies within 132 to 134 and gives the play file; 191 matches no row and gives an empty
// string.
QString PictureFile(int number) {
    for (const auto& picture : kPictures) {
        if (number >= picture.first && number < picture.first + picture.states)
            return QString(":/varrow/icons/%1.svg").arg(picture.file);
    }
    return {};
}

QIcon Icon(const QString& name) {
    // Picture passes a complete resource path, which must not be wrapped a second time.
    const QString file = name.startsWith(':') ? name : QString(":/varrow/icons/%1.svg").arg(name);
    QIcon icon;
    for (double ratio : {1.0, 2.0}) {
        icon.addPixmap(Render(file, kIconSize, ratio, Qt::transparent), QIcon::Normal);
        icon.addPixmap(Render(file, kIconSize, ratio, QColor(255, 255, 255, 70)), QIcon::Active);
        icon.addPixmap(Render(file, kIconSize, ratio, QColor(0, 0, 0, 70)), QIcon::Selected);
        icon.addPixmap(Render(file, kIconSize, ratio, QColor(200, 200, 200, 160)), QIcon::Disabled);
    }
    return icon;
}

QIcon Picture(int number) {
    const QString file = PictureFile(number);
    return file.isEmpty() ? QIcon() : Icon(file);
}

}  // namespace skin
