/*
 * Forwards the exception now being handled to the running Application, if there is one.
 */
#include "platform/qt/Guarded.h"

#include "platform/qt/Application.h"

namespace platform {

void ReportCurrentException(QObject* sender) {
    if (Application* app = Application::Instance()) app->HandleCurrentException(sender);
}

} // namespace platform
