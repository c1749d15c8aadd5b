#pragma once
// One overlay window for every XOR-style outline on the screen (drag outlines, the explode effect,
// focus rectangles): a frameless, input-transparent, non-activating top-level window over the
// primary screen, masked to the outline and painted with the one-pixel black/white checker of a
// focus rectangle. It shows under a compositor, where drawing on the root window would not.
#include <QRect>
#include <QRegion>
#include <QWidget>

namespace platform {

class ScreenOutline : public QWidget {
public:
    ScreenOutline();
    // A ring of width pixels along rect (screen coordinates), replacing what was shown.
    void Show(const QRect& rect, int width = 1);
    // The same ring moved to rect.
    void Move(const QRect& rect) { Show(rect, width_); }
    // XORs rect's one-pixel outline into what is shown, as DrawFocusRect on the screen does:
    // drawing the same rectangle twice erases it.
    void XorFocusRect(const QRect& rect);
    // Nothing shown.
    void Hide();
    // What is shown now (screen coordinates).
    QRegion Shown() const { return region_; }
    // Pushes the change to the display server at once (for animations that block the event loop).
    static void Flush();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Apply();
    QRegion region_;
    int width_ = 1;
};

// The ring of width pixels along rect's inside.
QRegion OutlineRegion(const QRect& rect, int width);

} // namespace platform
