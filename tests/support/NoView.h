#pragma once

// A dump's view for tests that want only the picture the dump hands back, not what it shows on the way.
#include <string>

#include "capture/ScreenDump.h"

namespace snapwick::testing {

class NoView : public DumpView {
  public:
    void setBitmapCaption(const std::string&) override {}
    void setProgressMin(int) override {}
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void showPicture(const Bitmap&) override {}
    void enableSaveDump() override {}
};

}  // namespace snapwick::testing
