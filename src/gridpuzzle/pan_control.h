// What the level driver needs of the camera's pan button.
#pragma once

class PanControl {
public:
    virtual ~PanControl() = default;
    virtual bool getIsPanning() = 0;
    virtual void MoveCamera(int direction) = 0;
};
