#pragma once

namespace tonehark {

// The little a bar graph needs of a picture: wipe it, and draw straight lines
// in its fore colour. Coordinates are pixels, y grows downward.
class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;
    virtual void clear() = 0;
    virtual void moveTo(float x, float y) = 0;
    virtual void lineTo(float x, float y) = 0;
};

}  // namespace tonehark
