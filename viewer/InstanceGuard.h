#pragma once
// TLimitMe: the viewer's single-instance guard. It stands on the program's one instance lock and
// activation socket: a second instance hands its command line to the first and ends.
#include "platform/qt/Component.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class SingleInstance;
}

class TLimitMe : public platform::TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Wymd READ Wymd WRITE SetWymd)
    Q_PROPERTY(bool Terminate READ Terminate WRITE SetTerminate)

public:
    explicit TLimitMe(QObject* owner = nullptr);
    ~TLimitMe() override;

    // The instance's name (default "Aum"), up to 255 characters. One program has one lock,
    // named after its file ("qvview"), whatever name the form gives here.
    QString Wymd() const { return wymd_; }
    void SetWymd(const QString& name) { wymd_ = name.left(255); }
    // Whether a second instance ends (default true).
    bool Terminate() const { return terminate_; }
    void SetTerminate(bool on) { terminate_ = on; }
    // Runs in a second instance before it ends.
    std::function<void(QObject* Sender)> BeforeTerminate;

    // 0 when this is the first instance, 1 when another runs; a second instance that is to end
    // has run BeforeTerminate (its caller then ends it, before any window exists).
    int DoIExist();
    // The lock and the activation socket, once DoIExist has run.
    platform::SingleInstance* Instance() const { return instance_.get(); }

private:
    QString wymd_ = "Aum";
    bool terminate_ = true;
    std::unique_ptr<platform::SingleInstance> instance_;
};
