// The window manager's close requests under X11: WM_PROTOCOLS messages carrying WM_DELETE_WINDOW.
#include "app/window/close_request.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};

xcb_atom_t intern_atom(xcb_connection_t *connection, const char *name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

CloseRequestWatch::CloseRequestWatch(QWidget &window, std::function<void()> requested)
    : window_(window), requested_(std::move(requested)) {
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    wm_protocols_ = intern_atom(x11->connection(), "WM_PROTOCOLS");
    wm_delete_window_ = intern_atom(x11->connection(), "WM_DELETE_WINDOW");
    if (wm_protocols_ != XCB_ATOM_NONE && wm_delete_window_ != XCB_ATOM_NONE)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequestWatch::~CloseRequestWatch() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray &event_type, void *message, qintptr *) {
    if (event_type != "xcb_generic_event_t") return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format == 32 && client->type == wm_protocols_ && client->data.data32[0] == wm_delete_window_ &&
        window_.internalWinId() == client->window) {
        requested_();
    }
    return false;  // Qt goes on with the message as it would
}
