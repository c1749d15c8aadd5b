// Broadcasts that reach a form's placement component: setting changes from our own setters.
#include "kit/base/KitForm.h"
#include "kit/base/KitSysInfo.h"

#include "platform/qt/SystemEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

TEST(KitFormEvents, SettingChangesReachOnIniChange) {
    platform::TForm form;
    auto* k = new TKitForm(&form);
    QStringList sections;
    k->OnIniChange = [&](QObject* sender, const QString& section) {
        EXPECT_EQ(sender, k);
        sections << section;
    };
    form.Loaded();
    platform::NotifySettingChange("windows");
    TKitSysInfo info;
    info.SetLocale(15, ","); // a locale item: "intl"
    EXPECT_EQ(sections, (QStringList{"windows", "intl"}));
    k->SetEnabled(false);
    platform::NotifySettingChange("later");
    EXPECT_EQ(sections.size(), 2);
}

} // namespace
