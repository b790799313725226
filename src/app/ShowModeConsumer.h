#pragma once

// Whatever draws the video (the channel filter) takes the drawing mode
// through this: 0 DirectDraw, 1 GDI.
class ShowModeConsumer {
  public:
    virtual ~ShowModeConsumer() = default;
    virtual void SetShowMode(int mode) = 0;
};
