#pragma once

#include "engine/EngineSettings.h"

class AppContext;

// The engine's settings read from the program's context: the mirror flags
// it holds, "SnapshotPath" and "SnapshotFormat" read from "setting.ini" at
// each use.
class AppEngineSettings : public EngineSettings {
  public:
    explicit AppEngineSettings(const AppContext& context) : context_(context) {}
    bool IsMirrored(int slot) const override;
    std::string SnapshotFolder() const override;
    SnapshotFormat GetSnapshotFormat() const override;

  private:
    const AppContext& context_;
};
