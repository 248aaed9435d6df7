#include "windowplace.h"

#include <algorithm>

namespace tv {

std::optional<QRect> screenHolding(const QRect &frame, const QList<QRect> &screens)
{
    std::optional<QRect> best;
    qint64 bestArea = 0;
    for (const QRect &s : screens) {
        const QRect common = s.intersected(frame);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

std::optional<QPoint> placeOnScreens(const QPoint &saved, const QSize &frame, const QList<QRect> &screens)
{
    const std::optional<QRect> screen = screenHolding(QRect(saved, frame), screens);
    if (!screen)
        return std::nullopt;
    auto into = [](int at, int length, int first, int room) {
        // the far edge in first, then the near edge, so that a frame larger than the screen
        // keeps its title bar and left edge in reach
        at = std::min(at, first + room - length);
        return std::max(at, first);
    };
    return QPoint(into(saved.x(), frame.width(), screen->left(), screen->width()),
                  into(saved.y(), frame.height(), screen->top(), screen->height()));
}

}  // namespace tv
