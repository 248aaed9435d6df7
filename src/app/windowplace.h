#pragma once
// Where a window comes back: a restored position keeps the whole window on one present
// screen, whatever screens, sizes and scales there are now.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace tv {

// The screen (of the available screen areas, in the toolkit's device-independent units) that
// holds the larger part of the frame at that place; nullopt when it lies on none of them.
std::optional<QRect> screenHolding(const QRect &frame, const QList<QRect> &screens);

// The top-left corner for a window frame of this size saved at `saved`: on the screen that
// holds most of it, moved in just far enough that the whole frame lies on that screen (a
// frame wider or higher than the screen keeps its left or top edge on it). Nullopt when the
// frame lies on no present screen (the caller centres the window).
std::optional<QPoint> placeOnScreens(const QPoint &saved, const QSize &frame, const QList<QRect> &screens);

}  // namespace tv
