/*
 * Gives Qt objects the class library's component model: TPersistent's assign protocol, creation
 * order, loading and free notifications. Owned components are found among a QObject's direct
 * children, plus the widgets below it, down to but not into nested forms. They are sorted by a
 * global creation counter, so loading and lookup follow creation order. Free notifications are
 * kept on both sides as QPointers, so a destroyed component tells each partner that is still
 * alive.
 */
#include "platform/qt/Component.h"

#include "platform/qt/Form.h"

#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace platform {

namespace {
// Shared by every component. Incrementing it is atomic, and the first order handed out is 1.
std::atomic<std::uint64_t> g_creationCounter{0};

QString TypeName(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated by the ABI call and released with free. If demangling fails,
    // the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

QString NameOf(const TPersistent* p) { return p ? p->ClassName() : QStringLiteral("nil"); }

// The nearest object from o upwards that takes part in loading.
TComponentBase* ComponentOf(QObject* o) {
    for (; o; o = o->parent()) {
        // The owner itself counts, so a component created with a loading owner starts out loading.
        if (auto* c = dynamic_cast<TComponentBase*>(o)) return c;
    }
    return nullptr;
}

void CollectWidgets(QObject* parent, std::vector<TComponentBase*>& out) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || qobject_cast<TForm*>(widget)) continue; // another form owns its own
        if (auto* c = dynamic_cast<TComponentBase*>(widget)) out.push_back(c);
        CollectWidgets(widget, out);
    }
}
} // namespace

void TPersistent::Assign(const TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    // Reached only with a null source, which NameOf prints as nil.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(NameOf(source), ClassName()).toStdString());
}

void TPersistent::AssignTo(TPersistent* dest) const {
    // The default: a class that does not override AssignTo cannot be copied to, so Assign ends
    // here with both class names in the error.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), NameOf(dest)).toStdString());
}

QString TPersistent::ClassName() const { return TypeName(typeid(*this)); }

TComponentBase::TComponentBase(QObject* owner) : order_(++g_creationCounter) {
    // A component created under a loading owner is loading too, so LoadComponents will later call
    // its Loaded.
    if (TComponentBase* c = ComponentOf(owner)) loading_ = c->IsLoading();
}

TComponent::TComponent(QObject* owner) : QObject(owner), TComponentBase(owner) {}

TComponent::~TComponent() {
    // Marked first, so Notification handlers that check the destroying flag see this component as
    // going.
    SetDestroying();
    if (QObject* owner = parent()) {
        for (QObject* sibling : owner->children()) {
            auto* c = qobject_cast<TComponent*>(sibling);
            // Siblings under the same owner are told of the removal. The QObject base destructor
            // has not run yet, so parent() and this object are still intact.
            if (c && c != this) c->Notification(this, TOperation::opRemove);
        }
    }
    for (const auto& other : freeNotifies_) {
        // QPointer is null for partners already destroyed, so they are skipped. Removing this from
        // the partner's list first means the partner will not notify it again.
        if (other) {
            other->RemoveFreeNotification(this);
            other->Notification(this, TOperation::opRemove);
        }
    }
}

QString TComponent::ClassName() const { return QString::fromLatin1(metaObject()->className()); }

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    // Each side is registered with the other once, so whichever is destroyed first tells the
    // other.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end()) freeNotifies_.emplace_back(other);
    if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) == other->freeNotifies_.end())
        other->freeNotifies_.emplace_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    // Also drops pointers that were nulled when their partners were destroyed.
    std::erase_if(freeNotifies_, [&](const QPointer<TComponent>& p) { return p == other || !p; });
}

void TComponent::Notification(QObject*, TOperation) {}

std::vector<TComponentBase*> OwnedComponents(QObject* owner) {
    std::vector<TComponentBase*> out;
    if (!owner) return out;
    for (QObject* child : owner->children()) {
        if (auto* c = qobject_cast<TComponent*>(child)) out.push_back(c);
    }
    CollectWidgets(owner, out);
    // Sorting by creation order puts non-visual components and widgets into one sequence, in the
    // order they were created.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->CreationOrder() < b->CreationOrder(); });
    return out;
}

QObject* FindComponent(QObject* owner, const QString& name) {
    if (!owner || name.isEmpty()) return nullptr;
    // The owner can be found by its own name too; names compare without regard to case.
    if (owner->objectName().compare(name, Qt::CaseInsensitive) == 0) return owner;
    for (TComponentBase* c : OwnedComponents(owner)) {
        if (c->AsObject()->objectName().compare(name, Qt::CaseInsensitive) == 0) return c->AsObject();
    }
    return nullptr;
}

void LoadComponents(QObject* owner) {
    for (TComponentBase* c : OwnedComponents(owner)) {
        // Only components that are still loading get Loaded.
        if (c->IsLoading()) c->Loaded();
    }
}

void MarkDestroying(QObject* owner) {
    for (TComponentBase* c : OwnedComponents(owner)) c->SetDestroying();
}

} // namespace platform
