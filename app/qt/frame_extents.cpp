#include "app/qt/frame_extents.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

namespace app {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// A manager that says it answers has done so within a few milliseconds wherever tried; one that
// answers without saying so (i3) is given less, since most that say nothing never answer.
constexpr auto kAnswerWait = std::chrono::milliseconds(500);
constexpr auto kUnannouncedAnswerWait = std::chrono::milliseconds(100);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of WINDOW's property, at most capacity of them; empty when it has none.
Reply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, std::uint32_t capacity) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, capacity),
        nullptr));
    if (reply && reply->format != 32) {
        reply.reset();
    }
    return reply;
}

std::uint32_t Length(const Reply<xcb_get_property_reply_t>& reply) {
    return reply ? static_cast<std::uint32_t>(xcb_get_property_value_length(reply.get())) / 4 : 0;
}

bool Lists(const Reply<xcb_get_property_reply_t>& reply, xcb_atom_t atom) {
    const auto* values = Length(reply) > 0
                             ? static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()))
                             : nullptr;
    for (std::uint32_t index = 0; index < Length(reply); ++index) {
        if (values[index] == atom) {
            return true;
        }
    }
    return false;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Sends message to the window manager, as the conventions ask of a client's requests.
void SendToManager(xcb_connection_t* connection, xcb_window_t root,
                   const xcb_client_message_event_t& message) {
    // The size of every X event, which the request reads whole.
    std::array<char, 32> event{};
    static_assert(sizeof(message) == event.size());
    std::memcpy(event.data(), &message, sizeof(message));
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   event.data());
    xcb_flush(connection);
}

}  // namespace

std::optional<QMargins> RequestFrameExtents(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 but has no connection.
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    const auto native = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = RootOf(connection, native);
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    if (root == XCB_WINDOW_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        Length(Property(connection, root, check, 1)) == 0) {
        return std::nullopt;  // no manager that follows the conventions, so no frame to ask for
    }
    const bool announced =
        Lists(Property(connection, root, Atom(connection, "_NET_SUPPORTED"), 1024), request);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = native;
    message.type = request;
    SendToManager(connection, root, message);
    const auto deadline =
        std::chrono::steady_clock::now() + (announced ? kAnswerWait : kUnannouncedAnswerWait);
    do {
        const Reply<xcb_get_property_reply_t> answer = Property(connection, native, extents, 4);
        if (Length(answer) == 4) {
            const auto* sides =
                static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
            // Left, right, top, bottom.
            return QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]),
                            static_cast<int>(sides[1]), static_cast<int>(sides[3]));
        }
        std::this_thread::sleep_for(kPollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace app
