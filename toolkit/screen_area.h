#pragma once

#include <QPoint>
#include <QRect>

// The primary screen's free area: what the desktop's panels leave of it (the whole
// screen where nothing reserves a part of it); empty when there is no screen.
QRect ScreenFreeArea();

// The top-left corner that brings a window whose outer rectangle is `wanted` inside
// `area`, moved no further than it must: a window that fits keeps its place, and one
// larger than the area keeps its top-left corner inside.
QPoint PlaceInside(const QRect& wanted, const QRect& area);
