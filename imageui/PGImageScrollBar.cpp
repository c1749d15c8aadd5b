/*
 * Keeps the range, position, increment and visibility of one axis and drives a QScrollBar that it
 * creates on the parent widget. Changes to range or visibility ask the owner to update both bars.
 * Update recomputes the page and the largest position, copies them to the window bar and clamps
 * the position. Line and page steps come in through OnAction and thumb moves through
 * OnValueChanged, and both end in SetPosition, which scrolls the owner's contents by the
 * difference. syncing_ marks values this code sets itself, so that their valueChanged echoes are
 * not taken as user input.
 */
#include "imageui/PGImageScrollBar.h"

#include "imageui/PGImageLayout.h"
#include "platform/Numbers.h"

#include <QScrollBar>

#include <algorithm>

TPGImageScrollBar::TPGImageScrollBar(TPGImageScrollOwner& owner, QWidget* parent, Qt::Orientation orientation)
    : owner_(owner), bar_(new QScrollBar(orientation, parent)) {
    // The bar stays hidden until Update finds it Shown.
    bar_->hide();
    // With tracking off, Qt sends valueChanged only when the thumb is released, not during the
    // drag.
    bar_->setTracking(tracking_);
    bar_->setFocusPolicy(Qt::NoFocus);
    connect(bar_, &QScrollBar::actionTriggered, this, &TPGImageScrollBar::OnAction);
    connect(bar_, &QScrollBar::valueChanged, this, &TPGImageScrollBar::OnValueChanged);
}

// The window bar belongs to the parent widget, which deletes it.
TPGImageScrollBar::~TPGImageScrollBar() = default;

THorzPGImageScrollBar::THorzPGImageScrollBar(TPGImageScrollOwner& owner, QWidget* parent)
    : TPGImageScrollBar(owner, parent, Qt::Horizontal) {}

TVertPGImageScrollBar::TVertPGImageScrollBar(TPGImageScrollOwner& owner, QWidget* parent)
    : TPGImageScrollBar(owner, parent, Qt::Vertical) {}

// Kept between 1 and 32767, so 0 becomes 1.
void TPGImageScrollBar::SetIncrement(int value) { increment_ = std::clamp(value, 1, 32767); }

void TPGImageScrollBar::SetRange(int value) {
    // A range set this way is fixed by the caller. SetAutoRange is the path that leaves AutoScroll
    // alone.
    owner_.SetAutoScroll(false);
    range_ = std::max(0, value);
    owner_.UpdateScrollBars();
}

void TPGImageScrollBar::SetAutoRange(int value) {
    // The clamped value is compared, so an unchanged or negative range causes no update.
    if (std::max(0, value) == range_) return;
    range_ = std::max(0, value);
    owner_.UpdateScrollBars();
}

void TPGImageScrollBar::SetTracking(bool value) {
    tracking_ = value;
    bar_->setTracking(value);
}

void TPGImageScrollBar::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    owner_.UpdateScrollBars();
}

int TPGImageScrollBar::Page(bool otherBarShown) const {
    // A 500-pixel control with a 2-pixel border and a 16-pixel bar on the other axis gives a page
    // of 480.
    return ControlExtent() - 2 * owner_.BorderWidth() - (otherBarShown ? owner_.ScrollBarExtent() : 0);
}

// Uses otherShown_ as stored by the last Update.
bool TPGImageScrollBar::Shown() const { return visible_ && range_ > Page(otherShown_); }

void TPGImageScrollBar::Update(bool otherBarShown) {
    otherShown_ = otherBarShown;
    const int page = Page(otherBarShown);
    // A range of 1000 with a page of 480 gives 520. A bar that is not Visible gets 0, which pins
    // the position at 0.
    largest_ = visible_ ? std::max(0, range_ - page) : 0;
    const bool wasShown = !bar_->isHidden();
    // setRange and setValue may emit valueChanged with a value that Qt has clamped. syncing_ keeps
    // OnValueChanged from feeding that value back into SetPosition.
    syncing_ = true;
    // The page can be negative in a tiny control. The maximum stays at 0 or above, and the page
    // step at 1 or above.
    bar_->setRange(0, std::max(0, range_ - std::max(page, 0)));
    bar_->setPageStep(std::max(page, 1));
    bar_->setSingleStep(increment_);
    bar_->setValue(position_);
    syncing_ = false;
    bar_->setHidden(!Shown());
    // Clamps the stored position to the new largest_ and scrolls any difference. If largest_ drops
    // from 520 to 200 with the position at 300, the contents scroll by +100.
    SetPosition(position_);
    // Showing or hiding a bar changes the client area, so the owner is told only when the shown
    // state actually changed.
    if (wasShown != Shown()) owner_.ScrollBarShownChanged();
}

void TPGImageScrollBar::SetPosition(int value) {
    // While the owner is loading, the value is stored unclamped and nothing scrolls. The next
    // Update clamps it.
    if (owner_.Loading()) {
        position_ = value;
        return;
    }
    value = std::clamp(value, 0, largest_);
    if (value != position_) {
        const int old = position_;
        position_ = value;
        // Moving from 40 to 48 calls ScrollBy(-8), so the contents move against the position.
        ScrollBy(old - value);
    }
    if (bar_->value() != position_) {
        syncing_ = true;
        bar_->setValue(position_);
        syncing_ = false;
    }
}

void TPGImageScrollBar::OnValueChanged(int value) {
    // Values that this code set itself are echoes and are ignored.
    if (!syncing_) SetPosition(value);
}

// Line and page steps, top and bottom go through our own arithmetic; the thumb goes through
// valueChanged, which the window bar sends while dragging only when tracking.
void TPGImageScrollBar::OnAction(int action) {
    int target;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: target = position_ + increment_; break;
    case QAbstractSlider::SliderSingleStepSub: target = position_ - increment_; break;
    // The page step is the client extent, not the window bar's pageStep.
    case QAbstractSlider::SliderPageStepAdd: target = position_ + ClientExtent(); break;
    case QAbstractSlider::SliderPageStepSub: target = position_ - ClientExtent(); break;
    case QAbstractSlider::SliderToMinimum: target = 0; break;
    case QAbstractSlider::SliderToMaximum: target = largest_; break;
    default: return;
    }
    // Qt applies the slider position after actionTriggered returns, so this clamped target
    // replaces Qt's own step.
    bar_->setSliderPosition(std::clamp(target, 0, largest_));
}

// Example: a range of 1000 scaled by 120 / 96 gives 1250. No bar update is requested here.
void TPGImageScrollBar::ScaleRange(int num, int den) { range_ = std::max(0, platform::MulDiv(range_, num, den)); }

void UpdatePGImageScrollBars(THorzPGImageScrollBar& horz, TVertPGImageScrollBar& vert, bool autoScroll, int availW,
                             int availH, int boxW, int boxH, int sbExtent) {
    // A bar whose Visible is False never shows, so it takes no room from the other axis.
    bool needH = false, needV = false;
    // Without AutoScroll no bars are predicted, so each page leaves no room for the other bar.
    if (autoScroll)
        PredictScrollBars(boxW, boxH, availW, availH, horz.Visible() ? sbExtent : 0, vert.Visible() ? sbExtent : 0,
                          needH, needV);
    // Each page reserves room for the other bar only when that bar is both predicted and Visible.
    horz.Update(needV && vert.Visible());
    vert.Update(needH && horz.Visible());
}
