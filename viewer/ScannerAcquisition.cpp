/*
 * Drives a scanner through a TWAIN source manager entry point and hands captured images back
 * through Qt events. TTwain holds one session: it opens the manager, opens a source, negotiates
 * capabilities and enables the source. Application-wide events then pass through ProcessEvent
 * until a transfer or close request tears the session down. Each transfer outcome is sent
 * synchronously as a MessageEvent to the TEnhTwain window, whose customEvent routes it to the
 * callbacks. TEnhTwain creates the connection lazily, keeps the wanted settings and copies them
 * into the connection before each acquire. Its property getters open and close the manager and
 * source around a single capability query.
 */
#include "viewer/ScannerAcquisition.h"

#include "platform/Message.h"
#include "platform/qt/Application.h"
#include "platform/qt/PostMessage.h"
#include "platform/twain/SourceManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cmath>
#include <cstring>

using namespace twain;

namespace {

// Message ids the connection sends to its window object, and customEvent switches on exactly these
// three.
constexpr int kCaptureMsg = 0x400, kCancelMsg = 0x401, kFailureMsg = 0x402;

// Owns a transfer handle and frees it on destruction unless Take has moved it out. A handle nobody
// claims is therefore released with the event.
class THandlePayload : public platform::MessagePayload {
public:
    explicit THandlePayload(TW_HANDLE h) : Handle(h) {}
    ~THandlePayload() override { TwainFree(Handle); }
    TW_HANDLE Take() { return std::exchange(Handle, nullptr); }
    TW_HANDLE Handle;
};

// Zero-fills the whole field first, so a shorter name is followed by zero bytes. Longer names are
// cut to their first 32 Latin-1 bytes.
void CopyStr32(TW_STR32& to, const QString& from) {
    std::memset(to, 0, sizeof to);
    const QByteArray bytes = from.toLatin1().left(32);
    std::memcpy(to, bytes.constData(), std::size_t(bytes.size()));
}

void ShowBox(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

// Raw capability values of each property: index = enumeration value, -1 = not sent.
constexpr int kPixelTypeRaw[] = {-1, -1, -1, TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_PALETTE};
constexpr int kReductionRaw[] = {-1, -1, -1, -1, TWBR_THRESHOLD, TWBR_HALFTONE, TWBR_CUSTHALFTONE, TWBR_DIFFUSION};
// Entries 7 and 8 repeat the raw values of entries 3 and 6, so two enumeration values send the
// same orientation. The orientation getter reads the value back with its own switch, not through
// this table.
constexpr int kOrientationRaw[] = {-1, -1, -1, 0, 1, 2, 3, 0, 3};
constexpr int kFlavorRaw[] = {-1, -1, -1, TWPF_CHOCOLATE, TWPF_VANILLA};
constexpr int kUnitsRaw[] = {-1, -1, -1, TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PICAS, TWUN_POINTS, TWUN_TWIPS, TWUN_PIXELS};

// The enumeration value of a raw one, or fallback when it is none of the table's.
template <std::size_t N>
int FromRaw(const int (&table)[N], TW_UINT32 raw, int fallback) {
    // Linear search where the first matching index wins. For example, raw TWPF_VANILLA in
    // kFlavorRaw gives 4, and a raw value not in the table returns the fallback.
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == int(raw)) return int(i);
    return fallback;
}

} // namespace

// ---- TTwain ----

TTwain::TTwain(DSMENTRYPROC entry, QWidget* parent, QObject* window, const TW_IDENTITY& appId)
    : entry_(entry), parent_(parent), window_(window), appId_(appId) {}

// Records whether the call went to the source so that ShowTwainError asks the same party for its
// status. Passing no source identity addresses the manager itself.
TW_UINT16 TTwain::Call(bool toSource, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    lastCallToSource_ = toSource;
    return entry_(&appId_, toSource ? &sourceId_ : nullptr, dg, dat, msg, data);
}

void TTwain::ShowTwainError() {
    TW_STATUS status{};
    // The source is asked only if it was the last target and is still open; otherwise the manager
    // reports its own status.
    const bool ok = entry_(&appId_, lastCallToSource_ && sourceOpen_ ? &sourceId_ : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET,
                           &status) == TWRC_SUCCESS;
    QString text;
    if (!ok) text = "Sorry, could not get detailed error code";
    else
        switch (status.ConditionCode) {
        case TWCC_SUCCESS: text = "Sorry, detailed error status returns success"; break;
        case TWCC_BUMMER: text = "Bummer, there is a TWAIN error"; break;
        case TWCC_LOWMEMORY: text = "Sorry, there is not enough memory to acquire"; break;
        case TWCC_NODS: text = "Sorry, no TWAIN SOURCE found in the TWAIN directory"; break;
        case TWCC_MAXCONNECTIONS: text = "Sorry, the TWAIN source is already in use"; break;
        // An operation error shows no box at all.
        case TWCC_OPERATIONERROR: return;
        case TWCC_BADCAP: text = "Sorry, capability error has occurred"; break;
        case TWCC_BADPROTOCOL: text = "Sorry, protocol error has occurred"; break;
        case TWCC_BADVALUE: text = "Sorry, bad value"; break;
        case TWCC_SEQERROR: text = "Sorry, DG DAT MSG is out of expected sequence"; break;
        default: text = "Sorry, unknown error code returned";
        }
    ShowBox(parent_, "TWAIN Error", text);
}

bool TTwain::OpenDSM() {
    if (managerOpen_) return true;
    QWidget* parent = parent_;
    // The manager receives a pointer to a local copy of the parent widget pointer as its window
    // handle.
    if (Call(false, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS) {
        ShowTwainError();
        return false;
    }
    managerOpen_ = true;
    return true;
}

void TTwain::CloseDSM() {
    if (!managerOpen_) return;
    QWidget* parent = parent_;
    // On failure the open flag stays set, so a later CloseDSM tries again.
    if (Call(false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) != TWRC_SUCCESS) ShowTwainError();
    else managerOpen_ = false;
}

bool TTwain::UserSelect() {
    TW_IDENTITY id{};
    // Seeds the identity with the default source so the selection dialog starts from it. This
    // call's result is ignored.
    Call(false, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id);
    const TW_UINT16 rc = Call(false, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id);
    if (rc == TWRC_SUCCESS) {
        sourceId_ = id;
        return true;
    }
    // A user cancel returns false silently; only real failures show the status box.
    if (rc != TWRC_CANCEL) ShowTwainError();
    return false;
}

QStringList TTwain::ListSources() {
    QStringList names;
    TW_IDENTITY id{};
    // Enumerates until any non-success code, whether end of list or error. strnlen bounds the name
    // because ProductName need not hold a terminating zero.
    for (TW_UINT16 rc = Call(false, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
         rc = Call(false, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id))
        names << QString::fromLatin1(id.ProductName, int(strnlen(id.ProductName, sizeof id.ProductName)));
    return names;
}

bool TTwain::OpenDS() {
    if (sourceOpen_) return true;
    // Cleared so the manager fills in the identity. With an empty ProductName it opens its default
    // source.
    sourceId_ = {};
    // The preferred name only when the manager lists it; else its default source.
    const QStringList sources = PreferredSource.isEmpty() ? QStringList() : ListSources();
    // Every case-insensitive match copies the spelling the manager listed, not the PreferredSource
    // text.
    for (const QString& s : sources)
        if (s.compare(PreferredSource, Qt::CaseInsensitive) == 0) CopyStr32(sourceId_.ProductName, s);
    if (Call(false, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_) != TWRC_SUCCESS) {
        ShowTwainError();
        return false;
    }
    sourceOpen_ = true;
    return true;
}

void TTwain::CloseDS() {
    if (!sourceOpen_) return;
    if (Call(false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_) != TWRC_SUCCESS) ShowTwainError();
    else sourceOpen_ = false;
}

bool TTwain::EnableDS(bool showInterface) {
    // Both the show-interface and modal flags follow showInterface, and the parent widget is
    // passed as the window handle.
    TW_USERINTERFACE ui{TW_BOOL(showInterface), TW_BOOL(showInterface), parent_.data()};
    if (Call(true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        ShowTwainError();
        sourceEnabled_ = false;
        return false;
    }
    sourceEnabled_ = true;
    return true;
}

void TTwain::DisableDS() {
    if (!sourceEnabled_) return;
    TW_USERINTERFACE ui{0, 0, parent_.data()};
    if (Call(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) != TWRC_SUCCESS) ShowTwainError();
    else sourceEnabled_ = false;
}

// Tears down in reverse order of opening. Each step returns early when its part is not open, so
// this can be called at any point in the session.
void TTwain::EndConnection() {
    DisableDS();
    CloseDS();
    CloseDSM();
}

void TTwain::Send(int msg, TW_HANDLE handle) {
    // sendEvent is synchronous, so customEvent has run before Send returns. The payload dies with
    // the local event, freeing any handle the receiver did not Take.
    platform::MessageEvent e(msg, 0, handle ? std::make_unique<THandlePayload>(handle) : nullptr, 0);
    QCoreApplication::sendEvent(window_, &e);
}

bool TTwain::ProcessEvent(QEvent* event) {
    // Until the whole chain is open and enabled, every event goes straight back to Qt unfiltered.
    if (!managerOpen_ || !sourceOpen_ || !sourceEnabled_) return false;
    TW_EVENT ev{event, 0};
    // Only TWRC_DSEVENT means the source consumed the event. Returning true then keeps Qt from
    // dispatching it further.
    if (Call(true, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) != TWRC_DSEVENT) return false;
    if (ev.TWMessage == MSG_XFERREADY) TransferImages();
    else if (ev.TWMessage == MSG_CLOSEDSREQ) {
        EndConnection();
        Send(kCancelMsg);
    }
    return true;
}

void TTwain::TransferImages() {
    TW_IMAGEINFO info{};
    // Image info is read before any transfer. If it fails, pending transfers are reset, the
    // session ends and one cancel or failure message is sent.
    const TW_UINT16 infoRc = Call(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    if (infoRc != TWRC_SUCCESS) {
        // Leave state 6 properly rather than strand the source there.
        TW_PENDINGXFERS pending{};
        Call(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        EndConnection();
        Send(infoRc == TWRC_CANCEL ? kCancelMsg : kFailureMsg);
        return;
    }
    TW_PENDINGXFERS pending{};
    // Each pass sends exactly one message: capture with the handle, cancel, or failure. A failed
    // end-transfer forces the count to zero so the loop cannot repeat forever.
    do {
        TW_HANDLE handle = nullptr;
        const TW_UINT16 rc = Call(true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
        if (rc == TWRC_XFERDONE && handle) Send(kCaptureMsg, handle);
        else if (rc == TWRC_CANCEL) Send(kCancelMsg);
        else Send(kFailureMsg);
        if (Call(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) pending.Count = 0;
    } while (pending.Count != 0);
    // The session is fully closed after the last transfer, so each Acquire serves one round of
    // images.
    EndConnection();
}

TW_UINT16 TTwain::GetCapability(TW_CAPABILITY& cap) { return Call(true, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap); }

bool TTwain::SetCapability(TW_UINT16 capId, TW_UINT16 itemType, TW_UINT32 value) {
    // Wraps the value in a freshly allocated single-value container. If allocation fails, it
    // returns false without showing any message.
    TW_CAPABILITY cap{capId, TWON_ONEVALUE, TwainAlloc(sizeof(TW_ONEVALUE))};
    if (!cap.hContainer) return false;
    *static_cast<TW_ONEVALUE*>(TwainLock(cap.hContainer)) = {itemType, value};
    const bool ok = Call(true, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap) == TWRC_SUCCESS;
    // The container is freed whether or not the source accepted the value.
    TwainFree(cap.hContainer);
    if (!ok) ShowTwainError();
    return ok;
}

bool TTwain::QueryCapability(TW_UINT16 capId, TW_UINT32& raw, TW_UINT16& itemType) {
    // Remembers which parts were closed on entry, so only what this call opened is closed again.
    // An acquire session already open stays open.
    const bool openedManager = !managerOpen_, openedSource = !sourceOpen_;
    if (!OpenDSM()) return false;
    bool ok = false;
    if (OpenDS()) {
        TW_CAPABILITY cap{capId, 0, nullptr};
        if (GetCapability(cap) == TWRC_SUCCESS && cap.hContainer) {
            const std::size_t size = TwainSize(cap.hContainer);
            const void* p = TwainLock(cap.hContainer);
            if (cap.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
                itemType = static_cast<const TW_ONEVALUE*>(p)->ItemType;
                raw = static_cast<const TW_ONEVALUE*>(p)->Item;
                ok = true;
            } else if (cap.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
                itemType = static_cast<const TW_RANGE*>(p)->ItemType;
                raw = static_cast<const TW_RANGE*>(p)->CurrentValue;
                ok = true;
            } else if (cap.ConType == TWON_ENUMERATION && size >= sizeof(TW_ENUMERATION)) {
                // Items are as wide as their type, not always 16 bits.
                const auto* e = static_cast<const TW_ENUMERATION*>(p);
                itemType = e->ItemType;
                // Item width follows the item type. For example, TWTY_UINT32 with CurrentIndex 2
                // reads 4 bytes at the ItemList offset plus 8.
                const std::size_t width = itemType == TWTY_INT8 || itemType == TWTY_UINT8 ? 1
                                          : itemType == TWTY_INT32 || itemType == TWTY_UINT32 || itemType == TWTY_FIX32 ? 4
                                                                                                                         : 2;
                const std::size_t at = offsetof(TW_ENUMERATION, ItemList) + e->CurrentIndex * width;
                // Both the index and the byte range are checked against the container before
                // anything is copied.
                if (e->CurrentIndex < e->NumItems && at + width <= size) {
                    // Zeroed first so that a 1- or 2-byte item leaves the remaining bytes of raw
                    // at zero.
                    raw = 0;
                    std::memcpy(&raw, static_cast<const std::uint8_t*>(p) + at, width);
                    ok = true;
                }
            }
            // Freed on every path, including an unrecognised container type, where ok stays false.
            TwainFree(cap.hContainer);
        }
        if (openedSource) CloseDS();
    }
    if (openedManager) CloseDSM();
    return ok;
}

void TTwain::Negotiate() {
    const TEtwWanted& w = Wanted;
    // Units are sent only for a real unit, meaning any value from etwuInches upward.
    const bool units = w.Units >= etwuInches;
    // Resolutions are sent as whole numbers with a zero fraction part.
    if (w.XRes > 0) SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits({TW_INT16(w.XRes), 0}));
    if (w.YRes > 0) {
        if (units) SetCapability(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
        SetCapability(ICAP_YRESOLUTION, TWTY_FIX32, Fix32Bits({TW_INT16(w.YRes), 0}));
        if (units) SetCapability(ICAP_UNITS, TWTY_UINT16, TW_UINT32(kUnitsRaw[w.Units]));
    }
    if (units) SetCapability(ICAP_UNITS, TWTY_UINT16, TW_UINT32(kUnitsRaw[w.Units]));
    TW_IMAGELAYOUT layout{};
    // The layout handler runs only if the default layout was read. It edits the layout in place,
    // and the result of writing it back is ignored.
    if (Call(true, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout) == TWRC_SUCCESS && OnLayout) {
        OnLayout(LayoutSender, &layout);
        Call(true, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    }
    // Always sent. The cast through TW_INT16 keeps a negative count's 16-bit pattern, so -1 is
    // sent as 0xFFFF.
    SetCapability(CAP_XFERCOUNT, TWTY_INT16, TW_UINT16(TW_INT16(w.XFerCount)));
    // Indicators are sent only for an explicit shown or hidden choice.
    if (w.Indicators == indShown || w.Indicators == indHidden)
        SetCapability(CAP_INDICATORS, TWTY_BOOL, w.Indicators == indShown ? 1 : 0);
    if (kPixelTypeRaw[w.PixelType] >= 0) SetCapability(ICAP_PIXELTYPE, TWTY_UINT16, TW_UINT32(kPixelTypeRaw[w.PixelType]));
    // Maps the enumeration to a bit count: bd1 gives 1 and bd1 + 7 gives 8. The BitDepth getter
    // reverses this.
    if (w.BitDepth >= bd1) SetCapability(ICAP_BITDEPTH, TWTY_UINT16, TW_UINT32(w.BitDepth - bd1 + 1));
    if (kReductionRaw[w.BDReduction] >= 0)
        SetCapability(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TW_UINT32(kReductionRaw[w.BDReduction]));
    if (kOrientationRaw[w.Orientation] >= 0)
        SetCapability(ICAP_ORIENTATION, TWTY_UINT16, TW_UINT32(kOrientationRaw[w.Orientation]));
    // Sent through its own container rather than SetCapability, and a box reports the value with
    // either success or the return code.
    if (kFlavorRaw[w.PixelFlavor] >= 0) {
        const int value = kFlavorRaw[w.PixelFlavor];
        TW_CAPABILITY cap{ICAP_PIXELFLAVOR, TWON_ONEVALUE, TwainAlloc(sizeof(TW_ONEVALUE))};
        *static_cast<TW_ONEVALUE*>(TwainLock(cap.hContainer)) = {TWTY_UINT16, TW_UINT32(value)};
        const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        TwainFree(cap.hContainer);
        ShowBox(parent_, QString(), rc == TWRC_SUCCESS ? QString("pixel flavor %1 OK!").arg(value)
                                                       : QString("pixel flavor %1 BAD! %2").arg(value).arg(rc));
    }
    if (w.LightPath == lpReflective || w.LightPath == lpTransmissive)
        SetCapability(ICAP_LIGHTPATH, TWTY_UINT16, w.LightPath == lpReflective ? TWLP_REFLECTIVE : TWLP_TRANSMISSIVE);
}

void TTwain::Acquire(bool showInterface) {
    if (!OpenDSM()) return;
    if (!OpenDS()) return;
    // Negotiation is skipped only when the source's interface is shown and FastUI is set.
    if (!showInterface || !Wanted.FastUI) Negotiate();
    // A failed enable closes both the source and the manager so the next Acquire starts from
    // scratch.
    if (!EnableDS(showInterface)) {
        CloseDS();
        CloseDSM();
    }
}

// ---- TEnhTwain ----

TEnhTwain::TEnhTwain(QWidget* owner) : QObject(owner), entry_(LoadSourceManager()), owner_(owner) {}

TEnhTwain::~TEnhTwain() { EndConnectionObject(); }

TTwain* TEnhTwain::Connection() {
    // Built at most once. A missing entry point returns null, and every caller then does nothing.
    if (connection_ || !entry_) return connection_.get();
    // Dialogs of the manager belong to the main window when there is one, else to the owner form.
    QWidget* parent = owner_ ? owner_.data() : QApplication::activeWindow();
    TW_IDENTITY id{};
    id.Version = {1, 1, 8, 1, "1.1"};
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 6;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyStr32(id.Manufacturer, manufacturer_);
    CopyStr32(id.ProductFamily, productFamily_);
    CopyStr32(id.ProductName, productName_);
    connection_ = std::make_unique<TTwain>(entry_, parent, this, id);
    CopyWanted();
    // Installed on the whole application, so each event passes through ProcessEvent while the
    // connection exists. EndConnectionObject removes it before tearing down.
    qApp->installEventFilter(this);
    return connection_.get();
}

// Removes the filter first so no event reaches a connection that is being destroyed.
void TEnhTwain::EndConnectionObject() {
    if (!connection_) return;
    qApp->removeEventFilter(this);
    connection_->EndConnection();
    connection_.reset();
}

// Pushes the wanted settings into the connection. OnLayout is forwarded through a lambda that
// reads TEnhTwain's OnLayout at call time, so later assignments still take effect.
void TEnhTwain::CopyWanted() {
    if (!connection_) return;
    connection_->Wanted = wanted_;
    connection_->LayoutSender = this;
    connection_->OnLayout = [this](QObject* sender, TW_IMAGELAYOUT* layout) {
        if (OnLayout) OnLayout(sender, layout);
    };
}

// Returning true hides the event from the rest of Qt. On an exception the event is passed on
// unfiltered.
bool TEnhTwain::eventFilter(QObject*, QEvent* event) {
    // Qt's own dispatch must not see an exception; the application's display shows it.
    try {
        return connection_ && connection_->ProcessEvent(event);
    } catch (const std::exception& e) {
        if (auto* app = platform::Application::Instance()) app->HandleException(this, e);
        return false;
    }
}

void TEnhTwain::customEvent(QEvent* event) {
    auto* m = dynamic_cast<platform::MessageEvent*>(event);
    if (!m) return;
    switch (m->Msg()) {
    case kCaptureMsg:
        // With OnRawData set, the handler receives the handle through Take and the payload no
        // longer frees it. Otherwise TakeImage only reads it, and the payload frees it afterward.
        if (auto payload = m->TakePayloadAs<THandlePayload>()) {
            if (OnRawData) OnRawData(this, payload->Take());
            else TakeImage(payload->Handle);
        }
        break;
    case kCancelMsg:
        if (OnCaptureCancel) OnCaptureCancel(this);
        break;
    case kFailureMsg:
        if (OnCaptureFailure) OnCaptureFailure(this);
        break;
    }
}

void TEnhTwain::TakeImage(TW_HANDLE handle) {
    try {
        // Decodes the locked handle memory as a DIB. OnCapture runs only after a successful load.
        Picture.LoadFromClipboardFormat(TPixelGraphic::CF_DIB, TwainLock(handle), TwainSize(handle));
        if (OnCapture) OnCapture(this);
    } catch (const std::exception& e) {
        if (auto* app = platform::Application::Instance()) app->HandleException(this, e);
    }
}

// The manager is closed again after the selection dialog, whatever the user chose.
bool TEnhTwain::SelectSource() {
    TTwain* c = Connection();
    if (!c || !c->OpenDSM()) return false;
    const bool chosen = c->UserSelect();
    c->CloseDSM();
    return chosen;
}

void TEnhTwain::Acquire(bool showInterface) {
    if (TTwain* c = Connection()) {
        CopyWanted();
        c->Acquire(showInterface);
    }
}

QStringList TEnhTwain::Sources() {
    TTwain* c = Connection();
    if (!c || !c->OpenDSM()) return {};
    const QStringList list = c->ListSources();
    c->CloseDSM();
    return list;
}

// Returns false when no connection can be made, so the getters report not supported.
bool TEnhTwain::QueryRaw(TW_UINT16 cap, TW_UINT32& raw) {
    TTwain* c = Connection();
    TW_UINT16 type = 0;
    return c && c->QueryCapability(cap, raw, type);
}

// A refused value only shows the refusal box and leaves the field unchanged. Otherwise the field
// is stored and copied to any existing connection at once.
template <class T>
void TEnhTwain::Want(T& field, T value, bool refused, const char* refusal) {
    if (refused) return ShowBox(owner_, QString(), refusal);
    field = value;
    CopyWanted();
}

// Reads and writes of the capability properties.

TEtwPixelType TEnhTwain::PixelType() {
    TW_UINT32 raw;
    // Only the low 16 bits are compared. A value outside the table reads as unknown, and a failed
    // query reads as not supported.
    return QueryRaw(ICAP_PIXELTYPE, raw) ? TEtwPixelType(FromRaw(kPixelTypeRaw, raw & 0xFFFF, ptUnknown)) : ptNotSupported;
}
void TEnhTwain::SetPixelType(TEtwPixelType v) { Want(wanted_.PixelType, v, v == ptNotSupported || v == ptUnknown, "Invalid Pixel type."); }

TBitDepth TEnhTwain::BitDepth() {
    TW_UINT32 raw;
    if (!QueryRaw(ICAP_BITDEPTH, raw)) return bdNotSupported;
    raw &= 0xFFFF;
    // Inverse of the mapping in Negotiate. For example, raw 8 gives bd1 + 7, and 0 or anything
    // above 15 reads as unknown.
    return raw >= 1 && raw <= 15 ? TBitDepth(bd1 + int(raw) - 1) : bdUnknown;
}
void TEnhTwain::SetBitDepth(TBitDepth v) { Want(wanted_.BitDepth, v, v == bdNotSupported || v == bdUnknown, "Invalid BitDepth value."); }

TBDReduction TEnhTwain::BDReduction() {
    TW_UINT32 raw;
    return QueryRaw(ICAP_BITDEPTHREDUCTION, raw) ? TBDReduction(FromRaw(kReductionRaw, raw & 0xFFFF, bdrUnknown)) : bdrNotSupported;
}
void TEnhTwain::SetBDReduction(TBDReduction v) { Want(wanted_.BDReduction, v, v == bdrNotSupported || v == bdrUnknown, "Invalid BitDepthReduction type."); }

TEtwOrientation TEnhTwain::orientation() {
    TW_UINT32 raw;
    if (!QueryRaw(ICAP_ORIENTATION, raw)) return orNotSupported;
    switch (raw & 0xFFFF) {
    case 0: return orPortrait;
    case 1: return orRot90;
    case 2: return orRot180;
    case 3: return orLandscape;
    default: return orUnknown;
    }
}
void TEnhTwain::Setorientation(TEtwOrientation v) { Want(wanted_.Orientation, v, v == orNotSupported || v == orUnknown, "Invalid Orientation value."); }

TEtwPixelFlavor TEnhTwain::PixelFlavor() {
    TW_UINT32 raw;
    return QueryRaw(ICAP_PIXELFLAVOR, raw) ? TEtwPixelFlavor(FromRaw(kFlavorRaw, raw & 0xFFFF, pfUnknown)) : pfNotSupported;
}
void TEnhTwain::SetPixelFlavor(TEtwPixelFlavor v) { Want(wanted_.PixelFlavor, v, v == pfNotSupported || v == pfUnknown, "Invalid property type."); }

TEtwUnits TEnhTwain::Units() {
    TW_UINT32 raw;
    return QueryRaw(ICAP_UNITS, raw) ? TEtwUnits(FromRaw(kUnitsRaw, raw & 0xFFFF, etwuUnknown)) : etwuNotSupported;
}
void TEnhTwain::SetUnits(TEtwUnits v) { Want(wanted_.Units, v, v == etwuNotSupported || v == etwuUnknown, "Invalid Units value."); }

TEtwIndicators TEnhTwain::Indicators() {
    TW_UINT32 raw;
    return QueryRaw(CAP_INDICATORS, raw) ? ((raw & 0xFFFF) ? indShown : indHidden) : indNotSupported;
}
void TEnhTwain::SetIndicators(TEtwIndicators v) { Want(wanted_.Indicators, v, v == indNotSupported, "Invalid property type."); }

TEtwLightPath TEnhTwain::LightPath() {
    TW_UINT32 raw;
    if (!QueryRaw(ICAP_LIGHTPATH, raw)) return lpNotSupported;
    // Any value other than transmissive reads as reflective.
    return (raw & 0xFFFF) == TWLP_TRANSMISSIVE ? lpTransmissive : lpReflective;
}
void TEnhTwain::SetLightPath(TEtwLightPath v) { Want(wanted_.LightPath, v, v == lpNotSupported, "Invalid LightPath value."); }

int TEnhTwain::XRes() {
    // Returns 0 when no manager was loaded and -1 when the query fails. SetXRes refuses -1.
    if (!entry_) return 0;
    TW_UINT32 raw;
    // The fixed-point value is rounded to the nearest integer, with halves going away from zero.
    // For example, 299.5 gives 300.
    return QueryRaw(ICAP_XRESOLUTION, raw) ? int(std::lround(Fix32ToDouble(Fix32FromBits(raw)))) : -1;
}
void TEnhTwain::SetXRes(int v) { Want(wanted_.XRes, v, v == -1, "Invalid Resolution value."); }

int TEnhTwain::YRes() {
    if (!entry_) return 0;
    TW_UINT32 raw;
    return QueryRaw(ICAP_YRESOLUTION, raw) ? int(std::lround(Fix32ToDouble(Fix32FromBits(raw)))) : -1;
}
void TEnhTwain::SetYRes(int v) { Want(wanted_.YRes, v, v == -1, "Invalid Resolution value."); }

// These two setters are never refused, so they need no refusal text.
void TEnhTwain::SetXFerCount(int v) { Want(wanted_.XFerCount, v, false, ""); }
void TEnhTwain::SetFastUI(bool v) { Want(wanted_.FastUI, v, false, ""); }
