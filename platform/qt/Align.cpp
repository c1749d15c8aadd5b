/*
 * Lays out a widget's children along its edges. Each child's side is kept as a dynamic property. A
 * helper object owned by the parent re-runs the layout when the parent resizes or an aligned child
 * is shown or hidden. Top and bottom children are placed first at full width, then left and right
 * ones take the height that remains, and client children fill the rest.
 */
#include "platform/qt/Align.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

const char* const kAlignProperty = "qvAlign";
const char* const kAlignerName = "qvAligner";

// Watches a parent's size and its aligned children's visibility.
class Aligner : public QObject {
public:
    explicit Aligner(QWidget& parent) : QObject(&parent) {
        setObjectName(kAlignerName);
        parent.installEventFilter(this);
    }

protected:
    // Returns false so that the parent and its children still get every event.
    bool eventFilter(QObject* o, QEvent* e) override {
        const bool parentResized = o == parent() && e->type() == QEvent::Resize;
        const bool childShown = o != parent() && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent);
        if (parentResized || childShown) AlignControls(*static_cast<QWidget*>(parent()));
        return false;
    }
};

Aligner& AlignerOf(QWidget& parent) {
    // Found by object name among direct children only, so each parent keeps one aligner however
    // often SetAlign runs.
    if (auto* a = parent.findChild<QObject*>(kAlignerName, Qt::FindDirectChildrenOnly)) return *static_cast<Aligner*>(a);
    return *new Aligner(parent); // owned by the parent
}

std::vector<QWidget*> Aligned(QWidget& parent, TAlign align) {
    std::vector<QWidget*> r;
    // Hidden children are left out and the aligner is no widget, so neither takes space.
    for (QObject* o : parent.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden() && Align(*w) == align) r.push_back(w);
    return r;
}

template <class Key>
std::vector<QWidget*> Sorted(QWidget& parent, TAlign align, Key key) {
    std::vector<QWidget*> r = Aligned(parent, align);
    // The stable sort keeps children with equal keys in their child order.
    std::stable_sort(r.begin(), r.end(), [&](QWidget* a, QWidget* b) { return key(a) < key(b); });
    return r;
}

} // namespace

void SetAlign(QWidget& widget, TAlign align) {
    widget.setProperty(kAlignProperty, int(align));
    QWidget* parent = widget.parentWidget();
    if (!parent) return;
    // Watching the child as well is what brings its show and hide events to eventFilter.
    widget.installEventFilter(&AlignerOf(*parent));
    AlignControls(*parent);
}

TAlign Align(const QWidget& widget) {
    const QVariant v = widget.property(kAlignProperty);
    return v.isValid() ? TAlign(v.toInt()) : alNone;
}

void AlignControls(QWidget& parent) {
    const auto* area = dynamic_cast<const AlignArea*>(&parent);
    QRect r = area ? area->AlignRect() : parent.contentsRect();
    for (QWidget* w : Sorted(parent, alTop, [](QWidget* w) { return w->y(); })) {
        w->setGeometry(r.left(), r.top(), r.width(), w->height());
        r.setTop(r.top() + w->height());
    }
    // The lowest bottom edge comes first and stays against the edge: with r from 0 to 99, a
    // 10-high child goes to y 90 and r ends at 89.
    for (QWidget* w : Sorted(parent, alBottom, [](QWidget* w) { return -(w->y() + w->height()); })) {
        w->setGeometry(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height());
        r.setBottom(r.bottom() - w->height());
    }
    for (QWidget* w : Sorted(parent, alLeft, [](QWidget* w) { return w->x(); })) {
        // Clamped to zero because the top and bottom children may have used up more than the
        // height.
        w->setGeometry(r.left(), r.top(), w->width(), std::max(0, r.height()));
        r.setLeft(r.left() + w->width());
    }
    for (QWidget* w : Sorted(parent, alRight, [](QWidget* w) { return -(w->x() + w->width()); })) {
        w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), std::max(0, r.height()));
        r.setRight(r.right() - w->width());
    }
    for (QWidget* w : Aligned(parent, alClient)) w->setGeometry(QRect(r.topLeft(), r.size().expandedTo(QSize(0, 0))));
}

} // namespace platform
