/*
 * Implements a TWAIN data source manager entry point on top of SANE, so a TWAIN application can
 * drive SANE scanners. Entry receives every call and routes it by data group and data type.
 * Manager calls start SANE, list devices and open at most one source; source calls map
 * capabilities, image layout and native transfers onto SANE options and reads. The open TSource
 * tracks the TWAIN state (4 open, 5 enabled, 6 transfer ready, 7 transferring), and messages for
 * the application are posted as Qt events that DAT_EVENT later hands back. The last failure's
 * condition is stored per manager or per source and is cleared when DAT_STATUS reads it.
 */
#include "platform/twain/SourceManager.h"

#include "platform/qt/Cursors.h"
#include "platform/qt/Registry.h"
#include "platform/twain/SaneDevice.h"
#include "platform/twain/SaneImage.h"
#include "platform/twain/SourceDialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace twain {

namespace {

// The per-user registry key and value that hold the SANE name of the last chosen source.
constexpr char kManagerKey[] = "SOFTWARE\\QvViewer\\SourceManager";
constexpr char kDefaultValue[] = "DefaultSource";
// The largest image a transfer makes: the pixel image's own limit.
constexpr std::uint64_t kImageLimit = std::uint64_t(2) << 30;

// Carries a TWAIN message through Qt's event queue; ProcessEvent recognises it by SourceEventType
// and hands Msg to the application.
class TSourceEvent : public QEvent {
public:
    explicit TSourceEvent(TW_UINT16 msg) : QEvent(SourceEventType()), Msg(msg) {}
    TW_UINT16 Msg;
};

// A SANE device as listed, with null strings turned into empty ones.
struct TDevice {
    std::string name, vendor, model;
};

// Case-insensitive equality, used for SANE mode and source names and for the 32-byte TWAIN product
// name.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Only text is lowered, so part must already be lower case; for example "Transparency Unit"
// contains "transparen".
bool Contains(const std::string& text, const char* part) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
    return lower.find(part) != std::string::npos;
}

// A scan source that light passes through (film, slides): the transmissive light path.
bool IsFilmSource(const std::string& source) {
    // These substrings cover source names such as "Transparency", "Film", "Slide" or "Negative" in
    // any case.
    return Contains(source, "transparen") || Contains(source, "film") || Contains(source, "slide") || Contains(source, "negative");
}

// The field is zero-filled first, so a shorter name ends with a zero. At most 32 bytes are copied,
// which cuts longer SANE names.
void CopyStr32(TW_STR32& to, const std::string& from) {
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from.data(), std::min<std::size_t>(from.size(), 32));
}

// Allocates a one-value container for a capability reply. A failed allocation returns null, which
// callers report as low memory.
TW_HANDLE OneValue(TW_UINT16 type, TW_UINT32 item) {
    TW_HANDLE h = TwainAlloc(sizeof(TW_ONEVALUE));
    if (h) *static_cast<TW_ONEVALUE*>(TwainLock(h)) = {type, item};
    return h;
}

// Units per inch of each ICAP_UNITS value (pixels count as inches).
double UnitsPerInch(TW_UINT16 units) {
    // Unknown units fall back to 1, the same as inches; for example, 300 dpi in centimetres is 300
    // / 2.54 ≈ 118.1.
    switch (units) {
    case TWUN_CENTIMETERS: return 2.54;
    case TWUN_PICAS: return 6;
    case TWUN_POINTS: return 72;
    case TWUN_TWIPS: return 1440;
    default: return 1;
    }
}

// The one open source: its SANE handle, its TWAIN state, its last condition, and the capability
// values kept here rather than on the device.
struct TSource {
    TDevice device;
    TW_UINT32 id = 0;
    std::unique_ptr<TSaneDevice> sane;
    // Starts in state 4: open but not enabled.
    int state = 4;
    TW_UINT16 condition = TWCC_SUCCESS;
    // -1 means any number of transfers.
    TW_INT16 xferCount = -1;
    bool indicators = true;
    TW_UINT16 units = TWUN_INCHES;
    TW_UINT16 flavor = TWPF_CHOCOLATE;
    // Set once sane_start succeeds for the current image. ImageInfo uses it to start only once,
    // and NativeTransfer refuses to read without it.
    bool started = false;
    // Images transferred since the last MSG_XFERREADY; compared with xferCount when a transfer
    // ends.
    int transfers = 0;
    // Parameters from ImageInfo's last get_parameters; ReadImage starts from them.
    SANE_Parameters params{};
    // Read from the device when the source opens, and read again into this field at each
    // MSG_GETDEFAULT.
    TW_FRAME defaultFrame{};
    // Exists only while the source is enabled with its user interface shown.
    std::unique_ptr<TSourceOptionsDialog> dialog;
};

class TManager {
public:
    explicit TManager(const TSaneLibrary& lib) : lib_(lib) {}

    TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    void End();

private:
    // ---- Conditions ----
    TW_UINT16 Fail(TW_UINT16 cc, bool ofSource) {
        (ofSource && source_ ? source_->condition : condition_) = cc;
        return TWRC_FAILURE;
    }
    // Fail stores cc where DAT_STATUS will read it: in the source's condition when ofSource is set
    // and a source is open, otherwise in the manager's.
    TW_UINT16 SourceFail(TW_UINT16 cc) { return Fail(cc, true); }
    // A SANE failure as a condition code; the ones a user must act on are shown here, as a
    // TWAIN source shows them itself.
    TW_UINT16 SaneFail(SANE_Status status) {
        // SANE statuses map to the nearest TWAIN condition. Jams, an empty feeder, an open cover
        // and denied access are shown to the user and reported as TWCC_OPERATIONERROR.
        switch (status) {
        case SANE_STATUS_DEVICE_BUSY: return SourceFail(TWCC_MAXCONNECTIONS);
        case SANE_STATUS_NO_MEM: return SourceFail(TWCC_LOWMEMORY);
        case SANE_STATUS_INVAL: return SourceFail(TWCC_BADVALUE);
        case SANE_STATUS_UNSUPPORTED: return SourceFail(TWCC_BADCAP);
        case SANE_STATUS_JAMMED:
        case SANE_STATUS_NO_DOCS:
        case SANE_STATUS_COVER_OPEN:
        case SANE_STATUS_ACCESS_DENIED:
            QMessageBox::warning(parent_, Title(), QString::fromUtf8(lib_.strstatus(status)));
            return SourceFail(TWCC_OPERATIONERROR);
        default: return SourceFail(TWCC_BUMMER);
        }
    }
    QString Title() const {
        // The source's vendor and model title the dialogs; while no source is open, "Scanner" is
        // used.
        return source_ ? QString::fromStdString(source_->device.vendor + " " + source_->device.model) : QString("Scanner");
    }

    // ---- Manager ----
    TW_UINT16 Parent(TW_IDENTITY& origin, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Identity(TW_UINT32 app, TW_UINT16 msg, TW_IDENTITY* id);
    void ListDevices(TW_UINT32 app, bool refresh);
    void FillIdentity(TW_IDENTITY& id, std::size_t index) const;
    int DefaultDevice();
    TW_UINT16 OpenSource(TW_UINT32 app, TW_IDENTITY& id);
    void CloseSource();

    // ---- Source ----
    TW_UINT16 UserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui);
    TW_UINT16 ProcessEvent(TW_EVENT* ev);
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap);
    TW_UINT16 GetCapability(TW_CAPABILITY& cap);
    TW_UINT16 SetCapability(TW_UINT16 capId, TW_UINT32 item);
    TW_UINT16 ImageInfo(TW_IMAGEINFO* info);
    TW_UINT16 NativeTransfer(TW_HANDLE* handle);
    TW_UINT16 PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS* pending);
    TW_UINT16 Layout(TW_UINT16 msg, TW_IMAGELAYOUT* layout);
    void Post(TW_UINT16 msg);
    int ResolutionOption(TW_UINT16 capId) const;
    double Dpi() const;
    bool FrameFromDevice(TW_FRAME& frame) const;
    bool IsFeeder() const;
    SANE_Status ReadImage(std::vector<TSaneFrame>& frames);

    const TSaneLibrary& lib_;
    // inited_ means sane_init succeeded and sane_exit has not run yet. ended_ means End ran, after
    // which no open may start SANE again.
    bool inited_ = false, ended_ = false;
    // The number of MSG_OPENDSM calls not yet closed; every manager call other than DAT_PARENT
    // needs it above zero.
    int openCount_ = 0;
    // The application's window from MSG_OPENDSM; QPointer turns null if that window is destroyed.
    QPointer<QWidget> parent_;
    std::vector<TDevice> devices_;
    // The application the list was read for (0: none yet), and at which call to the manager.
    TW_UINT32 listedFor_ = 0;
    // calls_ counts every Entry call, and listedAt_ is its value at the last listing, which lets
    // MSG_USERSELECT tell whether the listing came from the call just before.
    std::uint64_t calls_ = 0, listedAt_ = 0;
    TW_UINT32 nextAppId_ = 1;
    // The cursor for MSG_GETNEXT; MSG_GETFIRST resets it.
    std::size_t next_ = 0;
    TW_UINT16 condition_ = TWCC_SUCCESS;
    // Source ids only increase, so the id of a closed source never matches a later one.
    TW_UINT32 nextId_ = 1;
    std::unique_ptr<TSource> source_;
    // Receives the events Post queues; ProcessEvent recognises them when the application passes
    // them to DAT_EVENT.
    QObject events_;
};

TW_UINT16 TManager::Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          TW_MEMREF data) {
    // A null origin gets a bare failure, with no condition stored.
    if (!origin) return TWRC_FAILURE;
    // Counted before dispatch, so listedAt_ + 1 == calls_ means the listing happened in the call
    // just before this one.
    ++calls_;
    // DAT_PARENT is the only call allowed before the manager is opened.
    if (dg == DG_CONTROL && dat == DAT_PARENT) return Parent(*origin, msg, data);
    if (openCount_ == 0) return Fail(TWCC_SEQERROR, false);
    if (dg == DG_CONTROL && dat == DAT_STATUS) {
        if (!data) return Fail(TWCC_BADVALUE, false);
        // Reads the source's condition when dest names the open source, otherwise the manager's,
        // then resets it to success, so each condition is reported once.
        TW_UINT16& cc = dest && source_ && dest->Id == source_->id ? source_->condition : condition_;
        static_cast<TW_STATUS*>(data)->ConditionCode = cc;
        cc = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) return Identity(origin->Id, msg, static_cast<TW_IDENTITY*>(data));
    // Every remaining call is for the open source and needs data; a dest naming anything else is a
    // sequence error on the manager.
    if (!source_ || !dest || dest->Id != source_->id || !data) return Fail(TWCC_SEQERROR, false);
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_USERINTERFACE: return UserInterface(msg, static_cast<TW_USERINTERFACE*>(data));
        case DAT_EVENT: return msg == MSG_PROCESSEVENT ? ProcessEvent(static_cast<TW_EVENT*>(data)) : SourceFail(TWCC_BADPROTOCOL);
        case DAT_CAPABILITY: return Capability(msg, static_cast<TW_CAPABILITY*>(data));
        case DAT_PENDINGXFERS: return PendingTransfers(msg, static_cast<TW_PENDINGXFERS*>(data));
        }
    } else if (dg == DG_IMAGE) {
        switch (dat) {
        case DAT_IMAGEINFO: return msg == MSG_GET ? ImageInfo(static_cast<TW_IMAGEINFO*>(data)) : SourceFail(TWCC_BADPROTOCOL);
        case DAT_IMAGENATIVEXFER: return msg == MSG_GET ? NativeTransfer(static_cast<TW_HANDLE*>(data)) : SourceFail(TWCC_BADPROTOCOL);
        case DAT_IMAGELAYOUT: return Layout(msg, static_cast<TW_IMAGELAYOUT*>(data));
        }
    }
    return SourceFail(TWCC_BADPROTOCOL);
}

// ---- Manager ----

TW_UINT16 TManager::Parent(TW_IDENTITY& origin, TW_UINT16 msg, TW_MEMREF data) {
    if (msg == MSG_OPENDSM) {
        // A backend started again after its end frees what it kept from the first start again.
        if (ended_) return Fail(TWCC_BUMMER, false);
        if (!inited_) {
            SANE_Int version = 0;
            // sane_init runs once however many applications open the manager. A failure leaves
            // inited_ false, so a later open tries again.
            if (lib_.init(&version, nullptr) != SANE_STATUS_GOOD) return Fail(TWCC_BUMMER, false);
            inited_ = true;
        }
        // As the standard's manager does, it names each application at its first opening.
        if (origin.Id == 0) origin.Id = nextAppId_++;
        // data points to the application's window pointer; without data, the previous parent
        // stays.
        if (data) parent_ = *static_cast<QWidget**>(data);
        ++openCount_;
        return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDSM) {
        // The manager cannot be closed while a source is still open.
        if (openCount_ == 0 || source_) return Fail(TWCC_SEQERROR, false);
        --openCount_;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL, false);
}

void TManager::End() {
    if (source_) CloseSource();
    openCount_ = 0;
    ended_ = true;
    // If SANE was never initialised, there is nothing to release.
    if (!inited_) return;
    inited_ = false;
    // The backends stay mapped past the end: what they leave behind (buffers, handlers) keeps
    // its code and a name the leak check knows.
    KeepSaneBackendsLoaded();
    // sane_exit runs after the backends were pinned, so its unloading leaves them mapped.
    lib_.exit();
}

// Looking for devices takes the backends seconds, so an application keeps its list until it asks
// for a fresh one (the user's choice of a source); another application reads its own.
void TManager::ListDevices(TW_UINT32 app, bool refresh) {
    if (app == listedFor_ && !refresh) return;
    const platform::TWaitCursor wait;
    devices_.clear();
    const SANE_Device** list = nullptr;
    // A failed listing yields an empty list, which is still recorded as the fresh list for this
    // application.
    if (lib_.get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list)
        for (const SANE_Device** d = list; *d; ++d)
            devices_.push_back({(*d)->name ? (*d)->name : "", (*d)->vendor ? (*d)->vendor : "", (*d)->model ? (*d)->model : ""});
    listedFor_ = app;
    listedAt_ = calls_;
}

// Identities carry 1-based list positions rather than open-source ids, and the SANE name goes in
// ProductName, which OpenSource matches later.
void TManager::FillIdentity(TW_IDENTITY& id, std::size_t index) const {
    const TDevice& d = devices_[index];
    std::memset(&id, 0, sizeof id);
    id.Id = TW_UINT32(index + 1);
    id.Version.MajorNum = 1;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 9;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyStr32(id.Manufacturer, d.vendor);
    CopyStr32(id.ProductFamily, d.model);
    CopyStr32(id.ProductName, d.name);
}

// A missing key, a read error or a stored name that is no longer listed all fall back to the first
// device; the result is -1 only when none is listed.
int TManager::DefaultDevice() {
    QString stored;
    try {
        platform::TRegistry reg(platform::HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(kManagerKey)) stored = reg.ReadString(kDefaultValue);
    } catch (const std::exception&) {
    }
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].name == stored.toStdString()) return int(i);
    return devices_.empty() ? -1 : 0;
}

TW_UINT16 TManager::Identity(TW_UINT32 app, TW_UINT16 msg, TW_IDENTITY* id) {
    if (!id) return Fail(TWCC_BADVALUE, false);
    switch (msg) {
    case MSG_GETFIRST:
        ListDevices(app, false);
        // GETFIRST reuses this application's cached list and restarts the cursor, then falls
        // through to return the first device as GETNEXT would.
        next_ = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (next_ >= devices_.size()) return TWRC_ENDOFLIST;
        FillIdentity(*id, next_++);
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT: {
        ListDevices(app, false);
        const int d = DefaultDevice();
        if (d < 0) return Fail(TWCC_NODS, false);
        FillIdentity(*id, std::size_t(d));
        return TWRC_SUCCESS;
    }
    case MSG_USERSELECT: {
        // Read once for this choice: the default asked just before may have read it already.
        ListDevices(app, !(app == listedFor_ && listedAt_ + 1 == calls_));
        if (devices_.empty()) return Fail(TWCC_NODS, false);
        QStringList items;
        for (const TDevice& d : devices_)
            items << QString::fromStdString(d.vendor + " " + d.model + " (" + d.name + ")");
        const int chosen = RunSelectSourceDialog(parent_, items, DefaultDevice());
        // A cancelled choice leaves both the stored default and id unchanged.
        if (chosen < 0) return TWRC_CANCEL;
        platform::TRegistry reg(platform::HKEY_CURRENT_USER);
        // The choice becomes the default for later GETDEFAULT calls and for opens with an empty
        // product name.
        if (reg.OpenKey(kManagerKey, true)) reg.WriteString(kDefaultValue, QString::fromStdString(devices_[std::size_t(chosen)].name));
        FillIdentity(*id, std::size_t(chosen));
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: return OpenSource(app, *id);
    case MSG_CLOSEDS:
        // Closing is allowed only in state 4, after the application has disabled the source.
        if (!source_ || source_->state != 4 || id->Id != source_->id) return Fail(TWCC_SEQERROR, false);
        CloseSource();
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL, false);
}

TW_UINT16 TManager::OpenSource(TW_UINT32 app, TW_IDENTITY& id) {
    // Only one source can be open at a time.
    if (source_) return Fail(TWCC_MAXCONNECTIONS, false);
    ListDevices(app, false);
    // strnlen bounds the name to the field, in case the name has no terminator.
    const std::string wanted(id.ProductName, strnlen(id.ProductName, sizeof id.ProductName));
    const auto find = [&]() -> int {
        // An empty product name opens the default device.
        if (wanted.empty()) return DefaultDevice();
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (SameText(devices_[i].name.substr(0, 32), wanted)) return int(i);
        return -1;
    };
    const int index = find();
    if (index < 0) return Fail(TWCC_NODS, false);
    SANE_Handle handle = nullptr;
    const SANE_Status status = lib_.open(devices_[std::size_t(index)].name.c_str(), &handle);
    if (status != SANE_STATUS_GOOD) {
        if (status == SANE_STATUS_DEVICE_BUSY) return Fail(TWCC_MAXCONNECTIONS, false);
        if (status == SANE_STATUS_NO_MEM) return Fail(TWCC_LOWMEMORY, false);
        if (status == SANE_STATUS_ACCESS_DENIED) QMessageBox::warning(parent_, "Scanner", QString::fromUtf8(lib_.strstatus(status)));
        // Any other open failure reports that there is no such source.
        return Fail(status == SANE_STATUS_ACCESS_DENIED ? TWCC_OPERATIONERROR : TWCC_NODS, false);
    }
    source_ = std::make_unique<TSource>();
    source_->device = devices_[std::size_t(index)];
    source_->sane = std::make_unique<TSaneDevice>(lib_, handle);
    source_->id = nextId_++;
    // The frame at open time becomes the default layout; a device without frame options leaves it
    // zero.
    FrameFromDevice(source_->defaultFrame);
    FillIdentity(id, std::size_t(index));
    // The caller's identity gets the source's own id in place of the list position FillIdentity
    // wrote, and later calls address the source by this id.
    id.Id = source_->id;
    return TWRC_SUCCESS;
}

void TManager::CloseSource() {
    // The dialog is destroyed before the handle it uses is closed.
    source_->dialog.reset();
    // Cancelling first ends any scan still running on the handle.
    lib_.cancel(source_->sane->Handle());
    lib_.close(source_->sane->Handle());
    source_.reset();
}

// ---- Source: user interface and events ----

void TManager::Post(TW_UINT16 msg) { QCoreApplication::postEvent(&events_, new TSourceEvent(msg)); }

TW_UINT16 TManager::UserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui) {
    TSource& s = *source_;
    if (msg == MSG_ENABLEDS) {
        if (s.state != 4) return SourceFail(TWCC_SEQERROR);
        s.state = 5;
        // Without a user interface the transfer is announced at once, through the queue, so the
        // application sees it from its event loop after this call returns.
        if (!ui->ShowUI) {
            Post(MSG_XFERREADY);
            return TWRC_SUCCESS;
        }
        s.dialog = std::make_unique<TSourceOptionsDialog>(*s.sane, Title(), parent_);
        s.dialog->OnScan = [this] { Post(MSG_XFERREADY); };
        // The dialog's Cancel asks the application to close the source; the state stays 5 until
        // the application disables it.
        s.dialog->OnCancel = [this] { Post(MSG_CLOSEDSREQ); };
        s.dialog->show();
        return TWRC_SUCCESS;
    }
    if (msg == MSG_DISABLEDS) {
        if (s.state != 5) return SourceFail(TWCC_SEQERROR);
        s.state = 4;
        if (s.dialog) s.dialog.release()->deleteLater(); // may be inside its own signal
        return TWRC_SUCCESS;
    }
    return SourceFail(TWCC_BADPROTOCOL);
}

TW_UINT16 TManager::ProcessEvent(TW_EVENT* ev) {
    TSource& s = *source_;
    // Cleared first, so any event that is not the source's returns TWMessage 0.
    ev->TWMessage = 0;
    auto* e = static_cast<QEvent*>(ev->pEvent);
    // Only this manager's event type counts, and only while the source is enabled; anything else
    // is left to the application.
    if (!e || e->type() != SourceEventType() || s.state != 5) return TWRC_NOTDSEVENT;
    ev->TWMessage = static_cast<TSourceEvent*>(e)->Msg;
    // XFERREADY moves to state 6, restarts the transfer count and disables the dialog while images
    // are transferred. A CLOSEDSREQ leaves the state alone.
    if (ev->TWMessage == MSG_XFERREADY) {
        s.state = 6;
        s.transfers = 0;
        if (s.dialog) s.dialog->SetBusy(true);
    }
    return TWRC_DSEVENT;
}

// ---- Source: capabilities ----

TW_UINT16 TManager::Capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
    // All three get messages return the current value; no separate defaults are kept.
    if (msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT) return GetCapability(*cap);
    if (msg != MSG_SET) return SourceFail(TWCC_BADPROTOCOL);
    // Capabilities can be set only before the source is enabled.
    if (source_->state != 4) return SourceFail(TWCC_SEQERROR);
    // Only one-value containers are accepted, and the handle must be large enough to hold one.
    if (cap->ConType != TWON_ONEVALUE || TwainSize(cap->hContainer) < sizeof(TW_ONEVALUE)) return SourceFail(TWCC_BADVALUE);
    return SetCapability(cap->Cap, static_cast<TW_ONEVALUE*>(TwainLock(cap->hContainer))->Item);
}

// Prefers a separate x- or y-resolution option and falls back to the common "resolution".
int TManager::ResolutionOption(TW_UINT16 capId) const {
    const int own = source_->sane->Find(capId == ICAP_XRESOLUTION ? "x-resolution" : "y-resolution");
    return own >= 0 ? own : source_->sane->Find("resolution");
}

// The x-resolution, or "resolution" when there is none, stands for the image's dpi; the result is
// 0 when neither can be read.
double TManager::Dpi() const {
    double dpi = 0;
    const int opt = source_->sane->Find("resolution");
    const int x = source_->sane->Find("x-resolution");
    if (!source_->sane->GetNumber(x >= 0 ? x : opt, dpi)) dpi = 0;
    return dpi;
}

TW_UINT16 TManager::GetCapability(TW_CAPABILITY& cap) {
    TSource& s = *source_;
    TSaneDevice& dev = *s.sane;
    const auto one16 = [&](TW_UINT16 type, TW_UINT32 v) {
        cap.ConType = TWON_ONEVALUE;
        cap.hContainer = OneValue(type, v);
        return cap.hContainer ? TWRC_SUCCESS : SourceFail(TWCC_LOWMEMORY);
    };
    switch (cap.Cap) {
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        const int opt = ResolutionOption(cap.Cap);
        double dpi = 0;
        if (opt < 0 || !dev.GetNumber(opt, dpi)) return SourceFail(TWCC_BADCAP);
        // Resolution is reported per current unit: 300 dpi in centimetres becomes 300 / 2.54 ≈
        // 118.11.
        const double per = UnitsPerInch(s.units);
        const SANE_Option_Descriptor* d = dev.Descriptor(opt);
        // A range-constrained option is reported as a TWAIN range whose current and default values
        // are both the present value.
        if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
            // Range bounds are converted like the value, with FIXED words unfixed first.
            const auto num = [&](SANE_Word w) { return Fix32Bits(DoubleToFix32((d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : w) / per)); };
            TW_HANDLE h = TwainAlloc(sizeof(TW_RANGE));
            if (!h) return SourceFail(TWCC_LOWMEMORY);
            const TW_UINT32 cur = Fix32Bits(DoubleToFix32(dpi / per));
            *static_cast<TW_RANGE*>(TwainLock(h)) = {TWTY_FIX32, num(d->constraint.range->min), num(d->constraint.range->max),
                                                    num(d->constraint.range->quant), cur, cur};
            cap.ConType = TWON_RANGE;
            cap.hContainer = h;
            return TWRC_SUCCESS;
        }
        return one16(TWTY_FIX32, Fix32Bits(DoubleToFix32(dpi / per)));
    }
    case ICAP_PIXELTYPE: {
        const int opt = dev.Find("mode");
        std::string mode;
        if (opt < 0 || dev.GetString(opt, mode) != SANE_STATUS_GOOD) return SourceFail(TWCC_BADCAP);
        SANE_Word depth = 8;
        const int depthOpt = dev.Find("depth");
        // Without a depth option, 8 is assumed.
        if (depthOpt >= 0) dev.GetWord(depthOpt, depth);
        // For example, mode "Gray" at depth 1 gives TWPT_BW. Any mode other than Lineart, Halftone
        // or Gray counts as RGB.
        const TW_UINT16 type = SameText(mode, "Lineart") || SameText(mode, "Halftone") || (SameText(mode, "Gray") && depth == 1)
                                   ? TWPT_BW
                                   : SameText(mode, "Gray") ? TWPT_GRAY : TWPT_RGB;
        return one16(TWTY_UINT16, type);
    }
    case ICAP_BITDEPTH: {
        const int opt = dev.Find("depth");
        SANE_Word depth = 0;
        if (opt < 0 || dev.GetWord(opt, depth) != SANE_STATUS_GOOD) return SourceFail(TWCC_BADCAP);
        return one16(TWTY_UINT16, TW_UINT32(depth));
    }
    case ICAP_BITDEPTHREDUCTION: {
        const int opt = dev.Find("mode");
        if (opt < 0) return SourceFail(TWCC_BADCAP);
        bool threshold = false, halftone = false;
        // The capability exists only when the mode list offers Lineart or Halftone.
        for (const std::string& m : dev.StringList(opt)) {
            threshold |= SameText(m, "Lineart");
            halftone |= SameText(m, "Halftone");
        }
        if (!threshold && !halftone) return SourceFail(TWCC_BADCAP);
        std::string mode;
        dev.GetString(opt, mode);
        // Any current mode other than Halftone reports threshold, grey and colour modes included.
        return one16(TWTY_UINT16, SameText(mode, "Halftone") ? TWBR_HALFTONE : TWBR_THRESHOLD);
    }
    case ICAP_LIGHTPATH: {
        const int opt = dev.Find("source");
        std::string src;
        if (opt < 0 || dev.GetString(opt, src) != SANE_STATUS_GOOD) return SourceFail(TWCC_BADCAP);
        return one16(TWTY_UINT16, IsFilmSource(src) ? TWLP_TRANSMISSIVE : TWLP_REFLECTIVE);
    }
    case ICAP_PIXELFLAVOR: return one16(TWTY_UINT16, s.flavor);
    case ICAP_UNITS: return one16(TWTY_UINT16, s.units);
    // The signed count passes through the 16-bit value, so -1 arrives as 0xFFFF in the container.
    case CAP_XFERCOUNT: return one16(TWTY_INT16, TW_UINT16(s.xferCount));
    case CAP_INDICATORS: return one16(TWTY_BOOL, s.indicators ? 1 : 0);
    default: return SourceFail(TWCC_BADCAP);
    }
}

TW_UINT16 TManager::SetCapability(TW_UINT16 capId, TW_UINT32 item) {
    TSource& s = *source_;
    TSaneDevice& dev = *s.sane;
    // The 16-bit capabilities use only the low half; resolution uses the whole item as a FIX32.
    const TW_UINT16 v16 = TW_UINT16(item & 0xFFFF);
    // SANE_INFO_INEXACT leaves the rounded value in place: that is success here.
    const auto result = [&](SANE_Status status) { return status == SANE_STATUS_GOOD ? TWRC_SUCCESS : SaneFail(status); };
    // Sets the device's own spelling of the wanted mode, found by a case-insensitive match.
    const auto setMode = [&](const char* wanted) -> TW_UINT16 {
        const int opt = dev.Find("mode");
        if (opt < 0) return SourceFail(TWCC_BADCAP);
        for (const std::string& m : dev.StringList(opt))
            if (SameText(m, wanted)) return result(dev.SetString(opt, m));
        return SourceFail(TWCC_BADVALUE);
    };
    switch (capId) {
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        const int opt = ResolutionOption(capId);
        if (opt < 0) return SourceFail(TWCC_BADCAP);
        // For example, 118.11 per centimetre times 2.54 sets about 300 dpi.
        return result(dev.SetNumber(opt, Fix32ToDouble(Fix32FromBits(item)) * UnitsPerInch(s.units)));
    }
    case ICAP_PIXELTYPE:
        switch (v16) {
        // Lineart is tried first; a device without it is set to grey at depth 1.
        case TWPT_BW: {
            if (setMode("Lineart") == TWRC_SUCCESS) return TWRC_SUCCESS;
            const TW_UINT16 rc = setMode("Gray");
            if (rc != TWRC_SUCCESS) return rc;
            const int depth = dev.Find("depth");
            return depth < 0 ? SourceFail(TWCC_BADVALUE) : result(dev.SetWord(depth, 1));
        }
        case TWPT_GRAY: return setMode("Gray");
        case TWPT_RGB: return setMode("Color");
        default: return SourceFail(TWCC_BADVALUE);
        }
    case ICAP_BITDEPTH: {
        const int opt = dev.Find("depth");
        if (opt < 0) return SourceFail(TWCC_BADCAP);
        const std::vector<SANE_Word> list = dev.WordList(opt);
        // An empty list means there is no word-list constraint, so any depth goes to the device.
        if (!list.empty() && std::find(list.begin(), list.end(), SANE_Word(v16)) == list.end()) return SourceFail(TWCC_BADVALUE);
        return result(dev.SetWord(opt, v16));
    }
    case ICAP_BITDEPTHREDUCTION: {
        const int opt = dev.Find("mode");
        if (opt < 0) return SourceFail(TWCC_BADCAP);
        const std::vector<std::string> modes = dev.StringList(opt);
        const auto has = [&](const char* m) { return std::any_of(modes.begin(), modes.end(), [&](const std::string& x) { return SameText(x, m); }); };
        if (!has("Lineart") && !has("Halftone")) return SourceFail(TWCC_BADCAP);
        if (v16 != TWBR_THRESHOLD && v16 != TWBR_HALFTONE) return SourceFail(TWCC_BADVALUE);
        std::string mode;
        dev.GetString(opt, mode);
        // The reduction only applies while the image is black and white.
        if (!SameText(mode, "Lineart") && !SameText(mode, "Halftone")) return TWRC_SUCCESS;
        return setMode(v16 == TWBR_THRESHOLD ? "Lineart" : "Halftone");
    }
    case ICAP_LIGHTPATH: {
        const int opt = dev.Find("source");
        if (opt < 0) return SourceFail(TWCC_BADCAP);
        for (const std::string& src : dev.StringList(opt))
            if (IsFilmSource(src) == (v16 == TWLP_TRANSMISSIVE)) return result(dev.SetString(opt, src));
        return SourceFail(TWCC_BADVALUE);
    }
    case ICAP_PIXELFLAVOR:
        // Only chocolate or vanilla is accepted. The flavor matters at transfer time, where
        // vanilla sets the palette order of 1-bit images.
        if (v16 > TWPF_VANILLA) return SourceFail(TWCC_BADVALUE);
        s.flavor = v16;
        return TWRC_SUCCESS;
    case ICAP_UNITS:
        // Values past TWUN_PIXELS are refused. Units only change how resolution and layout are
        // expressed.
        if (v16 > TWUN_PIXELS) return SourceFail(TWCC_BADVALUE);
        s.units = v16;
        return TWRC_SUCCESS;
    case CAP_XFERCOUNT:
        // Only -1 (all) and positive counts are allowed; for example, 0xFFFF read as TW_INT16 is
        // -1.
        if (TW_INT16(v16) == 0 || TW_INT16(v16) < -1) return SourceFail(TWCC_BADVALUE);
        s.xferCount = TW_INT16(v16);
        return TWRC_SUCCESS;
    case CAP_INDICATORS:
        s.indicators = v16 != 0;
        return TWRC_SUCCESS;
    default: return SourceFail(TWCC_BADCAP);
    }
}

// ---- Source: layout ----

bool TManager::FrameFromDevice(TW_FRAME& frame) const {
    const TSaneDevice& dev = *source_->sane;
    // SANE's usual scan-area options, as top-left and bottom-right corners.
    const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
    TW_FIX32* edges[4] = {&frame.Left, &frame.Top, &frame.Right, &frame.Bottom};
    for (int i = 0; i < 4; ++i) {
        const int opt = dev.Find(names[i]);
        double v = 0;
        if (opt < 0 || !dev.GetNumber(opt, v)) return false;
        // Edges in pixels are divided by the dpi, taken as at least 1 to avoid dividing by zero;
        // any other unit is taken as millimetres, so 215.9 mm becomes 8.5 in.
        const double inches = dev.Descriptor(opt)->unit == SANE_UNIT_PIXEL ? v / std::max(1.0, Dpi()) : v / 25.4;
        // TWAIN pixels scale the inches by the dpi, so 8.5 in at 300 dpi gives 2550.
        const double units = source_->units == TWUN_PIXELS ? inches * Dpi() : inches * UnitsPerInch(source_->units);
        *edges[i] = DoubleToFix32(units);
    }
    return true;
}

TW_UINT16 TManager::Layout(TW_UINT16 msg, TW_IMAGELAYOUT* layout) {
    TSource& s = *source_;
    if (msg == MSG_GETDEFAULT || msg == MSG_GET) {
        std::memset(layout, 0, sizeof *layout);
        // GET reads the current frame. GETDEFAULT reads the current frame into defaultFrame and
        // then returns that. A missing edge option fails either one.
        if (msg == MSG_GET ? !FrameFromDevice(layout->Frame) : !FrameFromDevice(s.defaultFrame)) return SourceFail(TWCC_BADCAP);
        if (msg == MSG_GETDEFAULT) layout->Frame = s.defaultFrame;
        // A single frame on a single page.
        layout->DocumentNumber = layout->PageNumber = layout->FrameNumber = 1;
        return TWRC_SUCCESS;
    }
    if (msg != MSG_SET) return SourceFail(TWCC_BADPROTOCOL);
    if (s.state != 4) return SourceFail(TWCC_SEQERROR);
    TSaneDevice& dev = *s.sane;
    const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
    const TW_FIX32 edges[4] = {layout->Frame.Left, layout->Frame.Top, layout->Frame.Right, layout->Frame.Bottom};
    const auto set = [&](int i) {
        const int opt = dev.Find(names[i]);
        if (opt < 0) return SANE_STATUS_UNSUPPORTED;
        const double units = Fix32ToDouble(edges[i]);
        // The inverse of FrameFromDevice: TWAIN units become inches, then the option's pixels or
        // millimetres.
        const double inches = s.units == TWUN_PIXELS ? units / std::max(1.0, Dpi()) : units / UnitsPerInch(s.units);
        return dev.SetNumber(opt, dev.Descriptor(opt)->unit == SANE_UNIT_PIXEL ? inches * Dpi() : inches * 25.4);
    };
    // The top-left corner first; a frame moving past the old bottom-right needs the other order.
    SANE_Status st = SANE_STATUS_GOOD;
    for (int i : {0, 1, 2, 3})
        if ((st = set(i)) != SANE_STATUS_GOOD) break;
    // Only INVAL from the device triggers the second order. For example, moving (0,0)-(2,2) to
    // (3,3)-(5,5): a tl-x of 3 past the old br-x of 2 may be refused, so the bottom-right corner
    // goes first.
    if (st == SANE_STATUS_INVAL)
        for (int i : {2, 3, 0, 1})
            if ((st = set(i)) != SANE_STATUS_GOOD) break;
    return st == SANE_STATUS_GOOD ? TWRC_SUCCESS : SaneFail(st);
}

// ---- Source: transfers ----

TW_UINT16 TManager::ImageInfo(TW_IMAGEINFO* info) {
    TSource& s = *source_;
    if (s.state != 6) return SourceFail(TWCC_SEQERROR);
    // sane_start runs at the first ImageInfo of each image, unless PendingTransfers already
    // started the next page; started prevents a second start.
    if (!s.started) {
        const SANE_Status st = lib_.start(s.sane->Handle());
        if (st != SANE_STATUS_GOOD) {
            lib_.cancel(s.sane->Handle());
            // A failed start is cancelled. A start that returns CANCELLED is reported as
            // TWRC_CANCEL, not as a failure.
            return st == SANE_STATUS_CANCELLED ? TWRC_CANCEL : SaneFail(st);
        }
        s.started = true;
    }
    // Parameters are read after the start, when they describe the coming image.
    if (lib_.get_parameters(s.sane->Handle(), &s.params) != SANE_STATUS_GOOD) return SourceFail(TWCC_BUMMER);
    if (!SaneFormatSupported(s.params)) return SourceFail(TWCC_BADVALUE);
    std::memset(info, 0, sizeof *info);
    const double dpi = Dpi();
    // Both resolutions come from the x option, and the y value is replaced when the device has its
    // own y-resolution.
    info->XResolution = info->YResolution = DoubleToFix32(dpi);
    const int y = s.sane->Find("y-resolution");
    double ydpi = 0;
    if (y >= 0 && s.sane->GetNumber(y, ydpi)) info->YResolution = DoubleToFix32(ydpi);
    info->ImageWidth = s.params.pixels_per_line;
    // SANE gives -1 lines when the length is unknown, and that value passes through unchanged.
    info->ImageLength = s.params.lines;
    // Only GRAY has one sample per pixel; RGB and the separate red, green and blue frames all have
    // three.
    const bool gray = s.params.format == SANE_FRAME_GRAY;
    info->SamplesPerPixel = gray ? 1 : 3;
    // Depth 1 gives 1 bit per sample and any other depth gives 8, matching the bitmap AssembleDib
    // makes.
    const TW_INT16 bits = s.params.depth == 1 ? 1 : 8;
    for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = bits;
    info->BitsPerPixel = TW_INT16(bits * info->SamplesPerPixel);
    info->PixelType = TW_INT16(!gray ? TWPT_RGB : bits == 1 ? TWPT_BW : TWPT_GRAY);
    return TWRC_SUCCESS;
}

SANE_Status TManager::ReadImage(std::vector<TSaneFrame>& frames) {
    TSource& s = *source_;
    const SANE_Handle h = s.sane->Handle();
    // Any format other than GRAY and RGB is one colour of a three-pass scan.
    const bool threePass = s.params.format != SANE_FRAME_GRAY && s.params.format != SANE_FRAME_RGB;
    const std::uint64_t limit = kImageLimit;
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> done{false};
    // A backend may end a cancelled read with EOF instead of CANCELLED: the user's cancel decides.
    std::atomic<bool> cancelled{false};
    SANE_Status status = SANE_STATUS_GOOD;
    // The worker starts from the parameters ImageInfo read; each later frame reads its own.
    SANE_Parameters first = s.params;

    // The reading itself runs beside the event loop, so the progress dialog's Cancel reaches
    // sane_cancel, which SANE allows from elsewhere while a read waits.
    std::thread worker([&] {
        SANE_Parameters p = first;
        for (bool more = true; more && status == SANE_STATUS_GOOD;) {
            TSaneFrame frame;
            frame.params = p;
            // An unknown line count gives 0, which skips the check against the limit made here.
            const std::uint64_t expected = p.lines > 0 ? std::uint64_t(p.bytes_per_line) * std::uint64_t(p.lines) : 0;
            if (expected > limit) {
                status = SANE_STATUS_NO_MEM;
                break;
            }
            // Reserves the expected size, or 1 MiB when it is unknown.
            frame.data.reserve(expected ? expected : 1 << 20);
            std::vector<std::uint8_t> chunk(1 << 16);
            // Reads 64 KiB chunks until EOF, an error, the limit or a cancel.
            while (!cancelled) {
                SANE_Int len = 0;
                const SANE_Status st = lib_.read(h, chunk.data(), SANE_Int(chunk.size()), &len);
                if (st == SANE_STATUS_EOF) break;
                if (st != SANE_STATUS_GOOD) {
                    status = st;
                    break;
                }
                // Each frame is held to the limit as it grows, which also covers frames of unknown
                // length.
                if (frame.data.size() + std::size_t(len) > limit) {
                    status = SANE_STATUS_NO_MEM;
                    break;
                }
                frame.data.insert(frame.data.end(), chunk.data(), chunk.data() + len);
                // bytes is atomic because the poll timer reads it on the GUI thread to show
                // progress.
                bytes += std::uint64_t(len);
            }
            // A frame that ended early is still kept; AssembleDib fills its missing rows.
            frames.push_back(std::move(frame));
            // Each further frame needs its own sane_start and its own parameters.
            more = !p.last_frame && status == SANE_STATUS_GOOD;
            if (more) {
                status = lib_.start(h);
                if (status == SANE_STATUS_GOOD) status = lib_.get_parameters(h, &p);
            }
        }
        done = true;
    });

    // For example, 2550 bytes per line, 3300 lines and three passes give 25,245,000 bytes. An
    // unknown line count gives 0, which makes a busy indicator.
    const std::uint64_t total = first.lines > 0 ? std::uint64_t(first.bytes_per_line) * std::uint64_t(first.lines) * (threePass ? 3 : 1) : 0;
    QEventLoop loop;
    QTimer poll;
    std::unique_ptr<QProgressDialog> progress;
    if (s.indicators) {
        // Progress runs from 0 to 1000; a maximum of 0 shows a busy bar.
        progress = std::make_unique<QProgressDialog>("Scanning...", "Cancel", 0, total ? 1000 : 0, parent_);
        progress->setWindowTitle(QString::fromStdString(s.device.model));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(0);
        // With auto close and auto reset off, reaching 1000 neither closes nor resets the dialog
        // before reading ends.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        // The flag is set before sane_cancel, so the worker stops and the result is CANCELLED even
        // when the backend ends the read with EOF.
        QObject::connect(progress.get(), &QProgressDialog::canceled, [this, h, &cancelled] {
            cancelled = true;
            lib_.cancel(h);
        });
        progress->show();
    }
    // Runs every 50 ms on the GUI thread; for example, 12,622,500 of 25,245,000 bytes shows 500.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (progress && total) progress->setValue(int(std::min<std::uint64_t>(1000, bytes * 1000 / total)));
        if (done) loop.quit();
    });
    poll.start(50);
    // Without indicators, user input is held back while the read runs; the timer still fires.
    loop.exec(s.indicators ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // The loop quits only after done is set, so the join waits at most for the worker's return,
    // and every local the worker uses outlives it.
    worker.join();
    return cancelled ? SANE_STATUS_CANCELLED : status;
}

TW_UINT16 TManager::NativeTransfer(TW_HANDLE* handle) {
    TSource& s = *source_;
    if (s.state != 6 || !s.started) return SourceFail(TWCC_SEQERROR);
    *handle = nullptr;
    std::vector<TSaneFrame> frames;
    const SANE_Status status = ReadImage(frames);
    // The state becomes 7 whatever the read gave, so the application ends every attempt with
    // MSG_ENDXFER.
    s.state = 7;
    if (status == SANE_STATUS_CANCELLED) return TWRC_CANCEL;
    if (status != SANE_STATUS_GOOD) return SaneFail(status);
    // The frames become one bitmap at the rounded dpi; vanilla decides the palette order of 1-bit
    // images.
    auto dib = AssembleDib(frames, s.flavor == TWPF_VANILLA, int(std::lround(Dpi())), kImageLimit);
    // The raw frames are freed before the bitmap is copied into the TWAIN handle.
    frames.clear();
    if (!dib) return SourceFail(TWCC_LOWMEMORY);
    TW_HANDLE h = TwainAlloc(dib->size());
    if (!h) return SourceFail(TWCC_LOWMEMORY);
    std::memcpy(TwainLock(h), dib->data(), dib->size());
    *handle = h;
    return TWRC_XFERDONE;
}

// A source named with feeder, ADF or duplex counts as a document feeder.
bool TManager::IsFeeder() const {
    const int opt = source_->sane->Find("source");
    std::string src;
    return opt >= 0 && source_->sane->GetString(opt, src) == SANE_STATUS_GOOD &&
           (Contains(src, "feeder") || Contains(src, "adf") || Contains(src, "duplex"));
}

TW_UINT16 TManager::PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS* pending) {
    TSource& s = *source_;
    const SANE_Handle h = s.sane->Handle();
    pending->Count = 0;
    // RESET in state 6 drops the pending images and returns the source to enabled.
    if (msg == MSG_RESET) {
        if (s.state != 6) return SourceFail(TWCC_SEQERROR);
        lib_.cancel(h);
        s.started = false;
        s.state = 5;
        if (s.dialog) s.dialog->SetBusy(false);
        return TWRC_SUCCESS;
    }
    if (msg != MSG_ENDXFER) return SourceFail(TWCC_BADPROTOCOL);
    if (s.state != 7) return SourceFail(TWCC_SEQERROR);
    ++s.transfers;
    s.started = false;
    // Only a feeder gives more than one image. For example, with xferCount 3, after the second
    // transfer one image remains, so Count is 1.
    const bool more = IsFeeder() && (s.xferCount == -1 || s.transfers < s.xferCount);
    // A failed start, such as one on an empty feeder, ends the batch as if no more images were
    // wanted.
    if (more && lib_.start(h) == SANE_STATUS_GOOD) {
        s.started = true;
        s.state = 6;
        // An unlimited count is reported as 0xFFFF, TWAIN's -1.
        pending->Count = s.xferCount == -1 ? TW_UINT16(0xFFFF) : TW_UINT16(s.xferCount - s.transfers);
        return TWRC_SUCCESS;
    }
    // Back in state 5 with nothing pending; the dialog can be used again.
    lib_.cancel(h);
    s.state = 5;
    if (s.dialog) s.dialog->SetBusy(false);
    return TWRC_SUCCESS;
}

// Made at the first call, never after the end: ending must not load libsane just to end it.
TManager* gManager = nullptr;
bool gEnded = false;

// The result is null when libsane is missing or after the end.
TManager* Manager() {
    if (!gManager && !gEnded && SaneLibrary()) gManager = new TManager(*SaneLibrary());
    return gManager;
}

// Without a manager every call fails and no condition is stored.
TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    TManager* m = Manager();
    return m ? m->Entry(origin, dest, dg, dat, msg, data) : TWRC_FAILURE;
}

} // namespace

QEvent::Type SourceEventType() {
    // Registered once on first use; TSourceEvent and ProcessEvent share this type.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// When libsane cannot be loaded, the application gets no entry point, so scanning is off.
DSMENTRYPROC LoadSourceManager() { return SaneLibrary() ? &Entry : nullptr; }

void EndSourceManager() {
    // gEnded is set first, so no later Entry call creates a manager; the existing manager is ended
    // but not deleted.
    gEnded = true;
    if (gManager) gManager->End();
}

} // namespace twain
