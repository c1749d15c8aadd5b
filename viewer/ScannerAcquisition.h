#pragma once
// Scanner and camera acquisition through the TWAIN source manager: TTwain, one connection that
// speaks the standard's triplets, and TEnhTwain, the component that loads the manager, offers the
// capabilities as properties, watches the application's events for the source's messages and
// turns a transferred bitmap into a picture.
#include "image/PGraphic.h"
#include "platform/twain/TwainTypes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

enum TEtwPixelType { ptNotSupported, ptDefault, ptUnknown, ptBW, ptGray, ptRGB, ptPalette };
enum TBitDepth { bdNotSupported, bdDefault, bdUnknown, bd1, bd2, bd3, bd4, bd5, bd6, bd7, bd8, bd9, bd10, bd11, bd12, bd13, bd14, bd15 };
enum TBDReduction { bdrNotSupported, bdrNone, bdrDefault, bdrUnknown, bdrThreshold, bdrHalftone, bdrCustHalftone, bdrDiffusion };
enum TEtwOrientation { orNotSupported, orDefault, orUnknown, orRot0, orRot90, orRot180, orRot270, orPortrait, orLandscape };
enum TEtwPixelFlavor { pfNotSupported, pfDefault, pfUnknown, pfChocolate, pfVanilla };
enum TEtwUnits { etwuNotSupported, etwuDefault, etwuUnknown, etwuInches, etwuCentimeters, etwuPicas, etwuPoints, etwuTwips, etwuPixels };
enum TEtwIndicators { indNotSupported, indDefault, indShown, indHidden };
enum TEtwLightPath { lpNotSupported, lpDefault, lpReflective, lpTransmissive };

// The values a connection negotiates.
struct TEtwWanted {
    TEtwPixelType PixelType = ptDefault;
    TBitDepth BitDepth = bdDefault;
    TBDReduction BDReduction = bdrDefault;
    TEtwOrientation Orientation = orDefault;
    TEtwPixelFlavor PixelFlavor = pfDefault;
    TEtwUnits Units = etwuDefault;
    TEtwIndicators Indicators = indDefault;
    TEtwLightPath LightPath = lpDefault;
    int XRes = 0, YRes = 0;
    int XFerCount = 1;
    bool FastUI = true;
};

using TEtwLayoutEvent = std::function<void(QObject* Sender, twain::TW_IMAGELAYOUT* Layout)>;

// One connection to the source manager and a source, in TWAIN's states 1 to 7.
class TTwain {
public:
    TTwain(twain::DSMENTRYPROC entry, QWidget* parent, QObject* window, const twain::TW_IDENTITY& appId);

    bool ManagerOpen() const { return managerOpen_; }
    bool SourceOpen() const { return sourceOpen_; }
    bool SourceEnabled() const { return sourceEnabled_; }
    twain::TW_IDENTITY& SourceId() { return sourceId_; }

    TEtwWanted Wanted;
    TEtwLayoutEvent OnLayout;
    QObject* LayoutSender = nullptr;
    // The preferred source; empty for the manager's default.
    QString PreferredSource;

    bool OpenDSM();
    void CloseDSM();
    bool UserSelect();
    QStringList ListSources();
    bool OpenDS();
    void CloseDS();
    bool EnableDS(bool showInterface);
    void DisableDS();
    // Whether the event was the source's; its messages are acted on here.
    bool ProcessEvent(QEvent* event);
    twain::TW_UINT16 GetCapability(twain::TW_CAPABILITY& cap);
    bool SetCapability(twain::TW_UINT16 cap, twain::TW_UINT16 itemType, twain::TW_UINT32 value);
    // The capability's current value, opening manager and source for the query when needed.
    bool QueryCapability(twain::TW_UINT16 cap, twain::TW_UINT32& raw, twain::TW_UINT16& itemType);
    void Negotiate();
    void Acquire(bool showInterface);
    // Disables, closes the source and closes the manager, as far as each is open.
    void EndConnection();
    // The source's condition code as a message box (nothing for an operation error).
    void ShowTwainError();

private:
    twain::TW_UINT16 Call(bool toSource, twain::TW_UINT32 dg, twain::TW_UINT16 dat, twain::TW_UINT16 msg, void* data);
    void TransferImages();
    void Send(int msg, twain::TW_HANDLE handle = nullptr);

    twain::DSMENTRYPROC entry_;
    QPointer<QWidget> parent_;
    QObject* window_;
    twain::TW_IDENTITY appId_;
    twain::TW_IDENTITY sourceId_{};
    bool managerOpen_ = false, sourceOpen_ = false, sourceEnabled_ = false;
    bool lastCallToSource_ = false;
};

class TEnhTwain : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Manufacturer READ Manufacturer WRITE SetManufacturer)
    Q_PROPERTY(QString ProductFamily READ ProductFamily WRITE SetProductFamily)
    Q_PROPERTY(QString ProductName READ ProductName WRITE SetProductName)
    Q_PROPERTY(int XRes READ XRes WRITE SetXRes)
    Q_PROPERTY(int YRes READ YRes WRITE SetYRes)
    Q_PROPERTY(int XFerCount READ XFerCount WRITE SetXFerCount)
    Q_PROPERTY(bool FastUI READ FastUI WRITE SetFastUI)

public:
    // owner: the form the component sits on (parent of the manager's dialogs).
    explicit TEnhTwain(QWidget* owner);
    ~TEnhTwain() override;

    QString Manufacturer() const { return manufacturer_; }
    void SetManufacturer(const QString& v) { manufacturer_ = v; }
    QString ProductFamily() const { return productFamily_; }
    void SetProductFamily(const QString& v) { productFamily_ = v; }
    QString ProductName() const { return productName_; }
    void SetProductName(const QString& v) { productName_ = v; }

    // Reads ask the source (not supported without a manager); writes are kept and refused with a
    // message for not supported or unknown.
    TEtwPixelType PixelType();
    void SetPixelType(TEtwPixelType v);
    TBitDepth BitDepth();
    void SetBitDepth(TBitDepth v);
    TBDReduction BDReduction();
    void SetBDReduction(TBDReduction v);
    TEtwOrientation orientation();
    void Setorientation(TEtwOrientation v);
    TEtwPixelFlavor PixelFlavor();
    void SetPixelFlavor(TEtwPixelFlavor v);
    TEtwUnits Units();
    void SetUnits(TEtwUnits v);
    TEtwIndicators Indicators();
    void SetIndicators(TEtwIndicators v);
    TEtwLightPath LightPath();
    void SetLightPath(TEtwLightPath v);
    int XRes();
    void SetXRes(int v);
    int YRes();
    void SetYRes(int v);
    int XFerCount() const { return wanted_.XFerCount; }
    void SetXFerCount(int v);
    bool FastUI() const { return wanted_.FastUI; }
    void SetFastUI(bool v);
    const TEtwWanted& Wanted() const { return wanted_; }

    bool TwainAvailable() const { return entry_ != nullptr; }
    bool SelectSource();
    void Acquire(bool showInterface);
    QStringList Sources();

    // The last image that arrived.
    TPixelGraphic Picture;

    std::function<void(QObject* Sender)> OnCapture;
    std::function<void(QObject* Sender)> OnCaptureCancel;
    std::function<void(QObject* Sender)> OnCaptureFailure;
    TEtwLayoutEvent OnLayout;
    std::function<void(QObject* Sender, twain::TW_HANDLE hDIB)> OnRawData;

    // The connection, made when first needed; null without a manager.
    TTwain* Connection();
    void EndConnectionObject();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    bool QueryRaw(twain::TW_UINT16 cap, twain::TW_UINT32& raw);
    // Keeps a wanted value, or shows the refusal instead.
    template <class T>
    void Want(T& field, T value, bool refused, const char* refusal);
    void CopyWanted();
    void TakeImage(twain::TW_HANDLE handle);

    twain::DSMENTRYPROC entry_;
    QPointer<QWidget> owner_;
    QString manufacturer_ = "QvViewer", productFamily_ = "QvViewer", productName_ = "QvViewer";
    TEtwWanted wanted_;
    std::unique_ptr<TTwain> connection_;
};
