/*
 * Most setters simply store their value, and none signals a change. Related values share small
 * arrays (fonts, 3D captions, string lists, box bounds, flags) reached by index through Slot, so
 * an out-of-range index lands on the nearest end entry instead of leaving the array; the named
 * accessors are fixed indexes into those arrays. Only values listed with Q_PROPERTY are reachable
 * through Qt's property system; the 3D captions, the glyph layout, Color, both lists and
 * OnHelpClick are reached through their accessors alone.
 */
#pragma once
// The settings of the program's styled message box: fonts and their 3D effects, the layout of glyph
// and text, buttons and their titles, hints, position, colours and sound. While it lives the
// component is the kit application's message-box settings.
#include "browser/kit/GlyphTextLayout.h"
#include "kit/base/Kit3DCaption.h"
#include "kit/base/KitControls.h"
#include "kit/base/ListContainers.h"
#include "kit/framed/FrameDraw.h"

#include <QFont>
#include <QStringList>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace KitMsg {
// Q_NAMESPACE and the Q_ENUM_NS lines make these enums and their enumerator names known to Qt's
// meta-object system, as used by the enum-typed Q_PROPERTY entries of the class below.
Q_NAMESPACE
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
Q_ENUM_NS(TMsgDlgBtn)
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
Q_ENUM_NS(TMsgDlgType)
enum TKitDlgPosition {
    bpCustom, bpTopLeft, bpTopCenter, bpTopRight, bpCenterLeft, bpCenter, bpCenterRight, bpBottomLeft, bpBottomCenter,
    bpBottomRight
};
Q_ENUM_NS(TKitDlgPosition)
enum TKitDlgPosRel { brScreen, brScreenWorkArea, brMainForm, brActiveWindow };
Q_ENUM_NS(TKitDlgPosRel)
enum TKitNormalButtonStyle { nbsAutoDetect, nbsWin31, nbsWin40 };
Q_ENUM_NS(TKitNormalButtonStyle)
} // namespace KitMsg
using KitMsg::TKitDlgPosition;
using KitMsg::TKitDlgPosRel;
using KitMsg::TKitNormalButtonStyle;
using KitMsg::TMsgDlgBtn;
using KitMsg::TMsgDlgType;
using enum KitMsg::TKitDlgPosition;
using enum KitMsg::TKitDlgPosRel;
using enum KitMsg::TKitNormalButtonStyle;
using enum KitMsg::TMsgDlgBtn;
using enum KitMsg::TMsgDlgType;

// A set of buttons: bit 1 << button.
using TMsgDlgButtons = unsigned;
// Each button's enumerator value is its bit number, so {mbOK, mbCancel} gives 1 << 2 | 1 << 3 =
// 12. Repeating a button changes nothing, an empty list gives 0, and the highest enumerator,
// mbHelp at 10, fits in unsigned.
constexpr TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn b : buttons) set |= 1u << b;
    return set;
}

class TKitMessageBoxDlg : public TKitContainerComponent {
    Q_OBJECT
    Q_PROPERTY(QString CaptionTitle READ CaptionTitle WRITE SetCaptionTitle)
    Q_PROPERTY(QFont MessageFont READ MessageFont WRITE SetMessageFont)
    Q_PROPERTY(QFont CaptionFont READ CaptionFont WRITE SetCaptionFont)
    Q_PROPERTY(QFont ButtonFont READ ButtonFont WRITE SetButtonFont)
    Q_PROPERTY(Fr::TAlignment CaptionAlignment READ CaptionAlignment WRITE SetCaptionAlignment)
    Q_PROPERTY(QStringList ButtonTitles READ ButtonTitles WRITE SetButtonTitles)
    Q_PROPERTY(QStringList Hints READ Hints WRITE SetHints)
    Q_PROPERTY(bool CustomGlyph READ CustomGlyph WRITE SetCustomGlyph)
    Q_PROPERTY(int CustomGlyphListIndex READ CustomGlyphListIndex WRITE SetCustomGlyphListIndex)
    Q_PROPERTY(int CustomGlyphImageIndex READ CustomGlyphImageIndex WRITE SetCustomGlyphImageIndex)
    Q_PROPERTY(uint Buttons READ Buttons WRITE SetButtons)
    Q_PROPERTY(KitMsg::TMsgDlgType DlgType READ DlgType WRITE SetDlgType)
    Q_PROPERTY(int BoxLeft READ BoxLeft WRITE SetBoxLeft)
    Q_PROPERTY(int BoxTop READ BoxTop WRITE SetBoxTop)
    Q_PROPERTY(int BoxWidth READ BoxWidth WRITE SetBoxWidth)
    Q_PROPERTY(int BoxHeight READ BoxHeight WRITE SetBoxHeight)
    Q_PROPERTY(KitMsg::TKitDlgPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(KitMsg::TKitDlgPosRel RelatePos READ RelatePos WRITE SetRelatePos)
    Q_PROPERTY(KitMsg::TKitNormalButtonStyle ButtonStyle READ ButtonStyle WRITE SetButtonStyle)
    Q_PROPERTY(bool ShowHints READ ShowHints WRITE SetShowHints)
    Q_PROPERTY(bool PlayWave READ PlayWave WRITE SetPlayWave)
    Q_PROPERTY(bool CaptionFill READ CaptionFill WRITE SetCaptionFill)
    Q_PROPERTY(int Colors READ Colors WRITE SetColors)
    Q_PROPERTY(int WaveIndex READ WaveIndex WRITE SetWaveIndex)
public:
    // Registers itself as the kit application's message-box settings.
    explicit TKitMessageBoxDlg(QObject* owner = nullptr);
    // Clears the registration when it is still this one.
    ~TKitMessageBoxDlg() override;

    QString CaptionTitle() const { return captionTitle_; }
    void SetCaptionTitle(const QString& title) { captionTitle_ = title; }
    // The fonts by index: 0 message, 1 caption, 2 buttons.
    QFont Font(int index) const { return fonts_[Slot(index, 3)]; }
    // Indexes outside 0 to 2 are clamped by Slot, so SetFont(7, f) replaces the button font and
    // SetFont(-1, f) the message font.
    void SetFont(int index, const QFont& font);
    QFont MessageFont() const { return Font(0); }
    void SetMessageFont(const QFont& font) { SetFont(0, font); }
    QFont CaptionFont() const { return Font(1); }
    void SetCaptionFont(const QFont& font) { SetFont(1, font); }
    QFont ButtonFont() const { return Font(2); }
    void SetButtonFont(const QFont& font) { SetFont(2, font); }
    // The 3D effects by index: 0 message, 1 caption; the setter copies.
    TKit3DCaption& Font3D(int index) { return captions_[Slot(index, 2)]; }
    // Assign writes into the slot Font3D picks, clamped to 0 or 1, so index 5 changes the caption
    // effect.
    void SetFont3D(int index, const TKit3DCaption& caption) { Font3D(index).Assign(&caption); }
    // These hand out references into captions_, so callers edit the stored effects in place;
    // neither has a named setter or a property entry.
    TKit3DCaption& MessageFont3D() { return Font3D(0); }
    TKit3DCaption& CaptionFont3D() { return Font3D(1); }
    TKitGlyphTextLayout& MessageAlignment() { return messageAlignment_; }
    // Assigning into the one layout member instead of replacing it keeps references returned by
    // MessageAlignment valid.
    void SetMessageAlignment(const TKitGlyphTextLayout& layout) { messageAlignment_.Assign(&layout); }
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    Fr::TAlignment CaptionAlignment() const { return captionAlignment_; }
    void SetCaptionAlignment(Fr::TAlignment alignment) { captionAlignment_ = alignment; }
    // The string lists by index: 0 button titles, 1 hints.
    QStringList Strings(int index) const { return strings_[Slot(index, 2)]; }
    // The index is clamped to 0 or 1, and the list is stored whole, with its length unchecked
    // against Buttons.
    void SetStrings(int index, const QStringList& list) { strings_[Slot(index, 2)] = list; }
    QStringList ButtonTitles() const { return Strings(0); }
    void SetButtonTitles(const QStringList& list) { SetStrings(0, list); }
    QStringList Hints() const { return Strings(1); }
    void SetHints(const QStringList& list) { SetStrings(1, list); }

    bool CustomGlyph() const { return customGlyph_; }
    void SetCustomGlyph(bool on) { customGlyph_ = on; }
    // The glyph's own image list, followed through a change link and let go when it goes.
    TKitCustomImageList* CustomGlyphImageList() const { return glyphList_.List(); }
    void SetCustomGlyphImageList(TKitCustomImageList* list) { glyphList_.Set(list); }
    int CustomGlyphListIndex() const { return glyphListIndex_; }
    // Both glyph indexes are stored unchecked, negative values included, unlike WaveIndex.
    void SetCustomGlyphListIndex(int index) { glyphListIndex_ = index; }
    int CustomGlyphImageIndex() const { return glyphImageIndex_; }
    void SetCustomGlyphImageIndex(int index) { glyphImageIndex_ = index; }

    TMsgDlgButtons Buttons() const { return buttons_; }
    // Takes a bit set as built by MsgDlgButtons, kept exactly as given.
    void SetButtons(TMsgDlgButtons buttons) { buttons_ = buttons; }
    TMsgDlgType DlgType() const { return dlgType_; }
    void SetDlgType(TMsgDlgType type) { dlgType_ = type; }
    // The box's bounds by index: 0 left, 1 top, 2 width, 3 height.
    int BoxBound(int index) const { return box_[Slot(index, 4)]; }
    // The index is clamped to 0 to 3, so SetBoxBound(9, v) sets the height.
    void SetBoxBound(int index, int value) { box_[Slot(index, 4)] = value; }
    int BoxLeft() const { return BoxBound(0); }
    void SetBoxLeft(int v) { SetBoxBound(0, v); }
    int BoxTop() const { return BoxBound(1); }
    void SetBoxTop(int v) { SetBoxBound(1, v); }
    int BoxWidth() const { return BoxBound(2); }
    void SetBoxWidth(int v) { SetBoxBound(2, v); }
    int BoxHeight() const { return BoxBound(3); }
    void SetBoxHeight(int v) { SetBoxBound(3, v); }
    TKitDlgPosition Position() const { return position_; }
    void SetPosition(TKitDlgPosition position) { position_ = position; }
    TKitDlgPosRel RelatePos() const { return relatePos_; }
    void SetRelatePos(TKitDlgPosRel rel) { relatePos_ = rel; }
    TKitNormalButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TKitNormalButtonStyle style) { buttonStyle_ = style; }
    // The flags by index: 0 ShowHints, 2 PlayWave, 3 CaptionFill.
    bool Flag(int index) const { return flags_[Slot(index, 4)]; }
    // The index is clamped to 0 to 3; index 1 is stored like the others but has no named accessor.
    void SetFlag(int index, bool on) { flags_[Slot(index, 4)] = on; }
    bool ShowHints() const { return Flag(0); }
    void SetShowHints(bool on) { SetFlag(0, on); }
    bool PlayWave() const { return Flag(2); }
    void SetPlayWave(bool on) { SetFlag(2, on); }
    bool CaptionFill() const { return Flag(3); }
    void SetCaptionFill(bool on) { SetFlag(3, on); }
    int Colors() const { return colors_; }
    void SetColors(int colors) { colors_ = colors; }
    // The sound, followed through a change link and let go when its list goes.
    TKitWaveList* WaveList() const { return waveList_.List(); }
    void SetWaveList(TKitWaveList* list) { waveList_.Set(list); }
    int WaveIndex() const { return waveIndex_; }
    // A negative index is refused.
    void SetWaveIndex(int index);

    platform::TNotifyEvent OnHelpClick;

private:
    // An index kept inside a table of count entries.
    static std::size_t Slot(int index, int count) { return static_cast<std::size_t>(std::clamp(index, 0, count - 1)); }

    QString captionTitle_;
    std::array<QFont, 3> fonts_;
    std::array<TKit3DCaption, 2> captions_;
    TKitGlyphTextLayout messageAlignment_;
    // Set to clBtnFace in the constructor's initializer list.
    TColor color_;
    Fr::TAlignment captionAlignment_ = taLeftJustify;
    std::array<QStringList, 2> strings_;
    bool customGlyph_ = false;
    // Built in the constructor with a callback that calls ListChanged.
    TKitListRef<TKitCustomImageList> glyphList_;
    int glyphListIndex_ = 0;
    int glyphImageIndex_ = 0;
    // Starts as the OK button alone, the bit set 4.
    TMsgDlgButtons buttons_ = MsgDlgButtons({mbOK});
    TMsgDlgType dlgType_ = mtCustom;
    // All four bounds start at 0.
    std::array<int, 4> box_ {};
    TKitDlgPosition position_ = bpCenter;
    TKitDlgPosRel relatePos_ = brScreen;
    TKitNormalButtonStyle buttonStyle_ = nbsAutoDetect;
    // All four flags start false.
    std::array<bool, 4> flags_ {};
    int colors_ = 32;
    TKitListRef<TKitWaveList> waveList_;
    // Written only by SetWaveIndex, which ignores negative values, so it stays at 0 or above.
    int waveIndex_ = 0;
};
