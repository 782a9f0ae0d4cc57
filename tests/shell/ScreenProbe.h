#pragma once

// What the X server and the window manager show of a window: its frame and the pixels on screen.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace snapwick::testing {

// A window on screen: its inside, and the whole of it with the window manager's frame around.
struct OnScreen {
    QRect inside;
    QRect frame;
    friend bool operator==(const OnScreen&, const OnScreen&) = default;
};

namespace detail {

template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XReply<Reply> own(Reply* reply) {
    return XReply<Reply>(reply, &std::free);
}

inline xcb_connection_t* x() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_atom_t atom(const char* name) {
    const auto reply = own(xcb_intern_atom_reply(
        x(), xcb_intern_atom(x(), 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace detail

// Where the window is as the X server has it, with the frame the window manager reports around it; nothing
// until the window manager has framed the window.
inline std::optional<OnScreen> onScreen(const QWidget& window) {
    using namespace detail;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x())).data->root;
    const auto size = own(xcb_get_geometry_reply(x(), xcb_get_geometry(x(), id), nullptr));
    const auto place =
        own(xcb_translate_coordinates_reply(x(), xcb_translate_coordinates(x(), id, root, 0, 0), nullptr));
    const auto extents = own(xcb_get_property_reply(
        x(), xcb_get_property(x(), 0, id, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!size || !place || !extents || xcb_get_property_value_length(extents.get()) != 4 * 4) {
        return std::nullopt;
    }
    // Left, right, top, bottom.
    const auto* border = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    const QRect inside(place->dst_x, place->dst_y, size->width, size->height);
    return OnScreen{inside,
                    inside.adjusted(-int(border[0]), -int(border[2]), int(border[1]), int(border[3]))};
}

// Waits until the window manager has framed the window and the window has stopped moving.
inline std::optional<OnScreen> settledOnScreen(const QWidget& window) {
    std::optional<OnScreen> last;
    std::optional<OnScreen> now;
    const bool settled = QTest::qWaitFor([&] {
        last = now;
        QTest::qWait(100);
        now = window.isVisible() ? onScreen(window) : std::nullopt;
        return now && now == last;
    });
    return settled ? now : std::nullopt;
}

// Asks the window manager to close the window, as its close box does: the window manager passes the request
// on to the program.
inline void closeThroughWindowManager(const QWidget& window) {
    using namespace detail;
    constexpr std::uint32_t kFromUser = 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x())).data->root;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window.winId());
    request.type = atom("_NET_CLOSE_WINDOW");
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kFromUser;
    xcb_send_event(x(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x());
}

// The pixels of the screen in the rectangle.
inline QImage screenPixels(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The pixels of the screen where the widget is.
inline QImage widgetOnScreen(const QWidget& widget) {
    return screenPixels(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
}

// The colour that most pixels of the row have.
inline QRgb commonest(const QRgb* row, int width) {
    std::map<QRgb, int> counts;
    for (int x = 0; x < width; ++x) {
        ++counts[row[x]];
    }
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

inline int colourDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The width of the caption the window manager drew in the window's title bar: the widest run of columns with
// something drawn over the bar's shading (which changes from row to row only), gaps as wide as those between
// words included. The icon and the buttons make narrower runs of their own.
inline int captionWidthOnScreen(const OnScreen& window) {
    constexpr int kDrawnDistance = 48;
    constexpr int kWordGap = 6;
    const QRect titleBar(window.frame.left(), window.frame.top(), window.frame.width(),
                         window.inside.top() - window.frame.top());
    const QImage bar = screenPixels(titleBar);
    std::vector<bool> drawn(static_cast<std::size_t>(bar.width()), false);
    for (int y = 0; y < bar.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(bar.constScanLine(y));
        const QRgb shading = commonest(row, bar.width());
        for (int x = 0; x < bar.width(); ++x) {
            if (colourDistance(row[x], shading) > kDrawnDistance) {
                drawn[static_cast<std::size_t>(x)] = true;
            }
        }
    }
    int widest = 0;
    int runStart = -1;
    int lastDrawn = -1;
    for (int x = 0; x < bar.width(); ++x) {
        if (!drawn[static_cast<std::size_t>(x)]) {
            continue;
        }
        if (runStart < 0 || x - lastDrawn > kWordGap) {
            runStart = x;
        }
        lastDrawn = x;
        widest = std::max(widest, x - runStart + 1);
    }
    return widest;
}

// The caption's width once the window manager has drawn the title bar: the same twice in a row.
inline int settledCaptionWidth(const OnScreen& window) {
    int last = -1;
    int now = -2;
    const bool settled = QTest::qWaitFor([&] {
        last = now;
        QTest::qWait(100);
        now = captionWidthOnScreen(window);
        return now > 0 && now == last;
    });
    return settled ? now : -1;
}

}  // namespace snapwick::testing
