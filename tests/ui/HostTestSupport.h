// Helpers for the host tests: a resource folder written for one test, a
// clickable control and a host that records its messages; with them the
// mouse, the keyboard and the event loop of UiTestInput.h.
#pragma once

#include "UiTestInput.h"

#include "ui/SApp.h"
#include "ui/SHostWnd.h"
#include "ui/SWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace hosttest {

// A resource folder with the given resources ((type, name) -> content),
// installed as the application's resources while it lives.
class TempResources {
public:
    explicit TempResources(const std::map<std::pair<QString, QString>, QByteArray>& resources) {
        QByteArray index = "<resource>";
        int number = 0;
        for (const auto& [key, content] : resources) {
            const QString file = QStringLiteral("r%1.xml").arg(number++);
            QFile out(QDir(folder_.path()).filePath(file));
            if (out.open(QIODevice::WriteOnly)) out.write(content);
            index += "<" + key.first.toUtf8() + "><file name=\"" + key.second.toUtf8() + "\" path=\"" + file.toUtf8() +
                     "\"/></" + key.first.toUtf8() + ">";
        }
        index += "</resource>";
        QFile out(QDir(folder_.path()).filePath(QStringLiteral("uires.idx")));
        if (out.open(QIODevice::WriteOnly)) out.write(index);
        out.close();
        SOUI::SApplication::getSingletonPtr()->InitResources(folder_.path());
    }
    ~TempResources() { SOUI::SApplication::getSingletonPtr()->InitResources(QDir(folder_.path()).filePath("gone")); }

private:
    QTemporaryDir folder_;
};

// Fires its command event when clicked, as the program's buttons do.
class Clickable : public SOUI::SWindow {
    SOUI_CLASS_NAME(Clickable, SOUI::SWindow, "clickable")

protected:
    void OnClick() override {
        SOUI::EventCmd command(this);
        FireEvent(command);
    }
};

// A host that records the messages its subclass sees; takes decides which
// it keeps from the host's own handling.
class RecordingHost : public SOUI::SHostWnd {
public:
    struct Seen {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
        std::thread::id thread;
    };
    std::vector<Seen> seen;
    std::function<bool(unsigned)> takes;

    std::vector<unsigned> Messages() const {
        std::vector<unsigned> messages;
        for (const Seen& one : seen) messages.push_back(one.message);
        return messages;
    }

protected:
    intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) override {
        seen.push_back({message, wParam, lParam, std::this_thread::get_id()});
        handled = takes && takes(message);
        return handled ? 99 : 0;
    }
};

}  // namespace hosttest
