#pragma once
// Boxes held back while Qt is in the middle of something it goes on with once our code returns:
// an item view keeping an edited text (it then puts its filter back on the editor), a focus change,
// a paint. A box's own event loop in there runs other events first, and they may destroy what Qt
// holds: an editor closed inside that loop was used once the box was answered.
//
// While a BoxHold lives, a box that only tells waits. The held boxes show one after another, in
// the order they came, once every hold has ended and the event loop turns again, and once no popup
// menu is open: a menu the user asked for stays open, and the box follows when it closes.
#include <functional>

namespace platform {

// GUI thread only.
class BoxHold {
public:
    BoxHold();
    ~BoxHold();
    BoxHold(const BoxHold&) = delete;
    BoxHold& operator=(const BoxHold&) = delete;
};

// Runs show, which shows a box and waits for it to be answered: at once, or, while a hold lives,
// later as above. GUI thread only.
void ShowOrHold(std::function<void()> show);

} // namespace platform
