#pragma once
// The class library's component model on Qt objects: persistent objects with Assign, components
// owned by their owner (a QObject parent, so the owner frees them), names, the loading phase that
// ends in Loaded(), component state and free notification. Forms are built in code: construct a
// component with its owner, set its properties, and let the owning form's Loaded() (or its first
// show) end the loading phase of everything it owns, in creation order. There is no designer, so
// "designing" is always false.
#include "platform/Exception.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

namespace platform {

// The class library's TPersistent: something that can take another's state.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    // Copies source's state; the base asks source->AssignTo(this) and raises EConvertError when
    // neither knows the other. A null source is "nil" and also raises.
    virtual void Assign(const TPersistent* source);
    // Class name for messages: the Qt class name of a QObject, else the C++ type name.
    virtual QString ClassName() const;

protected:
    // The reverse direction of Assign; the base raises EConvertError.
    virtual void AssignTo(TPersistent* dest) const;
};

enum class TOperation { opInsert, opRemove };

// Component state and the loading phase, shared by non-visual components (TComponent) and by
// widgets that take part in the owner's loading (derive a QWidget from this too).
class TComponentBase : public TPersistent {
public:
    // Starts in the loading state when the nearest ancestor of owner that takes part is loading.
    explicit TComponentBase(QObject* owner);
    bool IsLoading() const { return loading_; }        // csLoading
    bool IsDestroying() const { return destroying_; }  // csDestroying
    static constexpr bool IsDesigning() { return false; } // csDesigning never holds
    // Ends the loading phase; descendants do their after-load work and call the base.
    virtual void Loaded() { loading_ = false; }
    // Marks the component as being destroyed (the owner does this before freeing its components).
    void SetDestroying() { destroying_ = true; }
    // Order of creation, for Loaded() in creation order.
    std::uint64_t CreationOrder() const { return order_; }
    // The object behind this state (the component or widget itself).
    virtual QObject* AsObject() = 0;

protected:
    void SetLoading(bool on) { loading_ = on; }

private:
    bool loading_ = false;
    bool destroying_ = false;
    std::uint64_t order_;
};

// The component base of objects that do not draw: owned by a QObject (usually a form), freed by it.
class TComponent : public QObject, public TComponentBase {
    Q_OBJECT
public:
    explicit TComponent(QObject* owner = nullptr);
    ~TComponent() override;
    QObject* Owner() const { return parent(); }
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QString ClassName() const override;
    QObject* AsObject() override { return this; }
    // When this component goes, other->Notification(this, opRemove) is called (and the other way round).
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);
    // Told about components that go: by the owner's other components and by free-notification partners.
    virtual void Notification(QObject* component, TOperation operation);

private:
    std::vector<QPointer<TComponent>> freeNotifies_;
};

// The components (non-visual and widgets taking part) that owner holds, in creation order;
// non-visual ones are its direct children, widgets any descendants.
std::vector<TComponentBase*> OwnedComponents(QObject* owner);
// The owned component (or the owner itself) named name, case-insensitive as in the class library; null when none.
QObject* FindComponent(QObject* owner, const QString& name);
// Ends the loading phase of everything owner holds that is still loading, in creation order.
void LoadComponents(QObject* owner);
// Marks everything owner holds as being destroyed.
void MarkDestroying(QObject* owner);

} // namespace platform
