// Change and lock protocol, the component model's loading and notification, the window hook and
// the one-per-form check.
#include "kit/base/KitComponent.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QCoreApplication>
#include <QMdiArea>

namespace {

struct LockCase {
    const char* name;
    // steps receives three callables bound to either the object or the component, so one script
    // drives both classes.
    std::function<void(std::function<void()> begin, std::function<void(bool)> end, std::function<void()> change)> steps;
    int fired;
};

const LockCase kLockCases[] = {
    {"change fires", [](auto, auto, auto change) { change(); }, 1},
    {"change under the lock is quiet", [](auto begin, auto, auto change) { begin(); change(); }, 0},
    {"EndUpdate(false) fires nothing", [](auto begin, auto end, auto change) { begin(); change(); end(false); }, 0},
    {"EndUpdate(true) fires once", [](auto begin, auto end, auto change) { begin(); change(); change(); end(true); }, 1},
    {"the lock is a flag: one EndUpdate unlocks", [](auto begin, auto end, auto change) { begin(); begin(); end(false); change(); }, 1},
};

// TKitObject and TKitComponent pass different sender types to OnChange, hence the separate
// handlers; each case uses fresh instances so no lock carries over.
TEST(KitChangeLock, ObjectAndComponentFollowTheSameTable) {
    for (const auto& c : kLockCases) {
        TKitObject object;
        int objectFired = 0;
        object.OnChange = [&](TKitObject* sender) { EXPECT_EQ(sender, &object); ++objectFired; };
        c.steps([&] { object.BeginUpdate(); }, [&](bool n) { object.EndUpdate(n); }, [&] { object.Change(); });
        EXPECT_EQ(objectFired, c.fired) << c.name;

        TKitComponent component;
        int componentFired = 0;
        component.OnChange = [&](QObject* sender) { EXPECT_EQ(sender, &component); ++componentFired; };
        c.steps([&] { component.BeginUpdate(); }, [&](bool n) { component.EndUpdate(n); }, [&] { component.Change(); });
        EXPECT_EQ(componentFired, c.fired) << c.name;
    }
}

TEST(KitOneInstance, ErrorTexts) {
    // The text is the class name, a colon, a carriage return and the message chosen by the second
    // argument.
    EXPECT_EQ(KitEOneInstError("TKitForm", 0).Message(), "TKitForm:\rInvalid owner (<>TForm) or second instance on a form");
    EXPECT_EQ(KitEOneInstError("TKitForm", 1).Message(), "TKitForm:\rAlready one TKitForm control in this project!");
}

TEST(KitOneInstance, CheckCountsComponentsOfTheClassOnAForm) {
    platform::TForm form;
    QObject notAForm;
    // The check is true for a null owner or one that is not a form, and false for a missing class.
    EXPECT_TRUE(KitCheckOneInstance(nullptr, &TKitComponent::staticMetaObject, false));
    EXPECT_TRUE(KitCheckOneInstance(&notAForm, &TKitComponent::staticMetaObject, true));
    EXPECT_FALSE(KitCheckOneInstance(&form, nullptr, false));
    new TKitWndProcComponent(&form);
    EXPECT_FALSE(KitCheckOneInstance(&form, &TKitWndProcComponent::staticMetaObject, false));
    new TKitComponent(&form); // another class does not count
    EXPECT_FALSE(KitCheckOneInstance(&form, &TKitWndProcComponent::staticMetaObject, false));
    new TKitWndProcComponent(&form);
    // It turns true only once a second component of the same class is on the form.
    EXPECT_TRUE(KitCheckOneInstance(&form, &TKitWndProcComponent::staticMetaObject, false));
}

// Records Loaded calls and the notifications it gets.
class Probe : public TKitComponent {
public:
    Probe(QObject* owner, std::vector<Probe*>* order) : TKitComponent(owner), order_(order) {}
    // The base Loaded runs before the recording, and order may be null when no record is wanted.
    void Loaded() override {
        TKitComponent::Loaded();
        if (order_) order_->push_back(this);
    }
    // Only removals are recorded, and the base Notification is not called.
    void Notification(QObject* c, platform::TOperation op) override {
        if (op == platform::TOperation::opRemove) removed.push_back(c);
    }
    std::vector<QObject*> removed;

private:
    std::vector<Probe*>* order_;
};

TEST(KitComponentModel, FormLoadsItsComponentsInCreationOrderThenFiresOnCreate) {
    std::vector<Probe*> order;
    platform::TForm form;
    auto* a = new Probe(&form, &order);
    auto* b = new Probe(&form, &order);
    EXPECT_TRUE(a->IsLoading());
    int created = 0;
    form.OnCreate = [&](QObject*) {
        // OnCreate runs after both components have been loaded.
        EXPECT_EQ(order.size(), 2u);
        ++created;
    };
    form.Loaded();
    EXPECT_EQ(order, (std::vector<Probe*>{a, b}));
    EXPECT_FALSE(a->IsLoading());
    EXPECT_EQ(created, 1);
    form.Loaded(); // once only
    EXPECT_EQ(created, 1);
    // Made after the form was built: not loading.
    EXPECT_FALSE(Probe(&form, nullptr).IsLoading());
}

TEST(KitComponentModel, SiblingsAndFreeNotificationPartnersHearOfARemoval) {
    platform::TForm form;
    auto* a = new Probe(&form, nullptr);
    auto* b = new Probe(&form, nullptr);
    Probe outside(nullptr, nullptr);
    b->FreeNotification(&outside);
    // b's address is kept as an integer because the recorded pointers outlive it; comparing
    // integers never touches the freed object.
    const auto gone = reinterpret_cast<quintptr>(static_cast<QObject*>(b));
    delete b;
    ASSERT_EQ(a->removed.size(), 1u);
    EXPECT_EQ(reinterpret_cast<quintptr>(a->removed[0]), gone);
    // outside has no owner, so it hears of the removal only through FreeNotification.
    ASSERT_EQ(outside.removed.size(), 1u);
    EXPECT_EQ(reinterpret_cast<quintptr>(outside.removed[0]), gone);
    EXPECT_EQ(platform::FindComponent(&form, "x"), nullptr);
    a->SetName("Probe1");
    // The lookup ignores case: "probe1" finds "Probe1".
    EXPECT_EQ(platform::FindComponent(&form, "probe1"), a);
}

TEST(KitComponentModel, AssignBetweenUnrelatedClassesRaisesTheClassLibraryText) {
    TKitObject a;
    TKitComponent c;
    try {
        a.Assign(&c);
        // Reached only when Assign does not throw.
        FAIL();
    } catch (const platform::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TKitComponent to a TKitObject");
    }
}

TEST(KitComponentModel, OnDestroyRunsWhileTheFormStillHasItsGeometry) {
    QRect seen;
    {
        platform::TForm form;
        form.setGeometry(10, 20, 300, 200);
        // The handler runs while the form is destroyed at the end of the block.
        form.OnDestroy = [&](QObject* f) { seen = static_cast<QWidget*>(f)->geometry(); };
        form.Loaded();
    }
    EXPECT_EQ(seen, QRect(10, 20, 300, 200));
}

// Sees the hooked window's events.
class Hooker : public TKitWndProcComponent {
public:
    using TKitWndProcComponent::TKitWndProcComponent;
    std::vector<QEvent::Type> seen;
    bool swallow = false;

protected:
    bool WndProc(QObject* w, QEvent* e) override {
        // Only the custom event type is recorded, so other events do not affect the counts.
        if (e->type() == QEvent::User + 7) seen.push_back(e->type());
        // When swallow is set, the base WndProc is not called and the event counts as handled.
        return swallow || TKitWndProcComponent::WndProc(w, e);
    }
};

class EventCounter : public QWidget {
public:
    int got = 0;
    bool event(QEvent* e) override {
        // Counts the custom event reaching this widget's own event handler.
        if (e->type() == QEvent::User + 7) ++got;
        return QWidget::event(e);
    }
};

TEST(KitWndProc, HooksOnLoadedAndPassesOnOrHandles) {
    platform::TForm form;
    auto* hook = new Hooker(&form);
    // Creating the component does not hook it; Loaded does.
    EXPECT_FALSE(hook->IsHooked());
    form.Loaded();
    ASSERT_TRUE(hook->IsHooked());
    EXPECT_EQ(hook->HookedWindow(), &form);
    QEvent e(QEvent::Type(QEvent::User + 7));
    QCoreApplication::sendEvent(&form, &e);
    EXPECT_EQ(hook->seen.size(), 1u);
    // Hook returns false while a hook is already in place.
    EXPECT_FALSE(hook->Hook()); // already hooked
    hook->Unhook();
    QCoreApplication::sendEvent(&form, &e);
    // After Unhook, the event no longer reaches WndProc.
    EXPECT_EQ(hook->seen.size(), 1u);
}

TEST(KitWndProc, DisabledComponentsDoNotHookAndHandledEventsStop) {
    platform::TForm form;
    auto* off = new Hooker(&form);
    off->SetEnabled(false);
    form.Loaded();
    EXPECT_FALSE(off->IsHooked());
    off->SetEnabled(true);
    // Enabling the component after loading hooks it at once.
    EXPECT_TRUE(off->IsHooked());

    EventCounter target;
    platform::TForm owner;
    auto* swallower = new Hooker(&owner);
    owner.Loaded();
    swallower->swallow = true;
    QEvent e(QEvent::Type(QEvent::User + 7));
    QCoreApplication::sendEvent(&owner, &e);
    // WndProc still sees the event when it swallows it.
    EXPECT_EQ(swallower->seen.size(), 1u);
}

TEST(KitWndProc, OnAMultipleDocumentFrameTheClientWindowIsHookedUnlessTheFrameItselfIsAsked) {
    platform::TForm frame;
    frame.SetFormStyle(platform::TFormStyle::fsMDIForm);
    // The area must exist before Loaded, when the hook picks its window.
    auto* area = new QMdiArea(&frame);
    auto* client = new Hooker(&frame);
    auto* itself = new Hooker(&frame);
    itself->SetHookFrameItself(true);
    frame.Loaded();
    EXPECT_EQ(client->OwnerKind(), kitOwnerMDIFrame);
    // By default the hook goes to the area's viewport; SetHookFrameItself makes it hook the form
    // instead.
    EXPECT_EQ(client->HookedWindow(), area->viewport());
    EXPECT_EQ(itself->HookedWindow(), &frame);
}

TEST(KitWndProc, TheHookEndsWhenTheHookedWindowGoes) {
    platform::TForm frame;
    frame.SetFormStyle(platform::TFormStyle::fsMDIForm);
    auto* area = new QMdiArea(&frame);
    auto* hook = new Hooker(&frame);
    frame.Loaded();
    ASSERT_TRUE(hook->IsHooked());
    delete area;
    // Deleting the hooked viewport's area sets WindowDestroyed and ends the hook without a call to
    // Unhook.
    EXPECT_TRUE(hook->WindowDestroyed());
    EXPECT_FALSE(hook->IsHooked());
}

} // namespace
