#pragma once
// The class library's Align for widgets placed by hand: an aligned widget keeps to one edge of
// its parent (or fills what the edges leave) whenever the parent changes size or an aligned
// sibling is shown or hidden.
#include <QRect>

#include <cstdint>

class QWidget;

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

namespace platform {

// A parent whose children are aligned in another rectangle than its contents, such as a
// scrolled area larger than the widget, derives from this as well and says which.
class AlignArea {
public:
    virtual ~AlignArea() = default;
    virtual QRect AlignRect() const = 0;
};

// Set after the widget has its parent. Aligned widgets take, in this order: top strips (by
// their top), bottom strips (by their bottom), left strips, right strips, each over the whole
// length still free and keeping its own thickness; client widgets get the rest.
void SetAlign(QWidget& widget, TAlign align);
TAlign Align(const QWidget& widget);
// Places every aligned child of parent now.
void AlignControls(QWidget& parent);

} // namespace platform
