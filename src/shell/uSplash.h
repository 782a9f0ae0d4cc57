#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace snapwick {

// The start-up picture: borderless, opaque, centred on the desktop, until its timer fires and fades it out.
class TSplash : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDefaultIntervalMs = 5000;
    static constexpr int kClientWidth = 291;
    static constexpr int kClientHeight = 147;

    // The timer starts counting here; tests shorten the interval.
    explicit TSplash(int intervalMs = kDefaultIntervalMs);

    QTimer* tmr1;
    QLabel* img1;

    int AlphaBlendValue() const { return alphaBlendValue_; }
    // A close request during the splash asks the program to end once the main window is up.
    bool closeRequested() const { return closeRequested_; }

  public slots:
    void tmr1Timer();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void centreOnDesktop();
    void applyAlphaBlendValue();

    int alphaBlendValue_ = 255;
    bool closeRequested_ = false;
};

// Shows the splash, processes events until its timer has fired and the fade is done, then frees it. True
// when a close request reached the splash meanwhile.
bool RunSplash(int intervalMs = TSplash::kDefaultIntervalMs);

}  // namespace snapwick
