#pragma once

#include <string>
#include <vector>

#include "capture/Bitmap.h"
#include "capture/ScreenDump.h"
#include "phonelink/Connect.h"

namespace snapwick::testing {

// The window as the core's commands see it, writing down every effect in order.
class RecordingView : public ConnectionView, public DumpView {
  public:
    std::vector<std::string> events;
    std::string caption = "Bitmap - ";
    int progressMin = 0;
    int progressMax = 100;
    int progressPosition = 0;
    std::vector<Bitmap> shown;
    bool saveDumpEnabled = false;

    void showInformation(const std::string& text, const std::string& boxCaption) override {
        events.push_back("box " + boxCaption + ": " + text);
    }
    void setDumpEnabled(bool enabled) override {
        events.push_back(enabled ? "dump enabled" : "dump disabled");
    }

    void setBitmapCaption(const std::string& text) override {
        caption = text;
        events.push_back("caption " + text);
    }
    void setProgressMin(int minimum) override {
        progressMin = minimum;
        events.push_back("min " + std::to_string(minimum));
    }
    void setProgressMax(int maximum) override {
        progressMax = maximum;
        events.push_back("max " + std::to_string(maximum));
    }
    void setProgressPosition(int position) override { progressPosition = position; }
    void showPicture(const Bitmap& picture) override {
        shown.push_back(picture);
        events.push_back("show");
    }
    void enableSaveDump() override {
        saveDumpEnabled = true;
        events.push_back("save enabled");
    }
};

}  // namespace snapwick::testing
