#include "ui/X11WindowHints.h"

#include "ui/X11Properties.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tonehark {

namespace {

// The Motif window manager hints, as the window managers read them.
constexpr std::uint32_t MwmHintsFunctions = 1u << 0;
constexpr std::uint32_t MwmHintsDecorations = 1u << 1;
constexpr std::uint32_t MwmFuncMove = 1u << 2;
constexpr std::uint32_t MwmFuncClose = 1u << 5;
constexpr std::uint32_t MwmDecorBorder = 1u << 1;
constexpr std::uint32_t MwmDecorTitle = 1u << 3;

}  // namespace

void AskForFixedDialogFrame(QWidget& window)
{
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());

    const xcb_atom_t motifHints = X11Atom(connection, "_MOTIF_WM_HINTS");
    const std::array<std::uint32_t, 5> hints{MwmHintsFunctions | MwmHintsDecorations, MwmFuncMove | MwmFuncClose,
                                             MwmDecorBorder | MwmDecorTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motifHints, motifHints, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());

    // The toolkit keeps states set on a window that is not yet shown and adds
    // its own to them when it shows the window.
    const xcb_atom_t state = X11Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = X11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    std::vector<xcb_atom_t> states =
        X11PropertyValues(connection, id, state, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    if (std::find(states.begin(), states.end(), skipTaskbar) == states.end())
        states.push_back(skipTaskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());

    xcb_delete_property(connection, id, X11Atom(connection, "_NET_WM_ICON"));
    xcb_flush(connection);
}

}  // namespace tonehark
