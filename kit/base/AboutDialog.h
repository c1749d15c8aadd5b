#pragma once
// The kit's dialog components: TKitBaseDialog (caption fill, showing effect, hints, background
// picture, position, custom button) and TKitAboutDlg, which builds an about box at run time and
// shows it modally: icon, name, version, description, copyright, link, system information, OK.
#include "kit/base/KitControls.h"
#include "kit/base/KitForm.h"

#include <QIcon>
#include <QStringList>

namespace platform {
class TForm;
}

class TKitBaseDialog : public TKitContainerComponent {
    Q_OBJECT
    Q_PROPERTY(bool CaptionFill READ CaptionFill WRITE SetCaptionFill)
    Q_PROPERTY(int Colors READ Colors WRITE SetColors)
    Q_PROPERTY(QStringList Hints READ Hints WRITE SetHints)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(TKitRelatePos RelatePos READ RelatePos WRITE SetRelatePos)
    Q_PROPERTY(bool ShowHints READ ShowHints WRITE SetShowHints)
    Q_PROPERTY(QString CustomButton READ CustomButton WRITE SetCustomButton)
public:
    enum TKitRelatePos { brScreen, brOwner };
    Q_ENUM(TKitRelatePos)

    explicit TKitBaseDialog(QObject* owner = nullptr) : TKitContainerComponent(owner) {}
    bool CaptionFill() const { return captionFill_; }
    void SetCaptionFill(bool value) { captionFill_ = value; }
    int Colors() const { return colors_; }
    void SetColors(int value) { colors_ = value; }
    TKitDlgEffect Effect() const { return effect_; }
    void SetEffect(TKitDlgEffect value) { effect_ = value; }
    // Hints of the OK button, the custom button and the icon; missing entries give none.
    QStringList Hints() const { return hints_; }
    void SetHints(const QStringList& value) { hints_ = value; }
    int Position() const { return position_; } // KitPlaceWindow's positions
    void SetPosition(int value) { position_ = value; }
    TKitRelatePos RelatePos() const { return relatePos_; }
    void SetRelatePos(TKitRelatePos value) { relatePos_ = value; }
    bool ShowHints() const { return showHints_; }
    void SetShowHints(bool value) { showHints_ = value; }
    QString CustomButton() const { return customButton_; }
    void SetCustomButton(const QString& value) { customButton_ = value; }

    // Called with the built form before it shows.
    std::function<void(QObject* Sender, platform::TForm* Form)> OnCustomize;
    TKitNotifyEvent OnCustomClick;

protected:
    QString HintAt(int index) const { return showHints_ && index < hints_.size() ? hints_[index] : QString(); }
    // Positions the form, runs the effect, adds caption fill and background, customizes, shows
    // it modally and waits until it closes.
    void ShowBuilt(platform::TForm& form, QWidget* owner);

private:
    bool captionFill_ = false;
    int colors_ = 32;
    TKitDlgEffect effect_ = TKitDlgEffect::deNone;
    QStringList hints_;
    int position_ = 5;
    TKitRelatePos relatePos_ = brScreen;
    bool showHints_ = true;
    QString customButton_;
};

class TKitAboutDlg : public TKitBaseDialog {
    Q_OBJECT
    Q_PROPERTY(QString Appname READ Appname WRITE SetAppname)
    Q_PROPERTY(int AppNameSize READ AppNameSize WRITE SetAppNameSize)
    Q_PROPERTY(QString CaptionTitle READ CaptionTitle WRITE SetCaptionTitle)
    Q_PROPERTY(QString Copyright READ Copyright WRITE SetCopyright)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(QString Jump READ Jump WRITE SetJump)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_PROPERTY(int IconStyle READ IconStyle WRITE SetIconStyle)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool UseDefault READ UseDefault WRITE SetUseDefault)
    Q_PROPERTY(bool UseResInfo READ UseResInfo WRITE SetUseResInfo)
public:
    explicit TKitAboutDlg(QObject* owner = nullptr) : TKitBaseDialog(owner) {}

    QString Appname() const { return appname_; }
    void SetAppname(const QString& value) { appname_ = value; }
    int AppNameSize() const { return appNameSize_; }
    void SetAppNameSize(int value) { appNameSize_ = value; }
    QString CaptionTitle() const { return captionTitle_; }
    void SetCaptionTitle(const QString& value) { captionTitle_ = value; }
    QString Copyright() const { return copyright_; }
    void SetCopyright(const QString& value) { copyright_ = value; }
    QString Description() const { return description_; }
    void SetDescription(const QString& value) { description_ = value; }
    QString Jump() const { return jump_; }
    void SetJump(const QString& value) { jump_ = value; }
    QString Version() const { return version_; }
    void SetVersion(const QString& value) { version_ = value; }
    QIcon Icon() const { return icon_; }
    void SetIcon(const QIcon& value) { icon_ = value; }
    int IconStyle() const { return iconStyle_; } // 0 none, 1 plain, 2 doubled with a drop shadow
    void SetIconStyle(int value) { iconStyle_ = value; }
    int Style() const { return style_; } // 1 the built box, else the desktop's about box
    void SetStyle(int value) { style_ = value; }
    bool UseDefault() const { return useDefault_; }
    void SetUseDefault(bool value) { useDefault_ = value; }
    bool UseResInfo() const { return useResInfo_; }
    void SetUseResInfo(bool value) { useResInfo_ = value; }

    // The texts the box shows.
    QString NameText() const;
    QString VersionText() const;
    QString DescriptionText() const;
    QString CopyrightText() const;
    QString CaptionText() const;
    // The system information column: "%d KB\n%dx %s" of available memory, processors and the
    // processor's name with " or compatible".
    static QString SystemInfoText(std::int64_t availableKB, int processors, const QString& processor);

    // Builds and shows the box with owner (may be null) as the form it relates to; true when shown.
    bool ExecuteFor(QWidget* owner);
    bool Execute() { return ExecuteFor(nullptr); }

private:
    void BuildForm(platform::TForm& form);
    QString appname_;
    int appNameSize_ = 22;
    QString captionTitle_;
    QString copyright_;
    QString description_;
    QString jump_;
    QString version_;
    QIcon icon_;
    int iconStyle_ = 2;
    int style_ = 1;
    bool useDefault_ = false;
    bool useResInfo_ = false;
};
