#include "ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>

#include <array>

namespace tonehark {

QImage MakeAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = size / 32.0;

    // Frame and title bar.
    const QRectF frame(1 * unit, 3 * unit, 30 * unit, 26 * unit);
    painter.setPen(QPen(QColor(30, 40, 70), qMax(1.0, unit)));
    painter.setBrush(QColor(0, 57, 173));
    painter.drawRoundedRect(frame, 2 * unit, 2 * unit);

    // The three boxes at the right end of the title bar.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 228, 245));
    for (int box = 0; box < 3; ++box)
        painter.drawRect(QRectF((20 + 3.5 * box) * unit, 5 * unit, 2.5 * unit, 2.5 * unit));

    // Client area.
    const QRectF client(3 * unit, 10 * unit, 26 * unit, 17 * unit);
    painter.setBrush(QColor(255, 255, 192));
    painter.drawRect(client);

    // A few spectrum bars.
    static constexpr std::array<double, 8> Heights{3, 6, 11, 5, 8, 13, 4, 2};
    painter.setBrush(QColor(255, 128, 0));
    for (std::size_t bar = 0; bar < Heights.size(); ++bar) {
        const double left = client.left() + (2 + 3 * static_cast<double>(bar)) * unit;
        const double height = Heights[bar] * unit;
        painter.drawRect(QRectF(left, client.bottom() - 1 * unit - height, 2 * unit, height));
    }
    painter.end();
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : AppIconSizes)
        icon.addPixmap(QPixmap::fromImage(MakeAppIcon(size)));
    return icon;
}

}  // namespace tonehark
