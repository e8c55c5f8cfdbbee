#pragma once

namespace Orvo {

/// A pixel rectangle with inclusive edges: (0, 0, -1, -1) is empty.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    Rect() = default;
    Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

/// The part of a target's output a scheduled process is limited to.
struct Region
{
    Rect bounds;
};

} // namespace Orvo
