#pragma once

// Root of the codec classes.
class ACCoder {
  public:
    virtual ~ACCoder() = default;
    virtual int Reset() { return 1; }
};
