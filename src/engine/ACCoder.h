#pragma once

// Root of the codec classes: holds one attached pointer.
class ACCoder {
  public:
    virtual ~ACCoder() = default;
    virtual int Reset() { return 1; }
    virtual int Attach(void* attached) {
        attached_ = attached;
        return 1;
    }
    virtual int Detach() {
        attached_ = nullptr;
        return 1;
    }

  protected:
    void* attached_ = nullptr;
};
