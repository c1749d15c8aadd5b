#include "kit/base/AboutDialog.h"

#include "kit/base/KitApplication.h"
#include "kit/base/KitDraw.h"
#include "kit/base/KitFormStyler.h"
#include "kit/base/KitLabels.h"
#include "kit/base/KitSysInfo.h"
#include "platform/ExeVersion.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"

#include <QEventLoop>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace {

// Pixel gap kept between the form's right edge and each label, the bevel and the OK button, and
// between the OK and custom buttons.
constexpr int kMargin = 6;
// Distance from the text column's left edge to the system-information values, so the values sit to
// the right of their captions.
constexpr int kInfoColumn = 150;

QString ApplicationTitle() {
    // The dynamic_cast gives null unless the running application is a platform::Application, and
    // then the Qt application name is used.
    auto* app = dynamic_cast<platform::Application*>(QCoreApplication::instance());
    return app ? app->Title() : QCoreApplication::applicationName();
}

// "MS Sans Serif" at 11 pixels: the desktop's general font family at that size.
QFont DialogFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

// A top-line bevel: a shadow line over a highlight line.
class TopLineBevel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Two one-pixel rows span the full width, so BuildForm gives this widget a height of 2.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, width(), 1, platform::ToQColor(clBtnShadow, this));
        p.fillRect(0, 1, width(), 1, platform::ToQColor(clBtnHighlight, this));
    }
};

// The icon doubled on the button face, with a grey drop shadow along the right and bottom and a
// black frame.
QPixmap ShadowedIcon(const QIcon& icon) {
    // Gives a 72-pixel square: the frame covers the top-left 66 pixels, and a 6-pixel grey strip
    // on the right and bottom starts 6 pixels in, reading as an offset shadow.
    const int size = 2 * 32 + 8;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(platform::ToQColor(clBtnFace));
    QPainter p(&image);
    p.fillRect(6, size - 6, size - 6, 6, QColor(128, 128, 128));
    p.fillRect(size - 6, 6, 6, size - 6, QColor(128, 128, 128));
    const QRect inner(1, 1, size - 6 - 1, size - 6 - 1);
    // The 32-pixel icon is scaled into the 65-pixel square inside the frame, which roughly doubles
    // it.
    p.drawPixmap(inner, icon.pixmap(32));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, size - 6, size - 6);
    p.end();
    return QPixmap::fromImage(image);
}

class IconPicture : public QWidget {
public:
    IconPicture(const QPixmap& pixmap, QWidget* parent) : QWidget(parent), pixmap_(pixmap) {
        // Takes the logical size, so a high-DPI pixmap is not shown larger; BuildForm reads this
        // width to place the text column.
        resize(pixmap.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, pixmap_); }

private:
    QPixmap pixmap_;
};

// Places a label at (x, y) reaching to kMargin from the form's right edge, with a starting height
// of 13. It then moves y past the label's measured height plus gap, so calls stack rows: y 10,
// height 13 and gap 4 give the next row y 27.
TKitSimpleLabel* AddRow(QWidget* form, const QString& text, int x, int& y, int gap, bool multiLine = true) {
    auto* label = new TKitSimpleLabel(form);
    label->setFont(form->font());
    label->setGeometry(x, y, form->width() - x - kMargin, 13);
    label->SetMultiLine(multiLine);
    label->SetCaption(text);
    label->Loaded(); // measured now: the rows below are placed by its height
    // Keeps the label's top-left at (x, y) after it has been measured.
    label->move(x, y);
    y += label->height() + gap;
    return label;
}

} // namespace

// ---- base dialog

void TKitBaseDialog::ShowBuilt(platform::TForm& form, QWidget* owner) {
    // QRect right() and bottom() are inclusive, hence the +1 for exclusive edges; brOwner with a
    // null owner falls back to the screen reference.
    const TRect ref = relatePos_ == brOwner && owner
                          ? Rect(owner->frameGeometry().left(), owner->frameGeometry().top(),
                                 owner->frameGeometry().right() + 1, owner->frameGeometry().bottom() + 1)
                          : KitGetReferenceRect(0);
    KitPlaceWindow(&form, ref, position_);
    // Parented to the form, so the styler goes away with the form; the same holds for the
    // background below.
    if (captionFill_) {
        auto* styler = new TKitFormStyler(&form);
        styler->SetColors(colors_);
        styler->Loaded();
    }
    if (ImageList()) {
        auto* back = new TKitBack(&form);
        back->SetImageList(ImageList());
        back->SetListIndex(ListIndex());
        back->SetImageIndex(ImageIndex());
        back->Loaded();
    }
    // The caption bar (the window manager's frame gives way to it) comes before the effect, which
    // ends on the window's final rectangle.
    if (effect_ == TKitDlgEffect::deExplode) KitExplode(&form);
    if (effect_ == TKitDlgEffect::deExplodeExt) KitExplodeExt(&form);
    // Runs last, so the handler sees the fully built and placed form.
    if (OnCustomize) OnCustomize(this, &form);
    // OnHide quits the loop, so ShowBuilt returns only after the form hides.
    QEventLoop loop;
    form.OnHide = [&loop](QObject*) { loop.quit(); };
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    // A form already hidden after show() would never send the hide that quits the loop.
    if (form.isVisible()) loop.exec();
    // The handler captures the local loop, so it must not stay on the form after the loop goes
    // away.
    form.OnHide = nullptr;
}

// ---- about box texts

QString TKitAboutDlg::NameText() const {
    if (!appname_.isEmpty()) return appname_;
    if (useResInfo_) {
        // Entry 1 of the executable's version info, used only when it is not empty.
        const QString product = GetExeVersionInfoText(1);
        if (!product.isEmpty()) return product;
    }
    return ApplicationTitle();
}

QString TKitAboutDlg::VersionText() const {
    if (!version_.isEmpty()) return version_;
    if (useResInfo_) {
        const QString v = QString::fromStdString(platform::ExeVersionInfo("FileVersion"));
        if (!v.isEmpty()) return QStringLiteral("Version ") + v;
    }
    // With no KitApplication the result is just "Version ".
    return QStringLiteral("Version ") + (KitApplication() ? KitApplication()->VersionText() : QString());
}

QString TKitAboutDlg::DescriptionText() const {
    if (!description_.isEmpty()) return description_;
    return useResInfo_ ? GetExeVersionInfoText(5) : QString();
}

QString TKitAboutDlg::CopyrightText() const {
    if (!copyright_.isEmpty()) return copyright_;
    if (useResInfo_) {
        const QString c = GetExeVersionInfoText(3);
        if (!c.isEmpty()) return QStringLiteral("\n") + c;
    }
    if (useDefault_ && KitApplication()) return QStringLiteral("Copyright (C) ") + KitApplication()->CompanyName();
    return {};
}

QString TKitAboutDlg::CaptionText() const {
    // A title "Editor" gives "Info Editor...".
    return captionTitle_.isEmpty() ? QStringLiteral("Info ") + ApplicationTitle() + QStringLiteral("...") : captionTitle_;
}

QString TKitAboutDlg::SystemInfoText(std::int64_t availableKB, int processors, const QString& processor) {
    // 2048000, 4 and "x86" give "2048000 KB" and "4x x86 or compatible" on two lines.
    return QStringLiteral("%1 KB\n%2x %3 or compatible").arg(availableKB).arg(processors).arg(processor);
}

// ---- building and showing

void TKitAboutDlg::BuildForm(platform::TForm& form) {
    form.SetBorderStyle(platform::TFormBorderStyle::bsDialog);
    form.setFont(DialogFont());
    form.SetCaption(CaptionText());
    const QIcon icon = icon_.isNull() ? QApplication::windowIcon() : icon_;
    // The icon is the dialog's own or the application window icon; style 0, or no icon from
    // either, shows none.
    const bool hasIcon = iconStyle_ != 0 && !icon.isNull();
    int width = 440;
    int x = 10, y = 10, minAfterName = 60;
    // A plain 32-pixel icon at (13,12) narrows the form to 410 and starts text at x 60;
    // minAfterName keeps the version row at y 66 or lower, below the icon.
    if (hasIcon && iconStyle_ == 1) {
        width -= 30;
        auto* picture = new IconPicture(icon.pixmap(32), &form);
        picture->move(13, 12);
        picture->setToolTip(HintAt(2));
        x = 60;
        y = 12;
        minAfterName = 66;
    } else if (hasIcon) {
        auto* picture = new IconPicture(ShadowedIcon(icon), &form);
        picture->move(10, 10);
        picture->setToolTip(HintAt(2));
        // Text begins 8 pixels right of the 72-pixel shadowed icon, that is at x 90, and no
        // minimum applies after the name.
        x = picture->x() + picture->width() + 8;
        y = 24;
        minAfterName = 0;
    } else {
        width = 340;
    }
    // The height is provisional: labels only need the width here, and the final size is set at the
    // end.
    form.resize(width, 200);

    // The name row is added empty, then restyled, so y is recomputed from its real height.
    TKitSimpleLabel* name = AddRow(&form, QString(), x, y, 0, false);
    QFont nameFont = DialogFont();
    nameFont.setPointSize(appNameSize_);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->Font3D().SetStyle(tdSunken);
    name->SetCaption(NameText());
    name->move(x, name->y());
    // A name at y 10, 30 high, gives 50, but beside a plain icon minAfterName raises this to 66.
    y = std::max(name->y() + name->height() + 10, minAfterName);
    AddRow(&form, VersionText(), x, y, 4);
    const QString description = DescriptionText();
    if (description.isEmpty())
        y += 24;
    else
        AddRow(&form, description, x, y, 24);
    AddRow(&form, CopyrightText(), x, y, 1);
    TKitSimpleLabel* link = AddRow(&form, jump_, x, y, 6, false);
    link->SetJump(jump_);
    link->SetJumpMode(jmInternet);
    // The link row is always added, so its height and gap take space even while it is hidden.
    link->setVisible(!jump_.isEmpty());

    auto* bevel = new TopLineBevel(&form);
    bevel->setGeometry(kMargin, y, width - 2 * kMargin, 2);
    // The information block starts 9 pixels below the two-pixel bevel.
    y += 9;

    TKitSysInfo info;
    int infoY = y;
    TKitSimpleLabel* left = AddRow(&form, QStringLiteral("Available Memory:\nPlatform, CPU:"), x, infoY, 0);
    // Both columns start at the same y; y then moves below the taller one.
    infoY = y;
    TKitSimpleLabel* right =
        AddRow(&form, SystemInfoText(info.MemPhysFree(), info.ProcessorNumber(), info.ProcessorType()), x + kInfoColumn,
               infoY, 0);
    y += std::max(left->height(), right->height()) + 24;

    auto* ok = new QPushButton(QStringLiteral("OK"), &form);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    ok->setToolTip(HintAt(0));
    ok->adjustSize();
    ok->move(width - kMargin - ok->width(), y);
    QObject::connect(ok, &QPushButton::clicked, &form, &QWidget::close);
    // Escape closes the form just as OK does.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), &form);
    QObject::connect(cancel, &QShortcut::activated, &form, &QWidget::close);
    if (!CustomButton().isEmpty()) {
        auto* custom = new QPushButton(CustomButton(), &form);
        custom->setObjectName(QStringLiteral("CustomButton"));
        custom->setToolTip(HintAt(1));
        custom->adjustSize();
        custom->move(ok->x() - kMargin - custom->width(), y);
        // The dialog is the connection context, so the lambda is not called once the dialog is
        // destroyed.
        QObject::connect(custom, &QPushButton::clicked, this, [this] {
            if (OnCustomClick) OnCustomClick(this);
        });
    }
    // The final height ends kMargin below the OK button.
    form.setFixedSize(width, ok->y() + ok->height() + kMargin);
}

bool TKitAboutDlg::ExecuteFor(QWidget* owner) {
    // Any style other than 1 uses the desktop message box; both paths return true.
    if (style_ != 1) {
        const QString name = NameText();
        QMessageBox box(owner);
        box.setWindowTitle(QStringLiteral("About ") + name);
        box.setText((captionTitle_.isEmpty() ? name : captionTitle_) + QStringLiteral("\n") + CopyrightText());
        const QIcon icon = icon_.isNull() ? QApplication::windowIcon() : icon_;
        if (!icon.isNull()) box.setIconPixmap(icon.pixmap(32));
        box.exec();
        return true;
    }
    // The form lives on the stack: ShowBuilt blocks until it hides, and the form and its children
    // go away on return.
    platform::TForm form;
    BuildForm(form);
    form.Loaded();
    ShowBuilt(form, owner);
    return true;
}
