#pragma once
// Dialog controls that can sit over an image without hiding it: a transparent control lets its
// parent's painting show through, and any change to it makes the parent repaint below it.
#include "platform/Types.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

// What the display control and the transparent containers ask of a child.
class TPGTransparentControl {
public:
    virtual ~TPGTransparentControl() = default;
    // Whether the parent's painting shows through the control right now.
    virtual bool IsSeeThrough() const = 0;
    // Repaints the parent's area under the control, then the control itself.
    virtual void Invalidate() = 0;
};

// True for a see-through TPGLabel, TPGCheckBox, TPGRadioButton, TPGGroupBox or TPGPanel, and for
// any TPGBevel; false for everything else.
bool IsPGTransparentControl(const QObject* control);

// Invalidates every direct child that is a transparent control.
void InvalidateTransparentChildren(QWidget* parent);

#define QV_TRANSPARENT_CONTROL_COMMON                                   \
public:                                                                 \
    bool Transparent() const { return transparent_; }                   \
    void SetTransparent(bool value);                                    \
    TColor Color() const { return color_; }                             \
    void SetColor(TColor value);                                        \
    void SetBounds(int left, int top, int width, int height);           \
    bool IsSeeThrough() const override { return transparent_; }         \
    void Invalidate() override;                                         \
                                                                        \
private:                                                                \
    void ApplyTransparent();                                            \
    bool transparent_ = true;                                           \
    bool invalidating_ = false;                                         \
    TColor color_

class TPGLabel : public QLabel, public TPGTransparentControl {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    QV_TRANSPARENT_CONTROL_COMMON;

public:
    explicit TPGLabel(QWidget* parent = nullptr);
};

class TPGRadioButton : public QRadioButton, public TPGTransparentControl {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    QV_TRANSPARENT_CONTROL_COMMON;

public:
    explicit TPGRadioButton(QWidget* parent = nullptr);
};

class TPGCheckBox : public QCheckBox, public TPGTransparentControl {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    QV_TRANSPARENT_CONTROL_COMMON;

public:
    explicit TPGCheckBox(QWidget* parent = nullptr);
};

class TPGGroupBox : public QGroupBox, public TPGTransparentControl {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    QV_TRANSPARENT_CONTROL_COMMON;

public:
    explicit TPGGroupBox(QWidget* parent = nullptr);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool ctl3D_ = true;
};

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TPGPanel : public QWidget, public TPGTransparentControl {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    QV_TRANSPARENT_CONTROL_COMMON;

public:
    explicit TPGPanel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& value);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment value);
    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel value);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Always see-through: it draws lines only.
class TPGBevel : public QWidget, public TPGTransparentControl {
    Q_OBJECT

public:
    explicit TPGBevel(QWidget* parent = nullptr);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle value);
    void SetBounds(int left, int top, int width, int height);
    bool IsSeeThrough() const override { return true; }
    void Invalidate() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
    bool invalidating_ = false;
};

#undef QV_TRANSPARENT_CONTROL_COMMON
