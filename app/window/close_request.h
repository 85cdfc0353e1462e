// The window manager's close requests under X11, seen even where Qt holds them back or drops them.
//
// Qt's X11 platform counts the window manager's WM_DELETE_WINDOW message as
// user input: while a load lets only paint events through, the request waits
// in Qt's queue, and once the load's end box is open Qt takes it from there and
// drops it, as it drops every close of a window that a modal box blocks. A
// native event filter sees the message when Qt takes it from its queue,
// whatever Qt does with it next, so the form can close once the load is over.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class QWidget;

class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    // Calls `requested` for every WM_DELETE_WINDOW sent to `window`'s own X11
    // window; on another platform than X11 it watches nothing.
    CloseRequestWatch(QWidget &window, std::function<void()> requested);
    ~CloseRequestWatch() override;
    CloseRequestWatch(const CloseRequestWatch &) = delete;
    CloseRequestWatch &operator=(const CloseRequestWatch &) = delete;

    bool nativeEventFilter(const QByteArray &event_type, void *message, qintptr *result) override;

private:
    QWidget &window_;
    std::function<void()> requested_;
    std::uint32_t wm_protocols_ = 0;  // the atoms; 0 where there is no X11 connection
    std::uint32_t wm_delete_window_ = 0;
};
