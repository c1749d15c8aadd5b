/*
 * Builds the single-instance lock on the first DoIExist call, named after the program's file, and
 * calls BeforeTerminate in a later instance only when Terminate is set.
 */
#include "viewer/InstanceGuard.h"

#include "platform/Paths.h"
#include "platform/qt/SingleInstance.h"

TLimitMe::TLimitMe(QObject* owner) : platform::TComponent(owner) {}

TLimitMe::~TLimitMe() = default;

int TLimitMe::DoIExist() {
    if (!instance_)
        instance_ = std::make_unique<platform::SingleInstance>(
            QString::fromStdString(platform::ExtractFileName(platform::ProgramFileName())));
    if (instance_->IsFirst()) return 0;
    if (terminate_ && BeforeTerminate) BeforeTerminate(this);
    return 1;
}
