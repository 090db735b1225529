// The tap rule of tap control: which corner of the screen a pointer position picks. The
// level driver, the arrows overlay and the solver's script reader all go by it.
#pragma once

namespace gridpuzzle {

// 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left; -1 in the cross of width 2*padding
// around the middle, where a tap picks nothing. Pixels from the bottom-left.
inline int QuadrantAt(float x, float y, int middleX, int middleY, int padding) {
    if (x < static_cast<float>(middleX - padding)) {
        if (y < static_cast<float>(middleY - padding)) return 3;
        if (y > static_cast<float>(middleY + padding)) return 0;
        return -1;
    }
    if (x > static_cast<float>(middleX + padding)) {
        if (y < static_cast<float>(middleY - padding)) return 2;
        if (y > static_cast<float>(middleY + padding)) return 1;
    }
    return -1;
}

// The same on a screen of this size: the cross is a twelfth of the height wide on each side.
inline int QuadrantOnScreen(float x, float y, int width, int height) {
    return QuadrantAt(x, y, width / 2, height / 2, height / 12);
}

}  // namespace gridpuzzle
