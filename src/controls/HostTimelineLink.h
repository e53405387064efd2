// Keeps a control's frame callback registered with the timeline of the host
// window its tree belongs to, and takes it off again when the link ends.
// A control attaches once it sits in its host's tree (OnCreated, or when it
// is first shown if it was built elsewhere); the link ends with the control.
#pragma once

#include "ui/SHostWnd.h"

#include <QPointer>

class HostTimelineLink {
public:
    explicit HostTimelineLink(SOUI::ITimelineHandler* handler) : handler_(handler) {}
    ~HostTimelineLink() { Detach(); }
    HostTimelineLink(const HostTimelineLink&) = delete;
    HostTimelineLink& operator=(const HostTimelineLink&) = delete;

    // Registers with the host of widget's tree, unless registered already or
    // there is no host yet.
    void Attach(const QWidget* widget) {
        if (host_) return;
        host_ = SOUI::SHostWnd::FromWidget(widget);
        if (host_) host_->RegisterTimelineHandler(handler_);
    }
    void Detach() {
        if (host_) host_->UnregisterTimelineHandler(handler_);
        host_ = nullptr;
    }

private:
    SOUI::ITimelineHandler* handler_;
    QPointer<SOUI::SHostWnd> host_;
};
